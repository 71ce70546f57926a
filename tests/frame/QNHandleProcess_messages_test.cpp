// The process library's message queue: pSend, pRecv and what they carry.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNBuf.h"
#include "engine/platform/FileUtils.h"
#include "frame/QNProcess.h"
#include "runtime/QNVar.h"
#include "QNHandleProcessTest.h"

using qn::QNProcess;
using qn::QNVar;
using qn::container::QNBuf;
using qntest::QNHandleProcessTest;
using qntest::handleText;
using qntest::kReceiver;

// The sender's write loop runs until i reaches 75, at 8 bytes a round, which makes the 600 bytes
// of big. The receiver traces a size and a sender only when pRecv gives a true result, so four
// messages leave six traces, not eight.
TEST_F(QNHandleProcessTest, MessagesArriveInOrderWithTheirSender) {
    env.write("recv.qns", kReceiver);
    // One byte, an empty message (consumed without a wake-up), 600 bytes, and
    // two buffers as one message; the middle buffer's position does not matter.
    env.write("send.qns", R"(
        v r
        v in
        v to
        v one
        v big
        v none
        v two
        v x n 7
        v i n 0
        v n n 75
        v c
        v loop n 7
        v stay n 17
        v four n 4
        o bufGetScriptData in
        o bufReadHandle to in
        o bufCreate one
        o bufWriteUint8 r one x
        o bufCreate none
        o bufCreate big
        o bufCreate two
        o bufWriteDouble r big x
        o ++ i i
        o < c i n
        o if_goto r c loop
        o pSend r to one
        o pSend r to none
        o pSend r to big
        o bufWriteDouble r two x
        o bufSetPos r two four
        o pSend r to one two big
        o wait r
        o goto r stay
    )");
    // The creation order matters: the receiver runs before the sender in each frame, so it finds
    // its queue empty in the first one and starts reading in the second.
    QNProcess* receiver = env.frame.createProcess("recv.qns", nullptr);
    QNProcess* sender = processFor("send.qns", receiver);
    env.frame.frames(1);  // the receiver polls first, then the sender sends
    EXPECT_TRUE(traces().empty());
    env.frame.frames(2);  // the empty message ends the receiver's turn once
    EXPECT_TRUE(errors().empty()) << errors()[0];
    const std::string from = handleText(sender);
    // The last size is 1 + 8 + 600 = 609: all 8 bytes of two are sent although its position was
    // set to 4.
    EXPECT_EQ(traces(), (std::vector<std::string>{"1", from, "600", from, "609", from}));
    EXPECT_EQ(receiver->queuedBytes(), 0u);
}

// An empty pRecv ends the turn but is not repeated. The next frame goes on with the order after
// it, where got is 0, so a script that wants a message must loop back itself.
TEST_F(QNHandleProcessTest, EmptyQueueEndsTheTurn) {
    env.write("poll.qns", R"(
        v r
        v b
        v from
        v got
        v after s "after"
        o bufCreate b
        o pRecv got from b
        o trace r got
        o trace r after
    )");
    QNProcess* p = env.frame.createProcess("poll.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(traces().empty());
    // With no message taken, pRecv leaves the sender variable as it was declared, without a value.
    EXPECT_EQ(p->getScript().getVar("from")->getType(), QNVar::kNone);
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"0", "after"}));
}

// Sender 0 stands for no process and reaches the script as a null handle. The message is queued
// before the first frame, so the first poll already finds it.
TEST_F(QNHandleProcessTest, EngineMessagesHaveANullSender) {
    env.write("recv.qns", kReceiver);
    QNProcess* p = env.frame.createProcess("recv.qns", nullptr);
    QNBuf touch;
    touch.writeUint32(5);
    p->send(0, touch);
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"4", "[handle 0]"}));
}

TEST_F(QNHandleProcessTest, QueueMemoryStaysBounded) {
    env.write("recv.qns", R"(
        v r
        v b
        v from
        v got
        v loop n 1
        o bufCreate b
        o pRecv got from b
        o goto r loop
    )");
    QNProcess* p = env.frame.createProcess("recv.qns", nullptr);
    QNBuf one;
    one.writeUint8(1);
    // At two orders a message, 2000 messages need about 4000 orders, so the ten frames that follow
    // leave ample room to empty the queue.
    for (int i = 0; i < 2000; ++i) p->send(0, one);
    env.frame.frames(10);  // 1000 orders a frame, two per message
    EXPECT_EQ(p->queuedBytes(), 0u);
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(QNHandleProcessTest, HelloExampleTalkerAndListener) {
    const char* root = std::getenv("QN_SOURCE_DIR");
    engine::FileUtils::getInstance().setSearchPaths({std::string(root ? root : ".") + "/examples/hello"});
    // As onInit starts them (its stage set-up belongs to the application).
    QNProcess* listener = env.frame.createProcess("script/hello/listener.qns", nullptr);
    processFor("script/hello/talker.qns", listener);
    env.frame.frames(4);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    std::vector<std::string> heard;
    // rfind with position 0 matches only at the start of the text, so traces without this prefix
    // are left out of the comparison.
    for (const std::string& t : traces())
        if (t.rfind("listener got: ", 0) == 0) heard.push_back(t);
    EXPECT_EQ(heard, (std::vector<std::string>{"listener got: exec: 7 squared = 49",
                                               "listener got: by name: 9 squared = 81", "listener got: bye"}));
    EXPECT_TRUE(env.frame.getProcesses().empty());
}
