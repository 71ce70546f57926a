/*
 * Calls the native entry points in the order a host would, from library load through first and
 * later surfaces to background and foreground, and judges them by what the life-cycle scripts
 * trace into env.log and by the renderer's recorded calls. The fixture writes its scripts before
 * rendererInit() launches the game and shuts the entry down afterwards, so that the next test
 * starts without an application. Two more tests use MyGame directly, for its end at program exit
 * and for the order of its script libraries.
 */
#include "app/ApplicationEntry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/GameApplication.h"
#include "app/MyGame.h"
#include "container/QNGlobal.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Director.h"
#include "engine/base/NotificationCenter.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/JniHelper.h"
#include "engine/render/Renderer.h"
#include "runtime/QNHandler.h"
#include "runtime/QNScript.h"
#include "support/AudioCheck.h"
#include "support/StageEnv.h"
#include "support/TempDir.h"

namespace {

// Source of a script that declares a result variable and a string holding the word, then traces
// the word, which ends up as one entry in env.log.
std::string tracer(const std::string& word) { return "v r\nv w s \"" + word + "\"\no trace r w\n"; }

class ApplicationEntryTest : public testing::Test {
protected:
    ApplicationEntryTest() {
        env.write("script/gameFrame/onInit.qns", tracer("init"));
        env.write("script/gameFrame/onBack.qns", tracer("back"));
        env.write("script/gameFrame/onFore.qns", tracer("fore"));
        // The notification center is shared by the whole process, so observers left by earlier
        // tests would otherwise still hear the events posted here.
        engine::NotificationCenter::getInstance().clear();
    }
    // Runs before the member env is destroyed, so the shutdown still has the stage environment
    // around it.
    ~ApplicationEntryTest() override { ApplicationEntry::shutdown(); }
    engine::Director& director() { return engine::Director::getInstance(); }

    qntest::StageEnv env;
};

}  // namespace

TEST(ApplicationEntryLoad, HandsOverTheVmAndAsksForJni14) {
    // Stand-ins only kept, never called: the real machine's tests are in tests/java.
    int vm = 0;
    JavaVM* first = reinterpret_cast<JavaVM*>(&vm);
    // 65540 is 0x10004: major version 1 in the upper 16 bits and minor version 4 in the lower, the
    // JNI form of 1.4.
    EXPECT_EQ(ApplicationEntry::onLoad(first), 65540);
    EXPECT_EQ(ApplicationEntry::getJavaVm(), first);
    EXPECT_EQ(engine::JniHelper::getJavaVM(), first);
    int other = 0;
    JavaVM* second = reinterpret_cast<JavaVM*>(&other);
    // The exported function must do the same as onLoad(), and a later load replaces the machine
    // kept before.
    EXPECT_EQ(JNI_OnLoad(second, nullptr), 65540);
    EXPECT_EQ(engine::JniHelper::getJavaVM(), second);
    // Both stored addresses point at locals of this test, so null is put back before they go out
    // of scope.
    ApplicationEntry::onLoad(nullptr);
}

TEST_F(ApplicationEntryTest, FirstSurfaceSetsTheFrameSizeAndLaunches) {
    EXPECT_EQ(ApplicationEntry::getApplication(), nullptr);
    ApplicationEntry::rendererInit(800, 480);
    ASSERT_NE(director().getOpenGLView(), nullptr);
    EXPECT_EQ(director().getOpenGLView()->getFrameSize().width, 800);
    EXPECT_EQ(director().getOpenGLView()->getFrameSize().height, 480);
    ASSERT_NE(ApplicationEntry::getApplication(), nullptr);
    EXPECT_TRUE(ApplicationEntry::getApplication()->isLaunched());
    EXPECT_EQ(env.log, (std::vector<std::string>{"init"}));
    // Reloading GL state belongs to later surfaces; the first one records no renderer calls.
    EXPECT_TRUE(director().getRenderer().getCalls().empty());
}

TEST_F(ApplicationEntryTest, LaterSurfacesRebuildTheGlStateAndPostTheForegroundEvent) {
    ApplicationEntry::rendererInit(800, 480);
    int heard = 0;
    // The observer captures a local by reference, so it has to be removed before the test returns;
    // this serves as the key for that.
    engine::NotificationCenter::getInstance().addObserver(this, "event_come_to_foreground",
                                                          [&](const std::string&) { ++heard; });
    ApplicationEntry::rendererInit(1024, 768);
    engine::NotificationCenter::getInstance().removeAllObservers(this);
    EXPECT_EQ(heard, 1);
    // The whole list is compared, so a missing, extra or reordered call fails.
    EXPECT_EQ(director().getRenderer().getCalls(),
              (std::vector<std::string>{"invalidateStateCache", "reloadDefaultShaders", "initDrawingPrimitives",
                                        "reloadAllTextures", "setGLDefaultValues"}));
    // No second launch, and the frame keeps its size.
    EXPECT_EQ(env.log, (std::vector<std::string>{"init"}));
    EXPECT_EQ(director().getOpenGLView()->getFrameSize().width, 800);
}

TEST_F(ApplicationEntryTest, BackgroundAndForegroundRunTheirScripts) {
    ApplicationEntry::rendererInit(800, 480);
    GameApplication* app = ApplicationEntry::getApplication();
    app->applicationDidEnterBackground();
    app->applicationWillEnterForeground();
    EXPECT_EQ(env.log, (std::vector<std::string>{"init", "back", "fore"}));
}

TEST_F(ApplicationEntryTest, MissingLifeCycleScriptIsReportedAndTheProgramGoesOn) {
    // The file exists but its content is no script, so entering the background produces a report
    // instead of the word "back".
    env.temp.writeFile("script/gameFrame/onBack.qns.xml", "not mid code");
    ApplicationEntry::rendererInit(800, 480);
    ApplicationEntry::getApplication()->applicationDidEnterBackground();
    // "init" and one report make two entries. This is an ASSERT because the next check indexes the
    // second.
    ASSERT_EQ(env.log.size(), 2u);
    EXPECT_NE(env.log[1].find("script/gameFrame/onBack.qns"), std::string::npos) << env.log[1];
    ApplicationEntry::getApplication()->applicationWillEnterForeground();
    EXPECT_EQ(env.log.back(), "fore");
}

// In a fresh copy of this program: the singleton made first, the stores
// after it, then the program ends without the host's orderly shutdown.
TEST(MyGameExit, TheStoresItUsesOutliveItAtProgramExit) {
    // The threadsafe style starts the test program again for the child, so no singleton built by
    // an earlier test is inherited and the construction order below is the real one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Objects of static lifetime are destroyed in reverse order of construction, so the order of
    // first use inside the block is the point of the test and must not be rearranged. std::exit()
    // runs those destructors, and a crash in them would spoil the expected code 0; code 3 means
    // that the sounds did not start. std::exit() does not destroy locals, which is why the
    // temporary directory sits in an inner block that closes before it.
    EXPECT_EXIT(
        {
            MyGame::getSingleton();
            {
                qntest::TempDir dir;
                dir.writeFile("a.json", R"({"type":"animation","version":1,"armatures":[{"name":"hero","movements":[{"name":"m","frames":60}]}]})");
                engine::FileUtils::getInstance().setSearchPaths({dir.path()});
                engine::ArmatureDataManager::getInstance().addArmatureFile("a.json");
                dir.writeFile("beep.mp3", qntest::mp3Fixture("beep"));
                engine::AudioEngine& audio = engine::AudioEngine::getInstance();
                audio.playMusic("beep.mp3", true);
                if (audio.playEffect("beep.mp3", true) == 0 || !audio.isMusicPlaying()) std::exit(3);
            }
            qn::QNGlobal::getSingleton().getValues().set(1u, 2.0);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MyGameLibraries, ApplicationLibrariesFollowTheCoreOnesInTheirOrder) {
    std::vector<std::string> names;
    {
        // The inner block ends the script before destroySingleton() removes the game it points to;
        // the names are copied out first.
        qn::QNScript script(&MyGame::getSingleton());
        for (const auto& library : script.getHandlerList()) names.push_back(library->getName());
    }
    MyGame::destroySingleton();
    // Position of a name in the list, or names.size() if it is absent.
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    const std::vector<std::string> application = {"HandleEngineFunc", "HandleNodeFunc", "HandleWebFunc",
                                                  "HandleShapeFunc",  "HandleJavaFunc", "HandleSoundFunc"};
    // Those built so far, each once, after every core library, in this order.
    std::vector<std::string> present;
    for (const std::string& name : names)
        if (std::find(application.begin(), application.end(), name) != application.end()) present.push_back(name);
    std::vector<std::string> expected;
    for (const std::string& name : application)
        if (std::count(names.begin(), names.end(), name)) expected.push_back(name);
    // present keeps the script's order and any repeats, while expected has the fixed order with
    // each name once, so equality rules out both a wrong order and a duplicate. A library not
    // built yet is absent from both.
    EXPECT_EQ(present, expected);
    ASSERT_FALSE(present.empty());
    // The application libraries must fill the tail of the list: with 20 names, 6 of them the
    // application's, the first stands at position 14.
    EXPECT_EQ(static_cast<std::size_t>(at(present.front())), names.size() - present.size());
    EXPECT_LT(at("QNHandleCommon"), at("HandleEngineFunc"));
}
