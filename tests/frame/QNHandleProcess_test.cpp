/*
 * Tests the process library from the script side: messages between processes, process life, and
 * script functions. The tests write script files into the fixture's env and then either let the
 * frame loop run them, as a process or as the run script, or load one and call run themselves when
 * they need to step order by order. What a script did is read back from the traces and errors
 * collected by the frame and from its variables. Files must be written before they are started,
 * and jump targets in the scripts are zero-based order indexes.
 */
#include "frame/QNHandleProcess.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNVar.h"
#include "support/BufBytes.h"
#include "support/GbkText.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNProcess;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNBuf;
using qntest::bufBytes;
using Bytes = std::vector<uint8_t>;

namespace {

// Expected texts are written in readable UTF-8 and passed through the library's own table, so that
// they can be compared with what the library reports.
std::string gbk(const char* utf8) { return qntest::libraryText(qn::QNHandleProcess(), utf8); }

// Gives the text that trace prints for a handle, which lets a test compare a traced sender with a
// process pointer.
std::string handleText(const qn::QNObject* h) { return "[handle " + std::to_string(qn::handleId(h)) + "]"; }

// The cast is unchecked: the variable must exist and hold a live buffer handle, since a null
// handle would be dereferenced here.
QNBuf& bufOf(QNScript& s, const char* var) { return *static_cast<QNBuf*>(s.getVar(var)->toHandle()); }

// A process that polls its queue and traces the size of each message, then
// the sender.
const char* kReceiver = R"(
    v r
    v b
    v from
    v got
    v ng
    v n
    v loop n 1
    o bufCreate b
    o pRecv got from b
    o ! ng got
    o if_goto r ng loop
    o bufSize n b
    o trace r n
    o trace r from
    o goto r loop
)";

// googletest builds a new fixture for each test, so every test begins with its own env and none
// sees the traces or errors of another.
class QNHandleProcessTest : public testing::Test {
protected:
    // The report of a failing order: "URL api order() text" + call text.
    static std::string report(const std::string& url, const std::string& order, const std::string& text,
                              const std::string& call) {
        // The shared helper takes the url last, while the tests name it first; all four are
        // strings, so a mix-up could compile unnoticed.
        return qntest::report(order, text, call, url);
    }
    // A process whose input buffer holds the identity of `target`.
    QNProcess* processFor(const std::string& url, const qn::QNObject* target) {
        // A handle is passed as its 4-byte id, which the script takes out again with
        // bufReadHandle. The buffer dies when this method returns, long before the script's first
        // turn, so the call relies on createProcess taking over the bytes while it runs.
        QNBuf in;
        in.writeUint32(qn::handleId(target));
        return env.frame.createProcess(url, &in);
    }
    // Both accessors return references to the frame's own lists, so errors().clear() really
    // empties the list between two steps of a test.
    std::vector<std::string>& errors() { return env.frame.errors; }
    std::vector<std::string>& traces() { return env.frame.traces; }

    qntest::ScriptEnv env;
};

}  // namespace

// ---- messages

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
    // The receiver is created first on purpose: it polls an empty queue in frame 1, before
    // anything is sent, so no trace can appear yet.
    QNProcess* receiver = env.frame.createProcess("recv.qns", nullptr);
    QNProcess* sender = processFor("send.qns", receiver);
    env.frame.frames(1);  // the receiver polls first, then the sender sends
    EXPECT_TRUE(traces().empty());
    env.frame.frames(2);  // the empty message ends the receiver's turn once
    EXPECT_TRUE(errors().empty()) << errors()[0];
    const std::string from = handleText(sender);
    // Frame 2 delivers the single byte and then stops at the empty message; frame 3 delivers the
    // other two. The big buffer holds 75 doubles, 600 bytes, and the joined message has 1 + 8 +
    // 600 = 609.
    EXPECT_EQ(traces(), (std::vector<std::string>{"1", from, "600", from, "609", from}));
    EXPECT_EQ(receiver->queuedBytes(), 0u);
}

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
    EXPECT_EQ(p->getScript().getVar("from")->getType(), QNVar::kNone);
    // The second frame goes on with the order behind pRecv, so the script sees 0 in got and can
    // decide for itself whether to poll again.
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"0", "after"}));
}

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
    // All messages are queued before the first frame, so the receiver starts with a backlog it
    // cannot clear in one turn: at two orders per message a frame handles about 500 of them.
    for (int i = 0; i < 2000; ++i) p->send(0, one);
    env.frame.frames(10);  // 1000 orders a frame, two per message
    EXPECT_EQ(p->queuedBytes(), 0u);
    // One more frame on the drained queue checks that polling it reports no error.
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty());
}

// ---- process life

TEST_F(QNHandleProcessTest, KillingABinderKillsItsBoundProcessesInTheSameFrame) {
    env.write("idle.qns", "v r\nv loop n 0\no wait r\no goto r loop");
    env.write("binder.qns", R"(
        v r
        v idle s "idle.qns"
        v yes n 1
        v a
        v b
        v loop n 3
        o pCreate a idle yes
        o pCreate b idle
        o pBind r b
        o wait r
        o goto r loop
    )");
    QNProcess* binder = env.frame.createProcess("binder.qns", nullptr);
    env.frame.frames(1);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    ASSERT_EQ(env.frame.getProcessInfoMap().size(), 3u);
    // The pointers are taken now because the binder's script, which holds them, goes away with the
    // binder.
    const auto* a = binder->getScript().getVar("a")->toHandle();
    const auto* b = binder->getScript().getVar("b")->toHandle();

    // Killing a bound process leaves its binder running.
    env.frame.destroyProcess(env.frame.findProcess(b->getId()));
    env.frame.frames(1);
    EXPECT_FALSE(env.frame.checkProcess(b));
    EXPECT_TRUE(env.frame.checkProcess(binder));
    // Binding works in one direction: the death of b only shortens the binder's list, whereas the
    // death of the binder takes a along below.
    EXPECT_EQ(binder->getBoundProcesses().size(), 1u);

    env.frame.destroyProcess(binder);
    env.frame.frames(1);
    EXPECT_FALSE(env.frame.checkProcess(binder));
    EXPECT_FALSE(env.frame.checkProcess(a));
    EXPECT_TRUE(env.frame.getProcessInfoMap().empty());
}

TEST_F(QNHandleProcessTest, AProcessThatKillsItselfFinishesItsTurn) {
    env.write("self.qns", R"(
        v r
        v me
        v w s "still here"
        o pID me
        o pKill r me
        o trace r w
        o wait r
    )");
    QNProcess* p = env.frame.createProcess("self.qns", nullptr);
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"still here"}));
    EXPECT_FALSE(env.frame.checkProcess(p));
}

TEST_F(QNHandleProcessTest, ProcessesEndWithTheirScriptAndUnloadableOnesAfterOneFrame) {
    env.write("short.qns", "v r\nv w s \"bye\"\no trace r w");
    env.write("main.qns", R"(
        v r
        v a
        v b
        v url s "short.qns"
        v missing s "missing.qns"
        o pCreate a url
        o pCreate b missing
    )");
    // The creator is a run script and not a process, so it does not count in the process map.
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "error:load missing.qns fail");
    EXPECT_EQ(env.frame.getProcessInfoMap().size(), 2u);
    env.frame.frames(1);
    // By the end of the second frame short.qns has run to its end and its process is gone, and so
    // is the process whose script could not be loaded.
    EXPECT_EQ(traces(), (std::vector<std::string>{"bye"}));
    EXPECT_TRUE(env.frame.getProcessInfoMap().empty());
}

TEST_F(QNHandleProcessTest, ProcessOrderReports) {
    // A script outside any process (a run script, say) with a live target.
    env.write("idle.qns", "v r\nv w\no wait w\no wait w");
    QNProcess* target = env.frame.createProcess("idle.qns", nullptr);
    env.write("main.qns", R"(
        v r
        v in
        v to
        v h
        v b
        v me
        v got
        v key s "k"
        v url s "x.qns"
        v yes n 1
        v no n 0
        o bufGetScriptData in
        o bufReadHandle to in
        o handle h
        o bufCreate b
        o pID me
        o pKill r h
        o pBind r h
        o pBind r to
        o pRecv got h b
        o pSet r key yes
        o pCreate r url yes
        o pCreate r url no h
        o pSend r h b
        o pSend r to b h
        o pSend r to b b b b b b b b b b b
        o pSend r to b b b b b b b b b b
    )");
    // load gives a script without a process, so orders that need a process of their own fail,
    // while pSend and a plain pCreate get as far as checking their arguments.
    auto s = env.load("main.qns");
    s->getInBuf().writeUint32(target->getId());
    const std::string url = "main.qns";
    struct Case {
        const char* order;
        std::string text;
        const char* call;
    };
    const Case cases[] = {
        {"pKill", gbk("无效进程pID"), "r=pKill(h);"},
        {"pBind", gbk("无效进程pID"), "r=pBind(h);"},
        {"pBind", gbk("script不是运行在进程中"), "r=pBind(to);"},
        {"pRecv", gbk("script不是运行在进程中"), "got=pRecv(h,b);"},
        {"pSet", gbk("script不是运行在进程中"), "r=pSet(key,yes);"},
        {"pCreate", gbk("script不是运行在进程中"), "r=pCreate(url,yes);"},
        {"pCreate", gbk("无效buf"), "r=pCreate(url,no,h);"},
        {"pSend", gbk("无效进程pID"), "r=pSend(h,b);"},
        {"pSend", gbk("无效buf"), "r=pSend(to,b,h);"},
        {"pSend", gbk("最多连续发送10个数据buf"), "r=pSend(to,b,b,b,b,b,b,b,b,b,b,b);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        errors().clear();
        // Each run goes on to the next failing order and returns 1 there; the final run below
        // meets no failure and returns 0.
        EXPECT_EQ(s->run(0), 1u);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], report(url, c.order, c.text, c.call));
        s->nextOrder();
    }
    // Nothing was created or sent; ten buffers is within the limit.
    EXPECT_EQ(env.frame.getProcessInfoMap().size(), 1u);
    // Checked before the last run, so it proves that none of the refused pSend orders left a
    // partial message behind.
    EXPECT_EQ(target->queuedBytes(), 0u);
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_EQ(target->queuedBytes(), 8u);
    EXPECT_EQ(s->getVar("me")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("me")->toHandle(), nullptr);
}

TEST_F(QNHandleProcessTest, ProcessVariables) {
    env.write("vars.qns", R"(
        v r
        v b
        v k s "name"
        v seven s "7"
        v n7 n 7
        v v1 s "first"
        v x n 2.5
        v got
        v miss
        v yes
        v no
        v h
        o pSet r k v1
        o pSet r seven x
        o pGet got n7
        o trace r got
        o pGet miss k
        o pRemove r k
        o pExist no k
        o pExist yes n7
        o pGet miss k
        o trace r miss
        o trace r yes
        o trace r no
        o bufCreate b
        o pGet h b
    )");
    QNProcess* p = env.frame.createProcess("vars.qns", nullptr);
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"2.500000", "", "1", "0"}));
    QNScript& s = p->getScript();
    EXPECT_EQ(s.getVar("got")->getType(), QNVar::kNumber);
    // A missing variable reads as an empty text and not as a value without a type.
    EXPECT_EQ(s.getVar("miss")->getType(), QNVar::kString);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("vars.qns", "pGet", gbk("无效全局索引"), "h=pGet(b);"));
    EXPECT_EQ(p->getVars().size(), 1u);
}

// ---- script functions

TEST_F(QNHandleProcessTest, ExecPassesParametersAndReturnsData) {
    // f doubles the number it is given and returns it with a text.
    env.write("f.qns", R"(
        v r
        v in
        v x
        v two n 2
        v out
        v word s "done"
        o bufGetScriptData in
        o bufReadDouble x in
        o *= x two
        o bufCreate out
        o pack r out x word
        o return r out
        o trace r word
    )");
    // func is called twice with one url to show that a script gets a single instance per file. The
    // result is then fetched in three ways: through the return buffer of exec, through out, and
    // through <<.
    env.write("main.qns", R"(
        v r
        v f
        v g
        v url s "f.qns"
        v p
        v rt
        v rt2
        v x n 21
        v back
        v y
        v done
        o func f url
        o func g url
        o bufCreate p
        o bufCreate rt
        o bufCreate rt2
        o bufWriteDouble r p x
        o exec done f p rt
        o bufReadDouble y rt
        o out back f rt2
        o << back rt2 f
    )");
    auto s = env.load("main.qns");
    // The whole script, the function call included, fits in one run when nothing waits.
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_TRUE(traces().empty());  // return ends the function at once
    EXPECT_EQ(s->getVar("f")->toHandle(), s->getVar("g")->toHandle());
    auto other = env.load("main.qns");  // another script gets its own instance
    other->run(0);
    // Both scripts are alive at this point, so different addresses do mean different instances.
    EXPECT_NE(other->getVar("f")->toHandle(), s->getVar("f")->toHandle());
    // Once the function has ended, exec puts the function's own handle in its result variable.
    EXPECT_EQ(s->getVar("done")->toHandle(), s->getVar("f")->toHandle());
    EXPECT_EQ(s->getVar("y")->toNumber(), 42);
    QNBuf& rt2 = bufOf(*s, "rt2");
    // The function packed a double of 8 bytes and the text "done", stored as a 4-byte length and 5
    // bytes with the closing zero. Since out and << both wrote to rt2 and it still holds 17 bytes,
    // the second replaced the first and did not append.
    EXPECT_EQ(rt2.size(), 8u + 4u + 5u);
    EXPECT_EQ(rt2.getPos(), 0u);
    EXPECT_EQ(s->getVar("back")->toHandle(), &rt2);
    EXPECT_EQ(bufBytes(rt2), bufBytes(bufOf(*s, "rt")));
}

TEST_F(QNHandleProcessTest, CallingTheHandleByNameEncodesTheArgumentsAndTakesAFrame) {
    // The function returns its input unchanged, so the bytes the test reads back are exactly the
    // encoded arguments.
    env.write("f.qns", "v r\nv in\no bufGetScriptData in\no return r in");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v one n 1
        v ab s "ab"
        v none
        v rt
        v w s "after"
        o func f url
        o bufCreate rt
        o f r one ab none rt
        o << rt rt f
        o trace r w
        o wait r
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    ASSERT_NE(s, nullptr);
    env.frame.frames(1);
    // After frame 1 the script still stands on order 2, the call by name: func and bufCreate are
    // orders 0 and 1, and the trace has not been reached.
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(s->getOrderPos(), 2u);
    QNBuf& rt = bufOf(*s, "rt");
    // The id is needed for the expected bytes, because rt is itself one of the arguments. The <<
    // order later fills this same buffer, so the reference stays valid.
    const uint32_t rtId = rt.getId();
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(traces(), (std::vector<std::string>{"after"}));
    // The number 1 is a little-endian double of 8 bytes; "ab" is the length 3, which counts the
    // closing zero, and its three characters. The variable without a type adds nothing, so the
    // handle id starts at 8 + 4 + 3 = 15 and ends the data at 19.
    Bytes expected = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 3, 0, 0, 0, 'a', 'b', 0};
    expected.resize(19);
    std::memcpy(expected.data() + 15, &rtId, 4);
    EXPECT_EQ(bufBytes(rt), expected);
}

// A wait inside a function suspends the caller too: the caller stays on its exec, and each frame
// resumes the function until it ends.
TEST_F(QNHandleProcessTest, AWaitingFunctionKeepsItsCallerWaiting) {
    env.write("f.qns", R"(
        v r
        v a s "f before"
        v b s "f after"
        o trace r a
        o wait r
        o trace r b
    )");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v w s "caller"
        o func f url
        o exec r f
        o trace r w
        o exec r f
        o trace r w
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"f before"}));
    EXPECT_EQ(s->getVar("r")->getType(), QNVar::kHandle);
    // While the first call waits, the result variable is already a handle, but one that names
    // nothing.
    EXPECT_EQ(s->getVar("r")->toHandle(), nullptr);
    env.frame.frames(1);
    // Frame 2 finishes the first call, lets the caller go on and starts the second, which begins
    // again at the function's first order.
    EXPECT_EQ(traces(), (std::vector<std::string>{"f before", "f after", "caller", "f before"}));
    // The second call is waiting at this moment, yet r names the function, so the value of r alone
    // does not prove that the latest call has ended.
    EXPECT_EQ(s->getVar("r")->toHandle(), s->getVar("f")->toHandle());
    env.frame.frames(1);
    EXPECT_EQ(traces().back(), "caller");
    EXPECT_TRUE(errors().empty());
}

TEST_F(QNHandleProcessTest, AnErrorInsideAFunctionIsItsOwnAndRetriedEachFrame) {
    env.write("f.qns", "v r\no fail r");
    env.write("main.qns", "v r\nv f\nv url s \"f.qns\"\no func f url\no exec r f");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(3);
    // Three frames give three reports: the failing order stays current and runs once more each
    // frame, and the caller adds no report of its own.
    ASSERT_EQ(errors().size(), 3u);
    // rfind with position 0 can only match at the very start, so comparing it with 0 is a prefix
    // test.
    EXPECT_EQ(errors()[0].rfind("f.qns api fail()", 0), 0u) << errors()[0];
    EXPECT_TRUE(env.frame.isScriptRunning());
}

TEST_F(QNHandleProcessTest, FunctionHandlesAreValidDownTheChainOnly) {
    // main makes a and b; a may call its sibling b (valid through main), but
    // not itself, nor main's caller chain; b's own function is invisible to main.
    env.write("b.qns", R"(
        v r
        v c
        v url s "c.qns"
        v out
        o func c url
        o bufCreate out
        o bufWriteHandle r out c
        o return r out
    )");
    env.write("c.qns", "v r");
    // The call of sib succeeds because main made that instance and main is below a in the call
    // chain. The call of self stands between try and catch, so its failure lands in e and not in
    // the error list.
    env.write("a.qns", R"(
        v r
        v in
        v self
        v sib
        v e
        o bufGetScriptData in
        o bufReadHandle self in
        o bufReadHandle sib in
        o exec r sib
        o try r
        o exec r self
        o catch r
        o error e
        o trace r e
    )");
    // After a has ended, main reads the return data of b, although a made that call: both use the
    // one instance that belongs to main. The data holds the handle of b's own function.
    env.write("main.qns", R"(
        v r
        v a
        v b
        v c
        v p
        v rt
        v zero n 0
        v ua s "a.qns"
        v ub s "b.qns"
        o func a ua
        o func b ub
        o bufCreate p
        o bufCreate rt
        o bufWriteHandle r p a
        o bufWriteHandle r p b
        o exec r a p
        o << rt rt b
        o bufReadHandle c rt
        o exec r c
    )");
    auto s = env.load("main.qns");
    s->run(0);  // up to the caught error inside a, which ends a's turn
    s->run(0);
    ASSERT_EQ(traces().size(), 1u);
    EXPECT_NE(traces()[0].find(gbk("同一个脚本函数实例不能被递归调用")), std::string::npos);
    EXPECT_NE(traces()[0].find("a.qns api exec()"), std::string::npos);
    ASSERT_EQ(errors().size(), 1u);
    // The caught error was not reported, so the refusal of c is the only entry.
    EXPECT_EQ(errors()[0], report("main.qns", "exec", gbk("无效脚本函数句柄"), "r=exec(c);"));
    // The handle still names a live object. It is refused because the function belongs to b and
    // not to main's chain, not because it is gone.
    EXPECT_NE(s->getVar("c")->toHandle(), nullptr);
}

TEST_F(QNHandleProcessTest, MutualAndEndlessRecursionAreRefusedNotFollowed) {
    // a and b call each other through their caller's instances; n.qns makes
    // a new instance of itself at every level.
    // x.qns calls the first handle it is given with the two swapped.
    const char* x = R"(
        v r
        v in
        v first
        v second
        v p
        o bufGetScriptData in
        o bufReadHandle first in
        o bufReadHandle second in
        o bufCreate p
        o bufWriteHandle r p second
        o bufWriteHandle r p first
        o exec r first p
    )";
    // The same text is stored under two names because func returns one instance per url; with a
    // single file a and b would be the same function.
    env.write("a.qns", x);
    env.write("b.qns", x);
    env.write("n.qns", R"(
        v r
        v me
        v url s "n.qns"
        o func me url
        o exec r me
    )");
    // The buffer p holds b and then a. So a calls b with the pair swapped, and b in turn calls a,
    // which is still running.
    env.write("main.qns", R"(
        v r
        v a
        v b
        v p
        v ua s "a.qns"
        v ub s "b.qns"
        o func a ua
        o func b ub
        o bufCreate p
        o bufWriteHandle r p b
        o bufWriteHandle r p a
        o exec r a p
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 1u);
    // Only the innermost script reports; a and main, which wait on it, stay silent.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("b.qns api exec() " + gbk("同一个脚本函数实例不能被递归调用"), 0), 0u)
        << errors()[0];

    errors().clear();
    // Each level of n.qns makes a fresh instance, so no instance is ever entered twice and the
    // check on recursion cannot stop the chain. The limit on call depth has to, which is the text
    // expected below.
    env.write("deep.qns", "v r\nv f\nv url s \"n.qns\"\no func f url\no exec r f");
    auto deep = env.load("deep.qns");
    EXPECT_EQ(deep->run(0), 1u);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0].rfind("n.qns api exec() " + gbk("脚本函数调用层数过深"), 0), 0u) << errors()[0];
}

TEST_F(QNHandleProcessTest, FunctionsMadeByAFunctionDieWhenItIsCalledAgain) {
    env.write("maker.qns", R"(
        v r
        v g
        v url s "g.qns"
        v out
        o func g url
        o bufCreate out
        o bufWriteHandle r out g
        o bufWriteHandle r out out
        o return r out
    )");
    env.write("g.qns", "v r");
    // p stays empty; it is passed because the return buffer is the third argument of exec. Each
    // call gets its own return buffer, so the ids of the first call survive the second.
    env.write("main.qns", R"(
        v r
        v m
        v url s "maker.qns"
        v p
        v rt1
        v rt2
        o func m url
        o bufCreate p
        o bufCreate rt1
        o bufCreate rt2
        o exec r m p rt1
        o exec r m p rt2
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 0u);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    // Both calls returned the maker's function and its temporary buffer; the
    // second call deleted those of the first.
    auto alive = [](QNBuf& rt) {
        // Works on ids and not on pointers, since the objects may be deleted by now; a lookup in
        // the registry answers without touching them. Reading moves the position of the buffer, so
        // each one can be checked only once.
        uint32_t g = 0, temp = 0;
        EXPECT_TRUE(rt.readUint32(g) && rt.readUint32(temp));
        return std::make_pair(qn::QNObjectRegistry::find(g) != nullptr, qn::QNObjectRegistry::find(temp) != nullptr);
    };
    EXPECT_EQ(alive(bufOf(*s, "rt1")), std::make_pair(false, false));
    // What the latest call made is still there after the function has ended, so its caller can use
    // returned handles until it calls the function again.
    EXPECT_EQ(alive(bufOf(*s, "rt2")), std::make_pair(true, true));
}

TEST_F(QNHandleProcessTest, FunctionsShareTheirCallersProcess) {
    env.write("f.qns", R"(
        v r
        v k s "k"
        v v s "from f"
        o pSet r k v
    )");
    env.write("main.qns", R"(
        v r
        v f
        v url s "f.qns"
        v got
        v k s "k"
        o func f url
        o exec r f
        o pGet got k
        o trace r got
    )");
    // Started as a process because pSet and pGet need one. The function has none of its own, so
    // its pSet lands in the variables of main's process, where main finds the value.
    env.frame.createProcess("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(traces(), (std::vector<std::string>{"from f"}));
}

TEST_F(QNHandleProcessTest, FunctionOrderReports) {
    env.write("f.qns", "v r");
    env.write("main.qns", R"(
        v r
        v f
        v h
        v b
        v missing s "missing.qns"
        v url s "f.qns"
        o handle h
        o bufCreate b
        o func f url
        o func r missing
        o exec r h
        o exec r f h
        o exec r f b h
        o out r h b
        o out r f h
        o return r h
        o << r h f
        o << r b h
    )");
    auto s = env.load("main.qns");
    const std::string url = "main.qns";
    std::string loadFailed = gbk("错误：加载 %s 失败");
    // The library text is a format string, so the file name is put in by hand.
    loadFailed.replace(loadFailed.find("%s"), 2, "missing.qns");
    struct Case {
        const char* order;
        std::string text;
        const char* call;
        bool advances;
    };
    // Rows follow the failing orders of main.qns. The advances flag marks func, which reports a
    // failed load and goes on to the next order; the others stop the script where it stands.
    const Case cases[] = {
        {"func", loadFailed, "r=func(missing);", true},
        {"exec", gbk("无效脚本函数句柄"), "r=exec(h);", false},
        {"exec", gbk("无效参数buf"), "r=exec(f,h);", false},
        {"exec", gbk("无效返回buf"), "r=exec(f,b,h);", false},
        {"out", gbk("无效脚本函数句柄"), "r=out(h,b);", false},
        {"out", gbk("无效返回buf"), "r=out(f,h);", false},
        {"return", gbk("无效返回buf"), "r=return(h);", false},
        {"<<", gbk("无效buf"), "r=<<(h,f);", false},
        {"<<", gbk("无效脚本函数句柄"), "r=<<(b,h);", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        errors().clear();
        const uint32_t at = s->getOrderPos();
        s->run(0);
        // The run that starts at func also reaches exec with the bad handle, so it can leave more
        // than one error. Only the first is compared, and only as a prefix.
        ASSERT_FALSE(errors().empty());
        EXPECT_EQ(errors()[0].rfind(report(url, c.order, c.text, c.call), 0), 0u) << errors()[0];
        if (!c.advances) {
            // The position is compared with the one taken before the run, which shows that a
            // refused order stays current until nextOrder moves on.
            EXPECT_EQ(s->getOrderPos(), at);
            s->nextOrder();
        }
    }
}

TEST_F(QNHandleProcessTest, AnUnloadableFunctionIsKeptAndEndsAtOnce) {
    env.write("main.qns", R"(
        v r
        v f
        v g
        v missing s "missing.qns"
        v done
        o func f missing
        o func g missing
        o exec done f
    )");
    auto s = env.load("main.qns");
    EXPECT_EQ(s->run(0), 0u);
    // The second func finds the instance that was kept, so the failed load is reported once and
    // not twice.
    EXPECT_EQ(errors().size(), 1u);
    EXPECT_NE(s->getVar("f")->toHandle(), nullptr);
    EXPECT_EQ(s->getVar("f")->toHandle(), s->getVar("g")->toHandle());
    auto other = env.load("main.qns");  // another script gets its own instance
    other->run(0);
    EXPECT_NE(other->getVar("f")->toHandle(), s->getVar("f")->toHandle());
    // Calling the unloaded function is no error: it ends in the same run, and done receives its
    // handle as after any finished call.
    EXPECT_EQ(s->getVar("done")->toHandle(), s->getVar("f")->toHandle());
}

TEST_F(QNHandleProcessTest, ReturnStopsARunScript) {
    env.write("main.qns", R"(
        v r
        v b
        v w s "never"
        o bufCreate b
        o return r b
        o trace r w
    )");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(traces().empty());
    // With no caller to go back to, return ends the script itself, and the frame then drops it as
    // its run script.
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

TEST(QNHandleProcessTable, EveryTextDecodesToItsReadableForm) {
    qntest::expectReadable(qn::QNHandleProcess());
}

TEST_F(QNHandleProcessTest, HelloExampleTalkerAndListener) {
    const char* root = std::getenv("QN_SOURCE_DIR");
    // The fallback to the working directory only works when the test is started from the source
    // root.
    engine::FileUtils::getInstance().setSearchPaths({std::string(root ? root : ".") + "/examples/hello"});
    // As onInit starts them (its stage set-up belongs to the application).
    QNProcess* listener = env.frame.createProcess("script/hello/listener.qns", nullptr);
    processFor("script/hello/talker.qns", listener);
    // Four frames have to cover the whole exchange, including the end of both processes, as the
    // empty process map below demands.
    env.frame.frames(4);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    std::vector<std::string> heard;
    for (const std::string& t : traces())
        if (t.rfind("listener got: ", 0) == 0) heard.push_back(t);
    EXPECT_EQ(heard, (std::vector<std::string>{"listener got: exec: 7 squared = 49",
                                               "listener got: by name: 9 squared = 81", "listener got: bye"}));
    EXPECT_TRUE(env.frame.getProcessInfoMap().empty());
}

TEST_F(QNHandleProcessTest, PCreateHandsTheWholeBufferToTheNewProcess) {
    // The child reads its creator and a number from its creation bytes, and
    // sends them back to the creator from inside a script function.
    env.write("child.qns", R"(
        v r
        v in
        v to
        v x
        v f
        v url s "send.qns"
        o bufGetScriptData in
        o bufReadHandle to in
        o bufReadDouble x in
        o trace r x
        o func f url
        o exec r f in
        o wait r
    )");
    // The child has already read the buffer to its end when it passes it to exec, yet the function
    // reads the creator's handle from the front again. The data sent back is the full 12 bytes,
    // although the function has read 4 of them.
    env.write("send.qns", R"(
        v r
        v in
        v to
        o bufGetScriptData in
        o bufReadHandle to in
        o pSend r to in
    )");
    env.write("main.qns", R"(
        v r
        v me
        v b
        v c
        v got
        v from
        v m
        v n
        v x n 7
        v url s "child.qns"
        v no n 0
        v loop n 7
        o pID me
        o bufCreate b
        o bufWriteHandle r b me
        o bufWriteDouble r b x
        o bufSetPos r b no
        o pCreate c url no b
        o bufCreate m
        o pRecv got from m
        o ! n got
        o if_goto r n loop
        o bufSize n m
        o trace r n
        o wait r
    )");
    QNProcess* main = env.frame.createProcess("main.qns", nullptr);
    // Frame 1 creates the child, which runs and sends in that frame, after main has polled in
    // vain; frame 2 lets main receive.
    env.frame.frames(2);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    const std::size_t size = 4 + 8;
    EXPECT_EQ(traces(), (std::vector<std::string>{"7", std::to_string(size)}));
    QNScript& s = main->getScript();
    const qn::QNObject* child = s.getVar("c")->toHandle();
    EXPECT_EQ(bufOf(s, "m").size(), size);
    // The function ran in the child's process: the child is the sender.
    EXPECT_EQ(s.getVar("from")->toHandle(), child);
}

TEST_F(QNHandleProcessTest, CallsByNameAreCheckedLikeExec) {
    // f calls the handle it is given by name; main first hands it f itself,
    // then calls a buffer handle by name.
    env.write("f.qns", R"(
        v r
        v in
        v self
        o bufGetScriptData in
        o bufReadHandle self in
        o self r
    )");
    // The call f r f uses the variable name as the order and passes the function its own handle,
    // which f.qns then tries to call while it is running.
    env.write("main.qns", R"(
        v r
        v f
        v b
        v url s "f.qns"
        o func f url
        o bufCreate b
        o f r f
        o b r
    )");
    env.frame.runScript("main.qns", nullptr);
    QNScript* s = env.frame.getRunScript();
    env.frame.frames(2);
    // A failing order is reported again each frame, so one error after two frames shows that the
    // function called by name first ran in the second.
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("f.qns", "self", gbk("同一个脚本函数实例不能被递归调用"), "r=self();"));
    // The failing function has not ended: its caller keeps waiting on it.
    EXPECT_EQ(s->getOrderPos(), 2u);
    // Moves main past the call that cannot finish, so that the next frame reaches the call through
    // the buffer handle.
    s->nextOrder();
    errors().clear();
    env.frame.frames(1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("main.qns", "b", gbk("无效脚本函数句柄"), "r=b();"));
}

TEST_F(QNHandleProcessTest, SelfAndMutualBindingsReleaseCleanly) {
    // self.qns binds itself; cycle.qns creates a bound partner that binds it
    // back; the chain: low binds mid, mid binds high.
    env.write("idle.qns", "v r\nv loop n 0\no wait r\no goto r loop");
    env.write("self.qns", "v r\nv me\nv loop n 2\no pID me\no pBind r me\no wait r\no goto r loop");
    env.write("pair.qns", R"(
        v r
        v in
        v other
        v loop n 3
        o bufGetScriptData in
        o bufReadHandle other in
        o pBind r other
        o wait r
        o goto r loop
    )");
    env.write("cycle.qns", R"(
        v r
        v me
        v b
        v c
        v url s "pair.qns"
        v yes n 1
        v loop n 5
        o pID me
        o bufCreate b
        o bufWriteHandle r b me
        o pCreate c url yes b
        o wait r
        o goto r loop
    )");
    QNProcess* self = env.frame.createProcess("self.qns", nullptr);
    QNProcess* cycle = env.frame.createProcess("cycle.qns", nullptr);
    QNProcess* high = env.frame.createProcess("idle.qns", nullptr);
    // pair.qns binds the process named in its input buffer, so mid holds high and low holds mid.
    QNProcess* mid = processFor("pair.qns", high);
    QNProcess* low = processFor("pair.qns", mid);
    env.frame.frames(1);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    ASSERT_EQ(env.frame.getProcessInfoMap().size(), 6u);
    const qn::QNObject* partner = cycle->getScript().getVar("c")->toHandle();
    EXPECT_EQ(cycle->getBoundTo(), partner->getId());

    env.frame.destroyProcess(self);
    env.frame.destroyProcess(cycle);
    // Killing the middle of the chain shows both directions at once: high, bound by mid, dies with
    // it, while low, the binder of mid, lives on.
    env.frame.destroyProcess(mid);
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty());
    // mid took high with it and left its own binder, low, with nothing bound.
    EXPECT_EQ(env.frame.getProcessInfoMap().size(), 1u);
    EXPECT_TRUE(env.frame.checkProcess(low));
    EXPECT_TRUE(low->getBoundProcesses().empty());
    // Of these five, partner and high were not killed directly; they went with the processes that
    // had bound them.
    const std::vector<const qn::QNObject*> gone = {self, cycle, partner, mid, high};
    for (const qn::QNObject* p : gone) EXPECT_FALSE(env.frame.checkProcess(p));
}
