// The process library's process life: creation, binding, killing, ending,
// and the reports of its process orders.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/QNProcess.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "QNHandleProcessTest.h"

using qn::QNProcess;
using qn::QNScript;
using qn::QNVar;
using qntest::QNHandleProcessTest;
using qntest::bufOf;
using qntest::gbk;

// The binder holds its two children in different ways: a is bound at creation by the true last
// operand of pCreate, while b is created free and bound afterwards by pBind. Both exist after one
// frame, because the binder gets through all three orders in its first turn.
TEST_F(QNHandleProcessTest, KillingABinderKillsItsBoundProcessesInTheSameFrame) {
    env.write("idle.qns", "v r\nv loop n 0\no wait r\no goto r loop");
    // goto takes an order's index, counted from zero with the v lines left out. Here 0 and 1 are
    // the pCreate orders, 2 is pBind and 3 is wait, so loop = 3 repeats the wait without creating
    // more processes. An order added above the wait must raise this number.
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
    ASSERT_EQ(env.frame.getProcesses().size(), 3u);
    const auto* a = binder->getScript().getVar("a")->toHandle();
    const auto* b = binder->getScript().getVar("b")->toHandle();

    // Killing a bound process leaves its binder running.
    env.frame.destroyProcess(env.frame.findProcess(b->getId()));
    env.frame.frames(1);
    EXPECT_FALSE(env.frame.checkProcess(b));
    EXPECT_TRUE(env.frame.checkProcess(binder));
    // The set held a and b, so one entry left means the dead process was taken out and a stayed
    // bound.
    EXPECT_EQ(binder->getBoundProcesses().size(), 1u);

    // Only one frame runs between this kill and the checks, so a has to go together with its
    // binder, not a frame later.
    env.frame.destroyProcess(binder);
    env.frame.frames(1);
    EXPECT_FALSE(env.frame.checkProcess(binder));
    EXPECT_FALSE(env.frame.checkProcess(a));
    EXPECT_TRUE(env.frame.getProcesses().empty());
}

// pKill on the process's own identity does not cut the script short: the trace after it still
// runs, and wait then ends the turn. The process is gone once that frame is over.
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
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], "error:load missing.qns fail");
    // The process whose script failed to load is still listed after the first frame, beside the
    // one for short.qns. main.qns ran as a plain script and is not counted.
    EXPECT_EQ(env.frame.getProcesses().size(), 2u);
    env.frame.frames(1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"bye"}));
    EXPECT_TRUE(env.frame.getProcesses().empty());
}

TEST_F(QNHandleProcessTest, ProcessOrderReports) {
    // A script outside any process (a run script, say) with a live target.
    env.write("idle.qns", "v r\nv w\no wait w\no wait w");
    QNProcess* target = env.frame.createProcess("idle.qns", nullptr);
    // The first five orders succeed and set up the operands: to is the live target, h a handle
    // that is neither a process nor a buffer, b an empty buffer. Then come ten failing orders,
    // matching the cases below one by one and in the same sequence, and last a pSend that is
    // accepted.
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
        // run returns 1 at a failing order and stays there until nextOrder steps over it. The
        // first call also gets through the five set-up orders before it stops at pKill.
        EXPECT_EQ(s->run(0), 1u);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], report(url, c.order, c.text, c.call));
        s->nextOrder();
    }
    // Nothing was created or sent; ten buffers is within the limit.
    EXPECT_EQ(env.frame.getProcesses().size(), 1u);
    // Rejected sends leave nothing behind, not even the valid b that stands before the bad h in
    // pSend(to,b,h).
    EXPECT_EQ(target->queuedBytes(), 0u);
    EXPECT_EQ(s->run(0), 0u);
    // b holds no bytes, so ten of them make one message without content. The 8 bytes are what the
    // queue itself adds to a message.
    EXPECT_EQ(target->queuedBytes(), 8u);
    EXPECT_EQ(s->getVar("me")->getType(), QNVar::kHandle);
    // Outside a process pID reports no error; it stores a null handle.
    EXPECT_EQ(s->getVar("me")->toHandle(), nullptr);
}

// A number and a string that read the same are one key: 2.5 is stored under the string "7" and
// found with the number 7. After pRemove, pExist gives 0 and a further pGet neither reports an
// error nor adds the entry again. Only the pGet with a buffer as its key fails.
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
    EXPECT_EQ(s.getVar("miss")->getType(), QNVar::kString);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("vars.qns", "pGet", gbk("无效全局索引"), "h=pGet(b);"));
    EXPECT_EQ(p->getVars().size(), 1u);
}

TEST(QNHandleProcessTable, EveryTextDecodesToItsReadableForm) {
    qntest::expectReadable(qn::QNHandleProcess());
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
    // The child has already read the handle and the number out of its buffer when it passes that
    // buffer to exec. The function still reads the handle from the start, and pSend forwards all
    // 12 bytes, not just an unread rest.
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
    // In frame 1 main finds its queue empty and gives up its turn, then the child runs and sends.
    // In frame 2 main takes the message, so the child's 7 is traced before the size.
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
    // The chain is built from its far end, because each process needs the identity of the one it
    // will bind: high first, then mid with high, then low with mid.
    QNProcess* high = env.frame.createProcess("idle.qns", nullptr);
    QNProcess* mid = processFor("pair.qns", high);
    QNProcess* low = processFor("pair.qns", mid);
    env.frame.frames(1);
    ASSERT_TRUE(errors().empty()) << errors()[0];
    ASSERT_EQ(env.frame.getProcesses().size(), 6u);
    const qn::QNObject* partner = cycle->getScript().getVar("c")->toHandle();
    EXPECT_EQ(cycle->getBoundTo(), partner->getId());

    // self is its own binder, and cycle and its partner bind each other, so following the bindings
    // leads back to the start. The release has to end all the same, with the three kills falling
    // in one frame.
    env.frame.destroyProcess(self);
    env.frame.destroyProcess(cycle);
    env.frame.destroyProcess(mid);
    env.frame.frames(1);
    EXPECT_TRUE(errors().empty());
    // mid took high with it and left its own binder, low, with nothing bound.
    EXPECT_EQ(env.frame.getProcesses().size(), 1u);
    EXPECT_TRUE(env.frame.checkProcess(low));
    EXPECT_TRUE(low->getBoundProcesses().empty());
    const std::vector<const qn::QNObject*> gone = {self, cycle, partner, mid, high};
    for (const qn::QNObject* p : gone) EXPECT_FALSE(env.frame.checkProcess(p));
}

TEST_F(QNHandleProcessTest, AChainOfSelfCreatingProcessesAdvancesFrameByFrame) {
    // Each process makes one of its own kind and ends. The child of a process
    // that was there at the start of the walk runs in it; that child's own
    // child waits for the next frame, so the frame ends.
    env.write("self.qns", R"(
        v r
        v child
        v url s "self.qns"
        o pCreate child url
        o trace r url
    )");
    env.frame.createProcess("self.qns", nullptr);
    // Frame 1 runs the first process and its child, two traces, and leaves the grandchild waiting.
    // Frame 2 runs that one and its child, four traces in all, and frame 3 brings the total to
    // six.
    for (std::size_t frame = 1; frame <= 3; ++frame) {
        env.frame.frames(1);
        EXPECT_EQ(traces().size(), 2 * frame);
        EXPECT_EQ(env.frame.getProcesses().size(), 1u);
    }
    EXPECT_TRUE(errors().empty());
}
