/*
 * Runs the common orders inside real scripts and checks what they leave behind: variables, traces,
 * reported errors and the state of the run slot and request queue. Orders that act at once are
 * tested with a listing run on the spot. Orders that start, join or wait for other scripts need
 * files and stepped frames, because their effect is spread over time. A refused order generally
 * shows up as one report per frame, since the script stays on it and tries again.
 */
#include "frame/QNHandleCommon.h"

#include <gtest/gtest.h>

#include "container/QNGlobal.h"
#include "runtime/QNClock.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/GbkText.h"
#include "support/MidCode.h"
#include "support/ScriptEnv.h"

using qn::QNVar;
using qntest::ScriptEnv;

namespace {

using Lines = std::vector<std::string>;

// The word is placed between quotes unchanged, so it must not contain a quote itself.
std::string tracer(const std::string& word) { return "v r\nv w s \"" + word + "\"\no trace r w"; }

// A run of the virtual clock for the duration of one test.
struct VirtualClock {
    VirtualClock() { qn::QNClock::useVirtual(true); }
    ~VirtualClock() { qn::QNClock::useVirtual(false); }
};

// Searches for a part only, because a report wraps the library's text in the script's name and the
// call. An empty list gives false.
bool anyContains(const Lines& lines, const std::string& part) {
    for (const std::string& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Builds the refusal that names an order reserved for run scripts, in the GBK bytes a report
// contains.
std::string runScriptOnly(const char* order) {
    char area[256];
    std::snprintf(area, sizeof area, qn::texts::kRunScriptOnly.gbk, order);
    return area;
}

}  // namespace

TEST(CommonOrdersTest, TraceWritesHandlesNumbersAndUntypedValues) {
    ScriptEnv env;
    auto s = env.runListing(R"(
        v r
        v buf
        v x n 2.5
        v none
        o bufCreate buf
        o trace r buf
        o trace r x
        o trace r none
    )");
    EXPECT_TRUE(env.frame.errors.empty());
    // The identity is read from the live handle, since its number depends on what was created
    // before. The trace shows that number rather than the buffer's content.
    const uint32_t id = qn::handleId(s->getVar("buf")->toHandle());
    EXPECT_EQ(env.frame.traces, (Lines{"[handle " + std::to_string(id) + "]", "2.500000", ""}));
    EXPECT_EQ(s->getVar("r")->toNumber(), 1);
}

TEST(CommonOrdersTest, AReferenceAssignedOnReadsAndWritesItsTarget) {
    ScriptEnv env;
    // `b` refers to `a`, and assigning `b` to `d` passes the reference on instead of copying the
    // 1. Writing 5 to `d` therefore lands in `a`, and both read 5.
    auto s = env.runListing(R"(
        v a n 1
        v b
        v d
        v five n 5
        o ref b a
        o = d b
        o = d five
    )");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(s->getVar("a")->toNumber(), 5);
    EXPECT_EQ(s->getVar("d")->toNumber(), 5);
}

TEST(CommonOrdersTest, RunScriptWhileOneRunsReportsAndStillGivesOne) {
    ScriptEnv env;
    env.write("long.qns", "v r\no wait r");
    env.write("other.qns", tracer("other"));
    env.frame.runScript("long.qns", nullptr);
    auto s = env.runListing(R"(
        v r n 0
        v u s "other.qns"
        v running
        o runScript r u
        o isScriptRunning running
    )");
    // The order gives 1 even though the start was refused and reported, so a script cannot tell
    // from the result whether its request took effect. The earlier script keeps the slot.
    EXPECT_EQ(s->getVar("r")->toNumber(), 1);
    EXPECT_EQ(s->getVar("running")->toNumber(), 1);
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_EQ(env.frame.getRunScript()->getUrl(), "long.qns");
}

TEST(CommonOrdersTest, StopRunScriptEndsItAtTheNextFrame) {
    ScriptEnv env;
    // Three waits keep this script alive well past the two frames stepped here, so its end can
    // only come from the stop order.
    env.write("long.qns", "v r\no wait r\no wait r\no wait r");
    env.frame.runScript("long.qns", nullptr);
    env.frame.frames(1);
    auto s = env.runListing(R"(
        v r
        v running
        o stopRunScript r
        o isScriptRunning running
    )");
    // After the stop the script no longer counts as running, but the object stays in the slot
    // until the next frame clears it.
    EXPECT_EQ(s->getVar("running")->toNumber(), 0);
    EXPECT_NE(env.frame.getRunScript(), nullptr);
    env.frame.frames(1);
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

TEST(CommonOrdersTest, AnInvalidBufferIsRefusedByEveryStartingOrder) {
    ScriptEnv env;
    env.write("t.qns", tracer("t"));
    // An array handle stands in for the buffer: a live handle of the wrong kind. Each order must
    // report it once, leave its result at 0 and start or queue nothing.
    for (const char* order : {"runScript", "requestScript", "joinRequestScript"}) {
        env.frame.errors.clear();
        auto s = env.runListing(std::string("v u s \"t.qns\"\nv b\no arrCreate b\n") +
                                "v r2 n 0\no " + order + " r2 u b");
        ASSERT_EQ(env.frame.errors.size(), 1u) << order;
        // "buf" is joined on separately because `b` is a hex digit: written straight after the
        // last escape it would be read as part of that escape.
        EXPECT_TRUE(anyContains(env.frame.errors, std::string("\xce\xde\xd0\xa7") + "buf")) << order;
        EXPECT_EQ(s->getVar("r2")->toNumber(), 0) << order;
    }
    env.frame.frames(2);
    EXPECT_TRUE(env.frame.traces.empty());
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

// The first request needs two frames, and the one made by the main script has to wait its turn
// behind it. Only when that has ended does the main script go on, which puts "after" last. Six
// frames leave some room.
TEST(CommonOrdersTest, WaitForRequestScriptQueuesBehindEarlierRequestsAndResumesAfterIt) {
    ScriptEnv env;
    env.write("first.qns", "v r\nv w s \"first\"\no trace r w\no wait r\no trace r w");
    env.write("req.qns", tracer("req"));
    env.write("main.qns", R"(
        v r
        v u s "req.qns"
        v a s "after"
        o waitForRequestScript r u
        o trace r a
    )");
    env.frame.requestScript("first.qns", nullptr, false);
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(6);
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(env.frame.traces, (Lines{"first", "first", "req", "after"}));
    EXPECT_EQ(env.frame.getRunScript(), nullptr);
}

// The script named in `u` is never written, yet the expected report is the refusal and not a
// failed load: the kind of the calling script is what counts.
TEST(CommonOrdersTest, RunScriptOnlyOrdersRefuseRequestScripts) {
    ScriptEnv env;
    env.write("req.qns", R"(
        v r
        v u s "x.qns"
        o joinRunScript r u
    )");
    env.frame.requestScript("req.qns", nullptr, false);
    env.frame.frames(2);
    ASSERT_EQ(env.frame.errors.size(), 2u);  // retried, and reported, every frame
    EXPECT_TRUE(anyContains(env.frame.errors, runScriptOnly("joinRunScript")));

}

// The outer script is a run script, but the one it joins is treated as a request script and may
// not wait for requests. The first frame loads the inner script and the second runs it, hence one
// error. The empty queue shows that the join itself does not go through it.
TEST(CommonOrdersTest, AJoinedRequestScriptIsNotARunScript) {
    ScriptEnv env;
    env.write("inner.qns", "v r\nv u s \"x.qns\"\no waitForRequestScript r u");
    env.write("main.qns", "v r\nv u s \"inner.qns\"\no joinRequestScript r u");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(2);
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_TRUE(anyContains(env.frame.errors, "inner.qns api waitForRequestScript() " + runScriptOnly("waitForRequestScript")));
    EXPECT_EQ(env.frame.requestQueueSize(), 0u);
}

TEST(CommonOrdersTest, JoinedScriptsRunInsideTheJoiningOrder) {
    ScriptEnv env;
    // Reads the number from its input buffer and traces it before and after a wait, so its run
    // covers two frames.
    env.write("inner.qns", R"(
        v r
        v in
        v n
        o bufGetScriptData in
        o bufReadUint32 n in
        o trace r n
        o wait r
        o trace r n
    )");
    env.write("main.qns", R"(
        v r n 0
        v u s "inner.qns"
        v b
        v seven n 7
        v a s "after"
        o bufCreate b
        o bufWriteUint32 r b seven
        o joinRunScript r u b
        o trace r a
    )");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (Lines{}));  // status 0 only loads it
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (Lines{"7"}));  // with a copy of the joining script's buffer
    env.frame.frames(1);
    // The inner script ends in this frame and the joining script carries on at once, without
    // losing a frame.
    EXPECT_EQ(env.frame.traces, (Lines{"7", "7", "after"}));
    EXPECT_EQ(env.frame.requestQueueSize(), 0u);
    EXPECT_TRUE(env.frame.errors.empty());
}

TEST(CommonOrdersTest, AJoinThatCannotLoadIsReportedAndRetried) {
    ScriptEnv env;
    env.write("main.qns", "v r n 0\nv u s \"late.qns\"\nv a s \"after\"\no joinRequestScript r u\no trace r a");
    env.frame.runScript("main.qns", nullptr);
    // The joining script stays on its order and tries the load again in each frame, giving two
    // errors for two frames.
    env.frame.frames(2);
    ASSERT_EQ(env.frame.errors.size(), 2u);
    char area[256];
    std::snprintf(area, sizeof area, qn::texts::kLoadFailed.gbk, "late.qns");
    EXPECT_TRUE(anyContains(env.frame.errors, area));
    env.write("late.qns", tracer("late"));
    // One frame loads the file that now exists, the next runs it and continues with the joining
    // script.
    env.frame.frames(2);
    EXPECT_EQ(env.frame.traces, (Lines{"late", "after"}));
}

TEST(CommonOrdersTest, ATimeoutOfZeroStartsNoEarlierThanTheNextFrame) {
    VirtualClock clock;
    ScriptEnv env;
    env.write("t.qns", tracer("late"));
    env.write("main.qns", "v r\nv u s \"t.qns\"\nv ms n 0\no setTimeout r u ms");
    env.frame.runScript("main.qns", nullptr);
    env.frame.frames(1);
    EXPECT_TRUE(env.frame.traces.empty());
    // The timeout has already become a request within the frame that set it, but that request is
    // left for the next frame.
    EXPECT_EQ(env.frame.requestQueueSize(), 1u);
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (Lines{"late"}));
}

TEST(CommonOrdersTest, HotUpdateMakesNewScriptsReadTheirFilesAgain) {
    ScriptEnv env;
    env.write("t.qns", tracer("old"));
    env.frame.callScript("t.qns", nullptr);
    // Rewritten behind the cache's back, as an update on the device would.
    env.temp.writeFile("t.qns.xml", qntest::assemble(tracer("new")));
    // Still gives "old": the changed file is not read while the earlier load is cached. Only the
    // script loaded after hotUpdate sees the new content.
    env.frame.callScript("t.qns", nullptr);
    env.runListing("v r\no hotUpdate r");
    env.frame.callScript("t.qns", nullptr);
    EXPECT_EQ(env.frame.traces, (Lines{"old", "old", "new"}));
}

TEST(CommonOrdersTest, ShowRequestScriptInfoSwitchesTheBeginAndEndLines) {
    ScriptEnv env;
    env.write("t.qns", tracer("t"));
    env.runListing("v r\nv on n 1\no showRequestScriptInfo r on");
    EXPECT_TRUE(qn::QNGlobal::getSingleton().isTraceOn());
    env.frame.callScript("t.qns", nullptr);
    // The switch is global and would stay on for later tests, so it is turned off here.
    env.runListing("v r\nv off n 0\no showRequestScriptInfo r off");
    EXPECT_FALSE(qn::QNGlobal::getSingleton().isTraceOn());
    EXPECT_TRUE(anyContains(env.frame.traces2, "t.qns begin"));
    // Counted after the switch is off, so lines written up to that point do not disturb the
    // comparison.
    const std::size_t lines = env.frame.traces2.size();
    env.frame.callScript("t.qns", nullptr);
    EXPECT_EQ(env.frame.traces2.size(), lines);
}

TEST(CommonOrdersTest, AScriptThatJoinsItselfStopsAtTwoHundredLevels) {
    // Taken from the library itself, so the expected bytes follow the stored text.
    const std::string tooDeep = qntest::libraryText(qn::QNHandleCommon(), "嵌入脚本层数过深");
    for (const char* order : {"joinRunScript", "joinRequestScript"}) {
        SCOPED_TRACE(order);
        ScriptEnv env;
        // Each level loads the next at its first run, one level a frame.
        env.write("self.qns", std::string("v r\nv u s \"self.qns\"\no ") + order + " r u");
        env.frame.runScript("self.qns", nullptr);
        // Frames 1 to 200 each add one level without complaint. The script at the bottom is then
        // refused in each of the next three frames, and the levels above it add no reports of
        // their own.
        env.frame.frames(200);
        EXPECT_TRUE(env.frame.errors.empty());
        env.frame.frames(3);
        ASSERT_EQ(env.frame.errors.size(), 3u);  // refused, and reported, every frame
        EXPECT_TRUE(anyContains(env.frame.errors, std::string("self.qns api ") + order + "() " + tooDeep));
        // Stopping the outermost script is enough to end the whole chain in a single frame.
        env.frame.stopRunScript();
        env.frame.frames(1);
        EXPECT_EQ(env.frame.getRunScript(), nullptr);
    }
}
