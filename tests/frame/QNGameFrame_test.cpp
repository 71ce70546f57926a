/*
 * Drives the game frame with small scripts: a test writes them to files, starts them by direct
 * call, run, request, timeout or process, and steps frames by hand. What ran, and when, is read
 * back from the traces and errors the frame has collected. Scripts that must last longer than one
 * frame contain a wait order, which splits their traces over successive frames. Timeouts are
 * tested under a virtual clock that moves only when the test advances it, and the last tests use a
 * frame that halts at its first error.
 */
#include "frame/QNGameFrame.h"

#include <gtest/gtest.h>

#include "runtime/QNClock.h"
#include "runtime/QNRuntimeTexts.h"
#include "support/ScriptEnv.h"

using qntest::ScriptEnv;

namespace {

// Uses the stored GBK bytes as a printf format, so the result can be compared byte for byte with a
// reported error. Texts with a single placeholder work too, because printf ignores surplus
// arguments. The result is cut at 1023 bytes.
std::string gbk(const qn::QNText& t, const std::string& a, const std::string& b = "") {
    char area[1024];
    std::snprintf(area, sizeof area, t.gbk, a.c_str(), b.c_str());
    return area;
}

// A script that traces its name and ends.
std::string tracer(const std::string& word) { return "v r\nv w s \"" + word + "\"\no trace r w"; }

// A run of the virtual clock for the duration of one test.
struct VirtualClock {
    // The destructor switches back even when a failed ASSERT leaves the test early, so later tests
    // get the real clock.
    VirtualClock() { qn::QNClock::useVirtual(true); }
    ~VirtualClock() { qn::QNClock::useVirtual(false); }
};

}  // namespace

// No frame is stepped here: a direct call has to finish within itself. A script that reaches a
// wait cannot, so the error names both the script and the order it stopped at.
TEST(GameFrameTest, CallScriptRunsToCompletionOrReportsTheWaitingOrder) {
    ScriptEnv env;
    env.write("a.qns", tracer("a"));
    env.frame.callScript("a.qns", nullptr);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"a"}));

    env.write("w.qns", "v r\no wait r\no trace r r");
    env.frame.callScript("w.qns", nullptr);
    EXPECT_EQ(env.frame.errors, (std::vector<std::string>{gbk(qn::texts::kCannotCall, "w.qns", "wait")}));

    env.frame.errors.clear();
    env.frame.callScript("missing.qns", nullptr);
    EXPECT_EQ(env.frame.errors, (std::vector<std::string>{gbk(qn::texts::kLoadFailed, "missing.qns")}));
}

TEST(GameFrameTest, OneRunScriptAtATime) {
    ScriptEnv env;
    env.write("long.qns", "v r\no wait r\no trace r r");
    env.write("other.qns", tracer("other"));
    env.frame.runScript("long.qns", nullptr);
    env.frame.runScript("other.qns", nullptr);
    // The refused script is named first, the one holding the slot second.
    EXPECT_EQ(env.frame.errors, (std::vector<std::string>{gbk(qn::texts::kInterrupt, "other.qns", "long.qns")}));
    EXPECT_TRUE(env.frame.isScriptRunning());
    // The first frame stops at the wait, the second finishes the script and frees the slot.
    env.frame.frames(2);
    EXPECT_FALSE(env.frame.isScriptRunning());
    EXPECT_EQ(env.frame.getRunScript(), nullptr);

    // A script that cannot be loaded does not occupy the run slot.
    env.frame.runScript("nothing.qns", nullptr);
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

// The first script waits once and so covers frames 1 and 2. The second starts in frame 3, not in
// the rest of the frame in which the first one ended.
TEST(GameFrameTest, RequestsRunOneAtATimeInOrder) {
    ScriptEnv env;
    env.write("one.qns", "v r\nv w s \"one\"\no trace r w\no wait r\no trace r w");
    env.write("two.qns", tracer("two"));
    env.frame.requestScript("one.qns", nullptr, false);
    env.frame.requestScript("two.qns", nullptr, false);
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"one"}));
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"one", "one"}));
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"one", "one", "two"}));
}

TEST(GameFrameTest, UnloadableRequestBlocksTheQueueAndIsReportedEachFrame) {
    ScriptEnv env;
    env.write("two.qns", tracer("two"));
    env.frame.requestScript("later.qns", nullptr, false);
    env.frame.requestScript("two.qns", nullptr, false);
    env.frame.frames(3);
    EXPECT_EQ(env.frame.errors.size(), 3u);
    EXPECT_TRUE(env.frame.traces.empty());
    env.write("later.qns", tracer("later"));
    // The failed request has kept its place at the head, so once its file exists it runs first and
    // the other follows a frame later.
    env.frame.frames(2);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"later", "two"}));
}

TEST(GameFrameTest, TimeoutsFollowTheScriptClock) {
    VirtualClock clock;
    ScriptEnv env;
    env.write("t.qns", tracer("late"));
    env.frame.setTimeout(0, "t.qns", nullptr);
    env.frame.frames(1);  // step 5 turns it into a request
    EXPECT_TRUE(env.frame.traces.empty());
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces.size(), 1u);

    env.frame.setTimeout(100, "t.qns", nullptr);
    // At 99 of 100 the timeout is not due, however many frames pass. One more step makes it due;
    // the first of the two frames then queues the request and the second runs it.
    qn::QNClock::advance(99);
    env.frame.frames(3);
    EXPECT_EQ(env.frame.traces.size(), 1u);
    qn::QNClock::advance(1);
    env.frame.frames(2);
    EXPECT_EQ(env.frame.traces.size(), 2u);
}

TEST(GameFrameTest, ScriptsReceiveACopyOfTheirInputBuffer) {
    ScriptEnv env;
    env.write("r.qns", "v r\no wait r");
    qn::container::QNBuf buf;
    buf.writeUint32(7);
    env.frame.runScript("r.qns", &buf);
    // Clearing the caller's buffer before any frame has run shows that the script does not read
    // from it later: its own copy still has the 4 bytes of the number.
    buf.clear();
    ASSERT_NE(env.frame.getRunScript(), nullptr);
    EXPECT_EQ(env.frame.getRunScript()->getInBuf().size(), 4u);
}

namespace {

// Halts at the first error it is told of, as a host that ends the run there.
class HaltingFrame : public qntest::TestFrame {
public:
    void onRunError(const std::string& text) override {
        // The base class records the error first, so the tests can still count it after the halt.
        TestFrame::onRunError(text);
        halt();
    }
};

}  // namespace

TEST(GameFrameTest, AHaltEndsTheFrameAtTheErrorAndRunsNothingMore) {
    ScriptEnv env;  // the files
    env.write("first.qns", tracer("first"));
    env.write("fails.qns", "v r\nv w s \"before\"\no trace r w\no fail r\no trace r w");
    env.write("later.qns", tracer("later"));
    env.write("once.qns", tracer("once"));
    HaltingFrame frame;
    frame.createProcess("first.qns", nullptr);
    frame.createProcess("fails.qns", nullptr);
    frame.createProcess("later.qns", nullptr);
    frame.runScript("once.qns", nullptr);
    frame.requestScript("once.qns", nullptr, false);
    frame.update(0);
    // The process after the failing one, the run script and the request
    // script never ran.
    EXPECT_EQ(frame.traces, (std::vector<std::string>{"first", "before"}));
    ASSERT_EQ(frame.errors.size(), 1u);
    EXPECT_TRUE(frame.isHalted());
    // The halt is lasting: neither further frames nor a direct call adds a trace or an error.
    frame.frames(2);
    frame.callScript("once.qns", nullptr);
    EXPECT_EQ(frame.traces, (std::vector<std::string>{"first", "before"}));
    EXPECT_EQ(frame.errors.size(), 1u);
}

// A one-shot script that does not finish is normally reported as not callable. Here the failing
// order has already halted the frame, so that second report must not appear.
TEST(GameFrameTest, AHaltInAOneShotScriptLeavesNoCannotCallReport) {
    ScriptEnv env;
    env.write("fails.qns", "v r\no fail r");
    HaltingFrame frame;
    frame.callScript("fails.qns", nullptr);
    EXPECT_EQ(frame.errors.size(), 1u) << "the failure alone, not the cannot-call after it";
}
