// Tutorial steps through real touches: the dispatcher asks the lock layer,
// the guide layer, UI layers and touch layers in turn, and the guide orders
// run in run scripts over frames of script time.

#include "stage/GuideLayer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/GameLayer.h"
#include "stage/HandleEngineFunc.h"
#include "stage/LockScreenLayer.h"
#include "stage/StageTexts.h"
#include "stage/handleNodeUrl.h"
#include "support/OrderReport.h"
#include "support/ProbeLayer.h"
#include "support/StageEnv.h"

using qntest::ProbeLayer;

namespace {

// A listing line that declares the numbers and calls the order with them.
std::string call(const std::string& order, const std::vector<double>& args, const std::string& result = "r") {
    // The counter outlives the call, so pieces that a test glues into one listing don't declare a
    // name twice. If a rectangle takes k0 to k3, the circle after it takes k4 to k6.
    static int count = 0;
    std::string vars;
    // The result variable is only named here, not declared. The caller's listing must declare r,
    // or whatever name it passes, before this text.
    std::string line = "o " + order + " " + result;
    for (double a : args) {
        const std::string name = "k" + std::to_string(count++);
        // std::to_string writes six decimals, so 100.5 reaches the script as 100.500000 and
        // anything finer than a millionth is lost.
        vars += "v " + name + " n " + std::to_string(a) + "\n";
        line += " " + name;
    }
    // The declarations come first, since the order line refers to them by name.
    return vars + line + "\n";
}

// Holds a stage with a probe under the game layer. A touch that neither the lock nor the guide
// takes shows up in probe->began, which is how the tests tell a swallowed touch from one that
// reached the game.
class GuideTest : public testing::Test {
protected:
    void SetUp() override {
        // The stage must exist before the probe is added, because the result of GameLayer::find()
        // is used without a check.
        env.call("v r\no createStage r\n");
        probe = ProbeLayer::create(0);
        GameLayer::find()->addChild(probe);
    }

    MyGame& game() { return MyGame::getSingleton(); }
    std::shared_ptr<GuideLayer> guideLayer() { return GuideLayer::find(); }
    // Sends a whole touch, down and up at one point, straight to the dispatcher. No frame runs
    // here, so a waiting script goes on only in a later env.frames(). The finger id grows with
    // each tap and is the same for both halves.
    void tap(float x, float y) {
        engine::TouchDispatcher& touches = engine::Director::getInstance().getTouchDispatcher();
        touches.touchBegan(++finger, {x, y});
        touches.touchEnded(finger, {x, y});
    }
    // The run script: the setup orders, then a guide wait whose shape
    // number it traces.
    void runGuide(const std::string& setup, const std::string& dt = "") {
        // r and n are declared here, so setup may use both but must not declare them again.
        std::string listing = "v r\nv n\n" + setup;
        // An empty dt leaves the input out altogether. The text "0" is different, as it passes a
        // real zero.
        if (dt.empty()) {
            listing += "o guide n\n";
        } else {
            listing += "v dt n " + dt + "\no guide n dt\n";
        }
        // The trace stands behind the wait, so the log stays empty until the wait is over. The
        // tests read the end of the wait and its shape number from this one line.
        listing += "o trace r n\n";
        env.write("test/guide.qns", listing);
        env.log.clear();
        game().runScript("test/guide.qns", nullptr);
        // One frame of 100 ms starts the script, so the wait has already begun when this returns.
        // Timed tests must count from here.
        env.frames(1, 100);
    }

    // Declared before probe, so it is built first and destroyed last, after the fixture has let go
    // of the probe.
    qntest::StageEnv env;
    std::shared_ptr<ProbeLayer> probe;
    int finger = 0;
};

}  // namespace

TEST_F(GuideTest, TestTouchFindsTheFirstShapeHitEdgesIncluded) {
    struct Row {
        double x, y;
        int number;
    };
    // Runs one order and trace pair per row in a single listing, then compares the whole log. An
    // extra line, such as a failure report, therefore fails the test as well.
    auto trace = [&](const std::vector<Row>& rows) {
        std::string listing = "v r\nv n\n";
        for (const Row& row : rows) listing += call("guideTestTouch", {row.x, row.y}, "n") + "o trace r n\n";
        env.log.clear();
        env.call(listing);
        std::vector<std::string> expected;
        for (const Row& row : rows) expected.push_back(std::to_string(row.number));
        EXPECT_EQ(env.log, expected);
    };
    trace({{5, 5, 0}});  // no shapes: a hit, with number 0
    env.call("v r\n" + call("guideRect", {0, 0, 100, 50}));
    // The rectangle covers 0 to 100 by 0 to 50 with its borders, so (100, 50) and (0, 0) hit while
    // half a unit further out misses.
    trace({{100, 50, 1}, {100.5, 50, 0}, {0, 0, 1}, {50, -0.5, 0}});
    // A circle overlapping the rectangle's corner; distance exactly r counts.
    env.call("v r\n" + call("guideCircle", {100, 50, 10}));
    // (100, 50) lies in both shapes and gets the lower number. (106, 58) is 6 and 8 away from the
    // centre, and 36 + 64 = 100 = 10 * 10, just on the circle. With 58.1 the sum is 101.61, which
    // is outside.
    trace({{100, 50, 1}, {100.5, 50, 2}, {106, 58, 2}, {106, 58.1, 0}});
    env.call("v r\no guideReset r\n");
    // This point gave 2 before the reset. A 0 alone doesn't say whether the touch missed or there
    // were no shapes.
    trace({{100.5, 50, 0}});
    EXPECT_TRUE(guideLayer()->getShapes().empty());
}

TEST_F(GuideTest, WaitEndsOnATouchOnAShapeAndSwallowsEveryTouch) {
    runGuide(call("guideRect", {0, 0, 100, 50}));
    EXPECT_TRUE(game().isGuideActive());
    // Half a unit to the right of the rectangle, so the wait must go on through the next frames.
    tap(100.5, 50);
    env.frames(3);
    EXPECT_TRUE(env.log.empty());
    tap(100, 50);
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"1"}));
    EXPECT_FALSE(game().isGuideActive());
    // Both touches were taken, the hit as well as the miss.
    EXPECT_EQ(probe->began, 0);
    // Outside a wait the guide layer still tests, but claims nothing.
    tap(300, 300);
    EXPECT_EQ(probe->began, 1);
    // The rectangle is still registered after the wait, and (300, 300) lies outside it.
    EXPECT_FALSE(guideLayer()->isLastTouchHit());
}

TEST_F(GuideTest, TheShapeAddedFirstWinsAndShapesAreInGameLayerCoordinates) {
    // With the layer moved 40 to the right, a tap at x = 55 is tested against the shapes as x =
    // 15.
    GameLayer::find()->setPosition(40, 0);
    runGuide(call("guideCircle", {10, 10, 10}) + call("guideRect", {0, 0, 20, 20}));
    tap(40 + 15, 15);  // in both shapes
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"1"}));
    // No shapes are added this time. The circle and rectangle of the first wait are still there,
    // because the end of a wait doesn't clear them.
    runGuide("");
    EXPECT_TRUE(env.log.empty());
    // (19, 1) is 9 away from the circle's centre on both axes, and 81 + 81 = 162 is more than 100,
    // so only the second shape is hit.
    tap(40 + 19, 1);  // the rectangle's corner, outside the circle
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"2"}));
}

TEST_F(GuideTest, WaitWithoutShapesEndsOnTheNextTouchWithZero) {
    tap(10, 10);  // before the wait: the game's
    EXPECT_EQ(probe->began, 1);
    runGuide("");
    env.call("v r\nv n\no guideIsActive n\no trace r n\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{"1"}));
    env.frames(5);
    EXPECT_EQ(env.log.size(), 1u);
    tap(700, 500);
    env.frames(1);
    // The 0 comes from the waiting script and is added behind the 1 that guideIsActive gave.
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(probe->began, 1);
    env.log.clear();
    env.call("v r\nv n\no guideIsActive n\no trace r n\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{"0"}));
}

TEST_F(GuideTest, TimedWaitEndsAfterItsScriptTimeWithTheLastShapeNumber) {
    // A touch outside any wait leaves shape 2 as the last number.
    env.call("v r\n" + call("guideRect", {0, 0, 10, 10}) + call("guideRect", {20, 0, 10, 10}));
    // The second rectangle covers x from 20 to 30, so this touch leaves 2 behind without any
    // script waiting for it.
    tap(25, 5);
    EXPECT_EQ(guideLayer()->getTouchResult(), 2u);
    runGuide("", "2500");  // the wait began in this frame
    // 24 frames of 100 ms make 2400 ms since the wait began, still short of 2500.
    env.frames(24, 100);
    EXPECT_TRUE(env.log.empty());
    EXPECT_TRUE(game().isGuideActive());
    // Just past 2500 ms: script time carries fractions from earlier frames.
    env.frames(1, 101);
    EXPECT_EQ(env.log, (std::vector<std::string>{"2"}));
    EXPECT_FALSE(game().isGuideActive());

    // The reset also clears the remembered number, so this wait runs out with 0 instead of the 2
    // from before.
    runGuide("o guideReset r\n", "2500");
    env.frames(26, 100);
    EXPECT_EQ(env.log, (std::vector<std::string>{"0"}));
}

TEST_F(GuideTest, ZeroOrNegativeTimeWaitsForATouch) {
    for (const char* dt : {"0", "-5"}) {
        runGuide("", dt);
        // Ten seconds of script time pass, which would end a wait that took 0 or -5 as a time
        // limit.
        env.frames(10, 1000);
        EXPECT_TRUE(env.log.empty()) << dt;
        tap(1, 1);
        env.frames(1);
        EXPECT_EQ(env.log, (std::vector<std::string>{"0"})) << dt;
    }
}

TEST_F(GuideTest, LockedScreenKeepsTouchesFromTheGuideAndTheGame) {
    env.call("v r\nv one n 1\no lockScreen r one\n");
    runGuide("");
    // Without shapes, any touch the guide sees ends the wait. That the wait goes on shows the lock
    // took this one first.
    tap(10, 10);
    env.frames(3);
    EXPECT_TRUE(env.log.empty());
    EXPECT_FALSE(guideLayer()->isLastTouchHit());
    EXPECT_EQ(probe->began, 0);
    // Unlocking doesn't end the wait by itself. The next tap does, and the guide swallows it, so
    // the probe still counts 0.
    env.call("v r\nv zero n 0\no lockScreen r zero\n");
    tap(10, 10);
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"0"}));
    EXPECT_EQ(probe->began, 0);
}

TEST_F(GuideTest, BoundButtonGetsNoRequestDuringAWait) {
    auto ui = engine::UILayer::create();
    ui->setTag(1);
    GameLayer::find()->addChild(ui);
    engine::WidgetPtr button = engine::Widget::create();
    button->setTag(7);
    button->setContentSize({100, 100});
    button->setPosition(200, 200);
    button->setTouchEnabled(true);
    ui->addWidget(button);
    GameLayer::find()->addTouchCtrlEvent("##1/:7", button, "test/pressed.qns", "");
    env.write("test/pressed.qns", "v r\nv w s \"pressed\"\no trace r w\n");

    // The hole is over the button: the tap ends the wait, the button never hears of it.
    runGuide(call("guideRect", {200, 200, 100, 100}));
    tap(250, 250);
    // Checked before a frame runs, since frames could work off the queue and hide a request.
    EXPECT_EQ(game().requestQueueSize(), 0u);
    env.frames(2);
    EXPECT_EQ(env.log, (std::vector<std::string>{"1"}));
    // The same point after the wait brings the button's script twice, for the touch down and the
    // touch up. This proves the first tap was over the button too.
    tap(250, 250);
    env.frames(2);
    EXPECT_EQ(env.log, (std::vector<std::string>{"1", "pressed", "pressed"}));
}

TEST_F(GuideTest, WaitAbandonedByItsScriptEndsTheGuide) {
    // The run script starts a process that waits for a guide touch, and
    // kills it half a second later.
    env.write("test/guideProcess.qns", "v r\nv n\no guide n\n");
    env.write("test/killer.qns", R"(
        v r
        v url s "test/guideProcess.qns"
        v p
        v ms n 500
        o pCreate p url
        o delay r ms
        o pKill r p
    )");
    game().runScript("test/killer.qns", nullptr);
    // 10 frames of 20 ms are 200 ms, before the kill at 500 ms. The 30 frames below bring the
    // total to 800 ms, well past it.
    env.frames(10, 20);
    EXPECT_TRUE(game().isGuideActive());
    env.frames(30, 20);
    EXPECT_FALSE(game().isGuideActive());
    tap(10, 10);
    EXPECT_EQ(probe->began, 1);
}

TEST_F(GuideTest, WaitWhoseGuideLayerIsRemovedEndsTheGuideAndReports) {
    runGuide("");
    EXPECT_TRUE(game().isGuideActive());
    env.call("v r\nv url s \"#998\"\no nodeRemove r url\n");
    env.frames(1);
    EXPECT_FALSE(game().isGuideActive());
    const std::string noLayer = qn::texts::kNoGuideLayer.gbk;
    ASSERT_FALSE(env.log.empty());
    EXPECT_EQ(env.log.back(), qntest::report("guide", noLayer, "n=guide();", "test/guide.qns"));
}

TEST_F(GuideTest, OrdersWithoutTheirLayerFailAndSayWhatIsMissing) {
    const std::string noGuide = qn::texts::kNoGuideLayer.gbk;
    const std::string noLock = qn::texts::kNoLockLayer.gbk;
    env.call("v r\nv guide s \"#998\"\nv lock s \"#999\"\no nodeRemove r guide\no nodeRemove r lock\n");
    struct Row {
        std::string listing;
        std::string report;
    };
    const Row rows[] = {
        {"o guideReset r\n", qntest::report("guideReset", noGuide, "r=guideReset();")},
        {"v a n 1\no guideRect r a a a a\n", qntest::report("guideRect", noGuide, "r=guideRect(a,a,a,a);")},
        {"v a n 1\no guideCircle r a a a\n", qntest::report("guideCircle", noGuide, "r=guideCircle(a,a,a);")},
        {"v a n 1\no guideTestTouch r a a\n", qntest::report("guideTestTouch", noGuide, "r=guideTestTouch(a,a);")},
        {"v a n 1\no lockScreen r a\n", qntest::report("lockScreen", noLock, "r=lockScreen(a);")},
    };
    for (const Row& row : rows) {
        env.log.clear();
        env.call("v r\n" + row.listing);
        ASSERT_FALSE(env.log.empty()) << row.listing;
        EXPECT_EQ(env.log[0], row.report);
    }
    // Unlocking and asking need no layer.
    env.log.clear();
    env.call("v r\nv zero n 0\no lockScreen r zero\no guideIsActive r\no trace r r\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{"0"}));
}

TEST(GuideBeforeTheStage, OrdersFailWithTheStageText) {
    qntest::StageEnv env;
    const std::string noStage = qn::texts::kNoStage.gbk;
    for (const char* order : {"guideReset", "guide"}) {
        env.log.clear();
        env.call(std::string("v r\no ") + order + " r\n");
        ASSERT_FALSE(env.log.empty()) << order;
        EXPECT_EQ(env.log[0], qntest::report(order, noStage, std::string("r=") + order + "();"));
    }
    EXPECT_FALSE(MyGame::getSingleton().isGuideActive());
    // Locking before the stage is kept for the stage to come.
    env.log.clear();
    env.call("v r\nv a n 1\no lockScreen r a\no createStage r\n");
    EXPECT_TRUE(env.log.empty());
    EXPECT_TRUE(MyGame::getSingleton().isScreenLocked());
}
