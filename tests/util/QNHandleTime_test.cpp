/*
 * Checks the time orders against fixed date texts, the real wall clock in several zones, and a
 * virtual clock that the tests advance by hand. Two guards switch the clock and the time zone,
 * which are shared by the whole process, and put them back when a test ends. Most scripts are
 * loaded and stepped directly. The delay tests go through the frame instead, because delay depends
 * on how its script was started and is judged by the frame on which the following trace appears.
 */
#include "util/QNHandleTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "container/QNGlobal.h"
#include "runtime/QNClock.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"
#include "util/QNCharset.h"

using qn::QNScript;
using qntest::ScriptEnv;

namespace {

// A run of the virtual clock for the duration of one test.
struct VirtualClock {
    // The tests declare this before their ScriptEnv, so the environment is destroyed while the
    // virtual clock is still on. The destructor also runs when an ASSERT leaves a test early.
    VirtualClock() { qn::QNClock::useVirtual(true); }
    ~VirtualClock() { qn::QNClock::useVirtual(false); }
};

// The local time zone set from a POSIX rule for the duration of one test.
class TimeZone {
public:
    explicit TimeZone(const char* rule) {
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv("TZ")) saved = old;
        setenv("TZ", rule, 1);
        // localtime_r need not look at TZ again by itself, so the new rule has to be loaded
        // explicitly.
        tzset();
    }
    ~TimeZone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from TZ set to an empty text: the first is
    // restored with unsetenv, the second with setenv.
    std::optional<std::string> saved;
};

// The script clock as the test sees it. Expected times are built from this reading, so the virtual
// clock need not start at zero.
double tick() { return qn::QNGlobal::getSingleton().tick(); }

}  // namespace

TEST(QNHandleTimeTest, RegisteredInTableOrderWithReadableRemarks) {
    ScriptEnv env;
    QNScript script(&env.frame);
    auto* library = script.getHandler("QNHandleTime");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(qntest::registeredOrders(*library, script),
              (std::vector<std::string>{"delay", "sleep", "time", "tick", "isTimeout", "str2time"}));
    qntest::expectReadable(*library);
}

TEST(QNHandleTimeTest, DateTextsBecomeSecondsSince1970) {
    // The text is taken as it stands, with no zone applied: 10:07:30 is 36450 seconds into its
    // day, and 1381708800 + 36450 = 1381745250. Years run from 1400 to 9999, and months, days and
    // hours may have one digit. The separators are fixed, with exactly one space between date and
    // time, nothing may surround the text, and a decimal point needs at least one digit after it.
    const struct {
        const char* text;
        std::optional<double> seconds;  // none: the order fails
    } rows[] = {
        {"2013-10-14 10:07:30", 1381745250},
        {"1970-01-01 00:00:00", 0},
        {"1969-12-31 23:59:59", -1},
        {"1969-12-31 23:59:59.5", 0},  // truncated toward zero
        {"1970-01-01 00:00:01.999", 1},
        {"2013-10-14 10:07:30.1234567", 1381745250},
        {"2013-1-5 8:0:0", 1357372800},
        {"2012-02-29 12:00:00", 1330516800},
        {"2100-01-01 00:00:00", 4102444800},  // past the 32-bit range
        {"1400-01-01 00:00:00", -17987443200},
        {"9999-12-31 23:59:59", 253402300799},
        {"2013-02-29 00:00:00", std::nullopt},
        {"2013-13-01 00:00:00", std::nullopt},
        {"2013-00-10 00:00:00", std::nullopt},
        {"2013-10-00 00:00:00", std::nullopt},
        {"1399-12-31 23:59:59", std::nullopt},
        {"10000-01-01 00:00:00", std::nullopt},
        {"2013-10-14 24:00:00", std::nullopt},
        {"2013-10-14 10:60:00", std::nullopt},
        {"2013-10-14 10:07:60", std::nullopt},
        {"2013-10-14", std::nullopt},
        {"2013-10-14 10:07", std::nullopt},
        {"2013-10-14 10:07:30.", std::nullopt},
        {"2013-10-14 10:07:30x", std::nullopt},
        {"2013-10-14  10:07:30", std::nullopt},
        {" 2013-10-14 10:07:30", std::nullopt},
        {"2013-10-14T10:07:30", std::nullopt},
        {"2013/10/14 10:07:30", std::nullopt},
        {"2013-Oct-14 10:07:30", std::nullopt},
        {"2013-10-14 -10:07:30", std::nullopt},
        {"2013-10-14 100:07:30", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& row : rows) {
        ScriptEnv env;
        env.write("test/main.qns", "v t\nv text s \"\"\no str2time t text\n");
        auto s = env.load("test/main.qns");
        // The row's text is assigned after loading, so the same listing serves all rows and no
        // text has to pass through its syntax.
        s->getVar("text")->setValue(row.text);
        s->run(0);
        // This asks whether a value is present, so the rows that expect 0 seconds still take the
        // success branch.
        if (row.seconds) {
            EXPECT_TRUE(env.frame.errors.empty()) << row.text;
            EXPECT_EQ(s->getVar("t")->getType(), qn::QNVar::kNumber);
            EXPECT_EQ(s->getVar("t")->toNumber(), *row.seconds) << row.text;
        } else {
            ASSERT_EQ(env.frame.errors.size(), 1u) << row.text;
            // The message quotes the refused text, so the joined string is converted to GBK as a
            // whole before it is compared.
            EXPECT_EQ(env.frame.errors[0], "test/main.qns api str2time() " +
                                               qn::utf8ToGbk(std::string("无效日期时间 ") + row.text) +
                                               "    t=str2time(text);")
                << row.text;
            EXPECT_TRUE(s->isRunning()) << row.text;  // retried next frame
        }
    }
}

TEST(QNHandleTimeTest, TimeIsLocalWallClockSecondsAndMatchesStr2time) {
    const struct {
        const char* zone;
        double offset;
    } zones[] = {{"UTC0", 0}, {"CST-8", 8 * 3600}, {"EST5", -5 * 3600}};
    for (const auto& zone : zones) {
        // The zone must be in force before localtime_r builds the text and before the script runs.
        TimeZone tz(zone.zone);
        ScriptEnv env;
        env.write("test/main.qns", "v t\nv u\nv text s \"\"\no time t\no str2time u text\n");
        auto s = env.load("test/main.qns");
        // Readings before and after the run bracket the script's own, so the test holds even when
        // a second boundary falls in between.
        const std::time_t before = std::time(nullptr);
        std::tm local{};
        localtime_r(&before, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        s->getVar("text")->setValue(text);
        s->run(0);
        const std::time_t after = std::time(nullptr);
        const double t = s->getVar("t")->toNumber();
        EXPECT_GE(t, before + zone.offset) << zone.zone;
        EXPECT_LE(t, after + zone.offset) << zone.zone;
        // The text was made from the first reading, so u stands for before plus the offset. The
        // time order may be later than that by no more than the run took.
        EXPECT_LE(t - s->getVar("u")->toNumber(), after - before) << zone.zone;
        EXPECT_TRUE(env.frame.errors.empty());
    }
}

TEST(QNHandleTimeTest, TickAndTimeoutsFollowTheScriptClock) {
    VirtualClock clock;
    ScriptEnv env;
    // Each wait ends a run, so the test moves the clock between the checks.
    env.write("test/main.qns", R"(
        v r
        v t0
        v t
        v t1
        v t2
        v zero n 0
        v dt n 100
        v a
        v b
        v c
        v z
        v zt
        o tick t0
        o tick t
        o isTimeout a t dt
        o wait r
        o isTimeout b t dt
        o wait r
        o tick t1
        o isTimeout c t dt
        o isTimeout z zt zero
        o wait r
        o tick t2
        o isTimeout z zt zero
    )");
    auto s = env.load("test/main.qns");
    // Runs up to the first wait. The clock stands still, so both ticks and the test's own reading
    // are equal.
    s->run(0);
    const double start = tick();
    EXPECT_DOUBLE_EQ(s->getVar("t0")->toNumber(), start);
    EXPECT_EQ(s->getVar("a")->toNumber(), 0);
    EXPECT_DOUBLE_EQ(s->getVar("t")->toNumber(), start);  // left alone

    // 99 of the 100 ms have passed, so the timeout is not reached and t must keep the old start.
    qn::QNClock::advance(99);
    s->run(0);
    EXPECT_EQ(s->getVar("b")->toNumber(), 0);
    EXPECT_DOUBLE_EQ(s->getVar("t")->toNumber(), start);

    // The timeout is reached at exactly 100 ms, not only after it.
    qn::QNClock::advance(1);
    s->run(0);
    EXPECT_DOUBLE_EQ(s->getVar("t1")->toNumber(), start + 100);
    EXPECT_EQ(s->getVar("c")->toNumber(), 1);
    EXPECT_DOUBLE_EQ(s->getVar("t")->toNumber(), start + 100);  // moved to now
    // With dt 0 it is always out, and the time moves to now each call.
    EXPECT_EQ(s->getVar("z")->toNumber(), 1);
    EXPECT_DOUBLE_EQ(s->getVar("zt")->toNumber(), start + 100);

    // Half a millisecond must survive in the tick, so the clock is not cut to whole numbers.
    qn::QNClock::advance(0.5);
    s->run(0);
    EXPECT_DOUBLE_EQ(s->getVar("t2")->toNumber(), start + 100.5);
    EXPECT_EQ(s->getVar("z")->toNumber(), 1);
    EXPECT_DOUBLE_EQ(s->getVar("zt")->toNumber(), start + 100.5);
    EXPECT_FALSE(s->isRunning());
    EXPECT_TRUE(env.frame.errors.empty());
}

TEST(QNHandleTimeTest, DelayWaitsOnTheScriptClockThroughTheFrame) {
    VirtualClock clock;
    const struct {
        const char* order;
        double ms;
    } rows[] = {{"delay", 100}, {"sleep", 100}};
    for (const auto& row : rows) {
        ScriptEnv env;
        env.write("start.qns", "v r\nv ms n " + std::to_string(row.ms) + "\no " + row.order + " r ms\no trace r r\n");
        env.frame.runScript("start.qns", nullptr);
        // However many frames pass, a clock that stands still ends no delay.
        env.frame.frames(20);
        EXPECT_TRUE(env.frame.traces.empty()) << row.order;
        // After 99 ms the delay must still hold. The 2 ms added later bring the total to 101, just
        // past its end.
        qn::QNClock::advance(row.ms - 1);
        env.frame.frames(3);
        EXPECT_TRUE(env.frame.traces.empty()) << row.order;
        qn::QNClock::advance(2);
        env.frame.frames(1);
        // The traced "1" is the delay's own result, so this shows both that it ended and what it
        // returned.
        EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"1"})) << row.order;
        EXPECT_FALSE(env.frame.isScriptRunning());
        EXPECT_TRUE(env.frame.errors.empty());
    }
}

TEST(QNHandleTimeTest, ZeroDelayEndsOnTheSecondStep) {
    VirtualClock clock;
    ScriptEnv env;
    env.write("d.qns", "v r\nv ms n 0\no delay r ms\no trace r r\n");
    env.frame.runScript("d.qns", nullptr);
    // The first frame only starts the delay. Even a wait of 0 ms is found to be over no earlier
    // than the next frame.
    env.frame.frames(1);
    EXPECT_TRUE(env.frame.traces.empty());
    env.frame.frames(1);
    EXPECT_EQ(env.frame.traces, (std::vector<std::string>{"1"}));
}

TEST(QNHandleTimeTest, DelayIsForRunScriptsOnly) {
    ScriptEnv env;
    env.write("q.qns", "v r\nv ms n 0\no delay r ms\no trace r r\n");
    // A requested script is refused the delay, and the order is tried again on each frame, so two
    // frames give two reports.
    env.frame.requestScript("q.qns", nullptr, false);
    env.frame.frames(2);
    ASSERT_EQ(env.frame.errors.size(), 2u);  // reported every frame
    std::string text = qn::texts::kRunScriptOnly.gbk;
    // The search can't match inside a GBK character, as trail bytes start at 0x40 and '%' is 0x25.
    // If the text had no "%s", replace would throw and fail the test.
    text.replace(text.find("%s"), 2, "delay");
    EXPECT_EQ(env.frame.errors[0], "q.qns api delay() " + text + "    r=delay(ms);");
    EXPECT_TRUE(env.frame.traces.empty());
}

TEST(QNHandleTimeTest, MissingInputsAreReported) {
    // Only orders that take inputs are listed; time and tick are called with a result variable
    // alone.
    const char* const orders[] = {"delay", "sleep", "isTimeout", "str2time"};
    for (const char* order : orders) {
        ScriptEnv env;
        env.write("test/main.qns", std::string("v r\no ") + order + " r\n");
        auto s = env.load("test/main.qns");
        s->run(0);
        ASSERT_EQ(env.frame.errors.size(), 1u) << order;
        EXPECT_EQ(env.frame.errors[0], qntest::report(order, qntest::tooFew(order), std::string("r=") + order + "();"));
    }
}
