/*
 * Checks how a view maps frame pixels to design points, how the director runs, stacks and ends
 * scenes, and how a scroll view moves its inner container. Time passes through calls to mainLoop,
 * each given its own delta, so the position after a number of frames can be worked out beforehand.
 * The director is one shared instance, which the fixtures reset around each test; the GLView tests
 * build their own views and leave it alone.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ScrollView.h"

using namespace engine;

namespace {

// Resetting on both sides keeps scenes, schedules and an ended loop from leaking into the next
// test, since all of them hang on the shared director.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance().reset(); }
    void TearDown() override { Director::getInstance().reset(); }
};

TEST(GLView, DesignResolutionUnderEachPolicy) {
    struct Case {
        const char* what;
        ResolutionPolicy policy;
        Size frame;
        Size design;  // as requested
        Size winSize, visible;
        Vec2 visibleOrigin;
        float scaleX, scaleY;
        Rect viewport;
    };
    // The two axis scales are frame over design: 1920 / 960 = 2 and 1080 / 640 = 1.6875. No border
    // takes the larger, so 1080 / 2 = 540 of 640 points are visible, starting at (640 - 540) / 2 =
    // 50. Show all takes the smaller, so the picture is 960 * 1.6875 = 1620 wide with (1920 -
    // 1620) / 2 = 150 pixels at each side. Fixed height needs 1920 / 1.6875 = 1137.8 points,
    // rounded up to 1138, which makes the viewport 0.375 pixels too wide, split over both sides.
    const std::vector<Case> cases = {
        {"exact fit stretches", ResolutionPolicy::ExactFit, {1920, 1080}, {960, 640},
         {960, 640}, {960, 640}, {0, 0}, 2, 1.6875f, {0, 0, 1920, 1080}},
        {"no border fills and crops", ResolutionPolicy::NoBorder, {1920, 1080}, {960, 640},
         {960, 640}, {960, 540}, {0, 50}, 2, 2, {0, -100, 1920, 1280}},
        {"show all keeps borders", ResolutionPolicy::ShowAll, {1920, 1080}, {960, 640},
         {960, 640}, {960, 640}, {0, 0}, 1.6875f, 1.6875f, {150, 0, 1620, 1080}},
        {"fixed height widens the design", ResolutionPolicy::FixedHeight, {1920, 1080}, {960, 640},
         {1138, 640}, {1138, 640}, {0, 0}, 1.6875f, 1.6875f, {-0.1875f, 0, 1920.375f, 1080}},
        {"fixed width heightens the design", ResolutionPolicy::FixedWidth, {1024, 768}, {960, 640},
         {960, 720}, {960, 720}, {0, 0}, 1.0666667f, 1.0666667f, {0, 0, 1024, 768}},
        {"unknown policy stretches like exact fit", ResolutionPolicy::Unknown, {480, 320}, {960, 640},
         {960, 640}, {960, 640}, {0, 0}, 0.5f, 0.5f, {0, 0, 480, 320}},
    };
    for (const Case& c : cases) {
        auto view = GLView::create();
        view->setFrameSize(c.frame.width, c.frame.height);
        view->setDesignResolutionSize(c.design.width, c.design.height, c.policy);
        EXPECT_EQ(view->getResolutionPolicy(), c.policy) << c.what;
        // The design size is compared exactly because it is a whole number of points after
        // rounding; the derived values below get a tolerance for float division.
        EXPECT_EQ(view->getDesignResolutionSize(), c.winSize) << c.what;
        EXPECT_NEAR(view->getVisibleSize().width, c.visible.width, 1e-3) << c.what;
        EXPECT_NEAR(view->getVisibleSize().height, c.visible.height, 1e-3) << c.what;
        EXPECT_NEAR(view->getVisibleOrigin().x, c.visibleOrigin.x, 1e-3) << c.what;
        EXPECT_NEAR(view->getVisibleOrigin().y, c.visibleOrigin.y, 1e-3) << c.what;
        EXPECT_NEAR(view->getScaleX(), c.scaleX, 1e-4) << c.what;
        EXPECT_NEAR(view->getScaleY(), c.scaleY, 1e-4) << c.what;
        EXPECT_NEAR(view->getViewport().minX(), c.viewport.minX(), 1e-2) << c.what;
        EXPECT_NEAR(view->getViewport().minY(), c.viewport.minY(), 1e-2) << c.what;
        EXPECT_NEAR(view->getViewport().size.width, c.viewport.size.width, 1e-2) << c.what;
        EXPECT_NEAR(view->getViewport().size.height, c.viewport.size.height, 1e-2) << c.what;
    }
}

TEST(GLView, WithoutADesignTheFrameIsTheDesignAndPixelsMapBack) {
    auto view = GLView::create();
    view->setFrameSize(800, 600);
    EXPECT_FALSE(view->hasDesignResolution());
    EXPECT_EQ(view->getDesignResolutionSize(), Size(800, 600));
    view->setDesignResolutionSize(400, 300, ResolutionPolicy::ShowAll);
    // Pixels have the origin top left; design points bottom left.
    Vec2 p = view->frameToDesign(Vec2(0, 600));
    EXPECT_NEAR(p.x, 0, 1e-4);
    EXPECT_NEAR(p.y, 0, 1e-4);
    // The scale is 800 / 400 = 2, so the top right pixel lands on the design's top right corner,
    // (400, 300).
    p = view->frameToDesign(Vec2(800, 0));
    EXPECT_NEAR(p.x, 400, 1e-4);
    EXPECT_NEAR(p.y, 300, 1e-4);
    // One zero side is enough to drop the design set above, and the view falls back to the frame
    // size.
    view->setDesignResolutionSize(0, 300, ResolutionPolicy::ShowAll);
    EXPECT_FALSE(view->hasDesignResolution()) << "an empty design is no design";
    EXPECT_EQ(view->getDesignResolutionSize(), Size(800, 600));
}

TEST_F(DirectorTest, ScenesRunPushAndPop) {
    Director& d = Director::getInstance();
    auto first = Scene::create();
    auto second = Scene::create();
    d.runWithScene(first);
    EXPECT_EQ(d.getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
    // Pushing keeps the first scene on the stack but stops it; popping removes the second and
    // starts the first again.
    d.pushScene(second);
    EXPECT_EQ(d.getRunningScene(), second);
    EXPECT_EQ(d.getSceneCount(), 2u);
    EXPECT_FALSE(first->isRunning()) << "beneath, not running";
    EXPECT_TRUE(second->isRunning());
    d.popScene();
    EXPECT_EQ(d.getRunningScene(), first);
    EXPECT_TRUE(first->isRunning());
    EXPECT_FALSE(second->isRunning());
}

TEST_F(DirectorTest, StoppedAnimationRunsNothingAndTheEndTakesTheScenesDown) {
    Director& d = Director::getInstance();
    auto scene = Scene::create();
    d.runWithScene(scene);
    int ticks = 0;
    // An interval of 0 means once per frame, so ticks counts the frames that really ran.
    scene->schedule([&](float) { ++ticks; }, 0, "tick");
    d.setAnimationInterval(1.0 / 30);
    EXPECT_DOUBLE_EQ(d.getAnimationInterval(), 1.0 / 30);
    EXPECT_TRUE(d.mainLoop(0.1f));
    d.stopAnimation();
    EXPECT_FALSE(d.isAnimating());
    // While stopped, mainLoop still returns true, because the program goes on, but it neither runs
    // the timers nor counts a frame. After three calls there is therefore one tick and one frame.
    EXPECT_TRUE(d.mainLoop(0.1f));
    EXPECT_TRUE(d.mainLoop(0.1f));
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(d.getTotalFrames(), 1u);
    d.startAnimation();
    d.mainLoop(0.1f);
    EXPECT_EQ(ticks, 2);
    d.setDisplayStats(true);
    EXPECT_TRUE(d.isDisplayStats());

    // The callback ends the director from inside a frame. That same mainLoop call must notice it,
    // take the scene down and return false; later calls return false too.
    scene->schedule([&](float) { d.end(); }, 0, "quit");
    EXPECT_FALSE(d.mainLoop(0.1f)) << "the frame that ends the loop is its last";
    EXPECT_TRUE(d.isEnded());
    EXPECT_EQ(d.getRunningScene(), nullptr);
    EXPECT_FALSE(scene->isRunning());
    EXPECT_FALSE(d.mainLoop(0.1f));
}

// The inner container's y for a vertical scroll view 100 high over 500:
// percent 0 shows the top (y = -400), 100 the bottom (y = 0).
class ScrollViewTest : public DirectorTest {
protected:
    // The base reset has to come first, as it would otherwise take down the scene set running
    // here. The scene runs before the view is added, so the view enters a live stage and its
    // scrolls advance with the frames.
    void SetUp() override {
        DirectorTest::SetUp();
        scene = Scene::create();
        Director::getInstance().runWithScene(scene);
        view = ScrollView::create();
        view->setContentSize(Size(100, 100));
        view->setInnerContainerSize(Size(100, 500));
        scene->addChild(view);
    }
    float innerY() const { return view->getInnerContainer()->getPosition().y; }
    // Advances the clock by n * dt seconds in n separate steps, as a scroll is updated once per
    // frame.
    static void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) Director::getInstance().mainLoop(dt);
    }

    std::shared_ptr<Scene> scene;
    // Shared with the fixture so that the view outlives its removal from the scene in the tests
    // that add it back.
    std::shared_ptr<ScrollView> view;
};

TEST_F(ScrollViewTest, JumpsAreClampedAndImmediate) {
    EXPECT_FLOAT_EQ(innerY(), -400);
    // The inner container travels 500 - 100 = 400 points, so y = -400 + 4 * percent: 50 gives
    // -200. Percents outside 0 to 100 are clamped, so 250 lands on 0 and -30 on -400. No frame
    // runs in between, which shows that a jump needs none.
    view->jumpToPercentVertical(100);
    EXPECT_FLOAT_EQ(innerY(), 0);
    view->jumpToPercentVertical(50);
    EXPECT_FLOAT_EQ(innerY(), -200);
    view->jumpToPercentVertical(250);
    EXPECT_FLOAT_EQ(innerY(), 0);
    view->jumpToPercentVertical(-30);
    EXPECT_FLOAT_EQ(innerY(), -400);
}

// Both scrolls cover 400 points in ten frames of 0.1 s. The attenuated one must be past -150 after
// five frames, where the linear one is at -200, and have less than 10 points left for its last
// frame, where a linear step would be 40.
TEST_F(ScrollViewTest, TimedScrollsArriveOnTimeAndSlowDownWhenAttenuated) {
    view->scrollToPercentVertical(100, 1.0f, false);
    frames(5, 0.1f);
    EXPECT_NEAR(innerY(), -200, 1e-2) << "linear: halfway at half time";
    EXPECT_TRUE(view->isAutoScrolling());
    frames(5, 0.1f);
    EXPECT_NEAR(innerY(), 0, 1e-3);
    EXPECT_FALSE(view->isAutoScrolling());

    // Starts the second run from the top again; without the jump it would begin at its own target.
    view->jumpToPercentVertical(0);
    view->scrollToPercentVertical(100, 1.0f, true);
    frames(5, 0.1f);
    const float slowedAtHalf = innerY();
    EXPECT_GT(slowedAtHalf, -200 + 50) << "attenuated: most of the way at half time";
    frames(4, 0.1f);
    const float step9 = innerY();
    frames(1, 0.1f);
    EXPECT_LT(std::fabs(innerY() - step9), 10) << "the last step is short";
    EXPECT_NEAR(innerY(), 0, 1e-3);
    EXPECT_FALSE(view->isAutoScrolling());
}

// A time of 0 still needs a frame to take effect, and a single one of 0.02 s must be enough to
// arrive. On the horizontal view, 100 percent shows the right end, so x goes to 100 - 300 = -200.
TEST_F(ScrollViewTest, ANonPositiveTimeTakesTheShortestScrollAndAHorizontalOneMovesX) {
    view->scrollToPercentVertical(100, 0, false);
    frames(1, 0.02f);
    EXPECT_NEAR(innerY(), 0, 1e-3);
    auto wide = ScrollView::create();
    wide->setDirection(ScrollView::Direction::Horizontal);
    wide->setContentSize(Size(100, 100));
    wide->setInnerContainerSize(Size(300, 100));
    scene->addChild(wide);
    wide->scrollToPercentHorizontal(100, 0.5f, false);
    frames(5, 0.1f);
    EXPECT_NEAR(wide->getInnerContainer()->getPosition().x, -200, 1e-3);
}

// Leaving the stage must not cost the view its ability to be updated: three frames of 0.1 s cover
// the 0.2 s scroll once it is back.
TEST_F(ScrollViewTest, AViewRemovedAndAddedAgainStillScrolls) {
    scene->removeChild(view.get(), true);
    scene->addChild(view);
    view->scrollToPercentVertical(100, 0.2f, false);
    frames(3, 0.1f);
    EXPECT_NEAR(innerY(), 0, 1e-3);
}

TEST_F(ScrollViewTest, ATimedScrollOfAViewOffTheStageWaitsForIt) {
    scene->removeChild(view.get(), false);
    view->scrollToPercentVertical(100, 0.2f, false);
    // These frames last 0.5 s, longer than the whole scroll, yet y stays at -400. The scroll's
    // time starts to count when the view is on the stage, so it then plays in full instead of
    // jumping to its end.
    frames(5, 0.1f);
    EXPECT_FLOAT_EQ(innerY(), -400);
    scene->addChild(view);
    frames(3, 0.1f);
    EXPECT_NEAR(innerY(), 0, 1e-3);
}

}  // namespace
