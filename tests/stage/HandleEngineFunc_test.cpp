/*
 * Runs the engine, screen and settings orders from short script listings and checks what they
 * change in the director, the GL view, the game object and the settings file. A listing declares
 * variables with v lines, calls orders with o lines and traces results into env.log, which the
 * tests compare as exact text. The log gathers lines across listings, so a test that runs several
 * clears it before the one it wants to judge. Tests that depend on the frame size install their
 * own view before calling the order.
 */
#include "stage/HandleEngineFunc.h"

#include <unistd.h>

#include <cmath>
#include <functional>

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/StoredSettings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/StageEnv.h"

namespace {

// The accessors fetch the director and its view at each use, so after a test installs another
// view, view() refers to the new one.
class HandleEngineFuncTest : public testing::Test {
protected:
    engine::Director& director() { return engine::Director::getInstance(); }
    engine::GLView& view() { return *director().getOpenGLView(); }

    qntest::StageEnv env;
};

}  // namespace

// The whole list is compared, so adding, removing or moving an order means changing this list too.
TEST(HandleEngineFuncTable, OrdersInRegistrationOrder) {
    const std::vector<std::string> expected = {
        "quitGame", "getFrameSize", "initGame", "showFPS", "createStage", "activeGame", "lockScreen",
        "setKeyCallback", "guideReset", "guideRect", "guideCircle", "guideTestTouch", "guide", "guideIsActive",
        "localSet", "localGet", "localDir"};
    HandleEngineFunc library;
    EXPECT_EQ(qntest::orderNames(library), expected);
    qntest::expectReadable(library);
}

TEST_F(HandleEngineFuncTest, InitGameSetsDesignSizeIntervalAndPolicy) {
    struct Row {
        int winType;
        engine::ResolutionPolicy policy;
    };
    // Types 0 to 4 each have a policy. 5, the first number past them, and 7 show that larger ones
    // give Unknown, and the empty log at the end shows that this is not reported as an error.
    const Row rows[] = {
        {0, engine::ResolutionPolicy::ExactFit},    {1, engine::ResolutionPolicy::NoBorder},
        {2, engine::ResolutionPolicy::ShowAll},     {3, engine::ResolutionPolicy::FixedHeight},
        {4, engine::ResolutionPolicy::FixedWidth},  {5, engine::ResolutionPolicy::Unknown},
        {7, engine::ResolutionPolicy::Unknown},
    };
    for (const Row& row : rows) {
        env.call("v r\nv w n 960\nv h n 640\nv t n " + std::to_string(row.winType) +
                 "\nv fps n 30\no initGame r w h t fps\n");
        EXPECT_EQ(view().getResolutionPolicy(), row.policy) << row.winType;
    }
    EXPECT_EQ(MyGame::getSingleton().getDesignWidth(), 960);
    EXPECT_EQ(MyGame::getSingleton().getDesignHeight(), 640);
    // The fps input becomes the time between frames, so 30 gives 1/30 of a second.
    EXPECT_DOUBLE_EQ(director().getAnimationInterval(), 1.0 / 30);
    EXPECT_TRUE(env.log.empty());
}

// 960.7 must become 960, where rounding would give 961. The frame is 2 times the design width but
// 1.6875 times its height, so equal scales show that one factor serves both axes.
TEST_F(HandleEngineFuncTest, InitGameTruncatesSizesAndShowAllKeepsTheAspect) {
    auto glView = engine::GLView::create();
    glView->setFrameSize(1920, 1080);
    director().setOpenGLView(glView);
    env.call("v r\nv w n 960.7\nv h n 640.2\nv t n 2\nv fps n 60\no initGame r w h t fps\n");
    EXPECT_EQ(MyGame::getSingleton().getDesignWidth(), 960);
    EXPECT_EQ(MyGame::getSingleton().getDesignHeight(), 640);
    // initGame must keep the view that is already installed instead of replacing it.
    EXPECT_EQ(director().getOpenGLView(), glView.get());
    EXPECT_EQ(view().getDesignResolutionSize().width, 960);
    EXPECT_FLOAT_EQ(view().getScaleX(), view().getScaleY());
}

TEST_F(HandleEngineFuncTest, GetFrameSizeWritesThePhysicalSize) {
    auto glView = engine::GLView::create();
    glView->setFrameSize(1280, 720);
    director().setOpenGLView(glView);
    // The outputs start differently on purpose, w without a value and h as a text; both must end
    // up holding the numbers.
    env.call("v r\nv w\nv h s \"\"\no getFrameSize r w h\no trace r w\no trace r h\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{"1280", "720"}));
}

TEST_F(HandleEngineFuncTest, SwitchesReachTheDirectorAndMyGame) {
    env.call("v r\nv one n 1\no showFPS r one\no lockScreen r one\n");
    EXPECT_TRUE(director().isDisplayStats());
    EXPECT_TRUE(MyGame::getSingleton().isScreenLocked());
    env.call("v r\nv zero n 0\no showFPS r zero\no activeGame r zero\no lockScreen r zero\n");
    EXPECT_FALSE(director().isDisplayStats());
    EXPECT_FALSE(director().isAnimating());
    EXPECT_FALSE(MyGame::getSingleton().isScreenLocked());
    // 2 switches animation on again after the 0 above, so the input need not be exactly 1. No
    // earlier listing here traces anything, so the log holds just this result.
    env.call("v r\nv two n 2\no activeGame r two\no trace r r\n");
    EXPECT_TRUE(director().isAnimating());
    EXPECT_EQ(env.log, (std::vector<std::string>{"1"}));
}

TEST_F(HandleEngineFuncTest, QuitGameEndsTheMainLoop) {
    // The stage is created first so that there is a scene for quitting to take away.
    env.call("v r\no createStage r\no quitGame r\n");
    EXPECT_TRUE(MyGame::getSingleton().isQuitRequested());
    EXPECT_FALSE(director().mainLoop(0.016f));
    EXPECT_EQ(director().getRunningScene(), nullptr);
}

TEST_F(HandleEngineFuncTest, StoredSettingsRoundTripAndPersist) {
    // A GBK value with the store's own separator in it.
    const std::string value = "\xd5\xc5\xc8\xfd=1";
    // The key "none" is never stored, so reading it must give an empty text and no report. The
    // stored value contains "=", so splitting a line at its last "=" would cut it.
    env.call("v r\nv k s \"name\"\nv v s \"" + value + R"("
        v missing s "none"
        v got
        v absent
        o localSet r k v
        o localGet got k
        o trace r got
        o localGet absent missing
        o trace r absent
    )");
    EXPECT_EQ(env.log, (std::vector<std::string>{value, ""}));
    // A fresh store on the same directory reads the value back.
    engine::StoredSettings fresh(engine::FileUtils::getInstance().getWritablePath() +
                                 engine::StoredSettings::kFileName);
    // A separate store object has to read the file, which proves that the value reached the disk
    // and not just the memory of the store in use.
    EXPECT_EQ(fresh.get("name"), value);
}

// Each row first stores "old" successfully, then blocks the temporary file and tries to store
// "new". The failure must leave "old" both for localGet and in the file.
TEST_F(HandleEngineFuncTest, ALocalSetThatCannotBeStoredAnswersZeroAndKeepsTheStoredValue) {
    const std::string dir = engine::FileUtils::getInstance().getWritablePath();
    const std::string file = dir + engine::StoredSettings::kFileName;
    const std::string temp = file + ".tmp";
    // Writes that fail even for root: the new file lands on a full device,
    // or where a directory stands.
    struct Row {
        // ASSERT macros return from the function they stand in, so they need a void one, and a
        // failure ends the lambda but not the test.
        std::function<void()> block;
        std::string why;
    };
    // Opening the link for writing leads to /dev/full, where writes fail for lack of space. A
    // directory cannot be opened for writing at all. The two rows thus fail at different steps and
    // give different system messages.
    const Row rows[] = {
        {[&] { ASSERT_EQ(symlink("/dev/full", temp.c_str()), 0); }, "No space left on device"},
        {[&] { ASSERT_TRUE(boost::filesystem::create_directory(temp)); }, "Is a directory"},
    };
    for (const Row& row : rows) {
        env.log.clear();
        env.call("v r\nv k s \"name\"\nv v s \"old\"\no localSet r k v\no trace r r\n");
        ASSERT_EQ(env.log, (std::vector<std::string>{"1"}));
        row.block();
        env.log.clear();
        env.call(R"(v r
            v k s "name"
            v v s "new"
            v got
            o localSet r k v
            o trace r r
            o localGet got k
            o trace r got
        )");
        const std::string text = "\xb1\xbe\xb5\xd8\xc9\xe8\xd6\xc3\xce\xb4\xb1\xa3\xb4\xe6: " + row.why;
        // The order matters: the report is written while localSet runs, then come its traced
        // answer 0 and the value read back.
        EXPECT_EQ(env.log, (std::vector<std::string>{qntest::report("localSet", text, "r=localSet(k,v);"), "0", "old"}));
        EXPECT_EQ(engine::StoredSettings(file).get("name"), "old");
        // Removing the link leaves /dev/full itself alone. The name must be free again, or the
        // next row could neither store "old" nor set up its own block.
        boost::filesystem::remove(temp);
    }
}

TEST_F(HandleEngineFuncTest, LocalDirIsTheWritableDirectory) {
    env.call("v r\nv d\no localDir d\no trace r d\n");
    EXPECT_EQ(env.log, (std::vector<std::string>{engine::FileUtils::getInstance().getWritablePath()}));
}

TEST_F(HandleEngineFuncTest, TooFewArgumentsFailTheOrder) {
    struct Row {
        std::string order;
        std::string inputs;
        std::string call;
    };
    // One variable a serves for all inputs, because just their number matters: initGame gets three
    // of its four, and localGet gets none.
    const Row rows[] = {
        {"getFrameSize", "a", "r=getFrameSize(a);"},
        {"initGame", "a a a", "r=initGame(a,a,a);"},
        {"showFPS", "", "r=showFPS();"},
        {"activeGame", "", "r=activeGame();"},
        {"lockScreen", "", "r=lockScreen();"},
        {"setKeyCallback", "a", "r=setKeyCallback(a);"},
        {"guideRect", "a a a", "r=guideRect(a,a,a);"},
        {"guideCircle", "a a", "r=guideCircle(a,a);"},
        {"guideTestTouch", "a", "r=guideTestTouch(a);"},
        {"localSet", "a", "r=localSet(a);"},
        {"localGet", "", "r=localGet();"},
    };
    for (const Row& row : rows) {
        env.log.clear();
        env.call("v r\nv a n 1\no " + row.order + " r " + row.inputs + "\n");
        ASSERT_FALSE(env.log.empty()) << row.order;
        // No stage is created here, yet the guide orders report too few arguments and not a
        // missing stage, so the count has to be checked first.
        EXPECT_EQ(env.log[0], qntest::report(row.order, qntest::tooFew(row.order), row.call));
    }
}
