/*
 * Checks skeletal animation from the loaded JSON file through to bone poses, draw order, the scene
 * dump and the error log. The fixture writes a sample animation and its sprite list into a
 * temporary directory that becomes the sole search path. The usual path through a test is to load
 * the file into the data manager, create an armature by name, hang it under the running scene,
 * play a movement, step the director by hand and read the state back. The director, data manager,
 * search paths and log sink are shared by the whole process, so the fixture resets them around
 * each test.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/SceneDump.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Two bones: the arm hangs on the body. "wave" lasts 11 frames at 10 fps
// (1.1 s); between its keys at frames 0 and 10 the body moves right, the arm
// turns a quarter, fades and at frame 10 shows its second display.
const char* kHero = R"({"type": "animation", "version": 1,
  "spriteSheets": [{"plist": "hero.plist"}],
  "armatures": [{"name": "hero",
    "bones": [
      {"name": "body", "position": [100, 50], "zOrder": 2, "displays": [{"image": "body.png"}]},
      {"name": "arm", "parent": "body", "position": [10, 0], "displays": [{"frame": "arm"}, {"image": "fist.png"}]}],
    "movements": [
      {"name": "wave", "frames": 11, "fps": 10, "bones": {
        "body": [{"frame": 0}, {"frame": 10, "position": [200, 50]}],
        "arm": [{"frame": 0, "rotation": 0}, {"frame": 10, "rotation": 90, "opacity": 55, "scale": [2, 1], "display": 1}]}},
      {"name": "rest", "frames": 2, "fps": 10, "bones": {"arm": [{"frame": 1, "rotation": -30}]}}]}]})";

// Declares a single frame, named arm to match the first display of the hero's arm. Its rectangle
// is 16 by 8 but its source size is 20 by 10, so a size check can tell which of the two a sprite
// takes. The texture is named without a directory.
const char* kHeroSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>arm</key><dict>
      <key>frame</key><string>{{2,4},{16,8}}</string>
      <key>offset</key><string>{1,-1}</string>
      <key>rotated</key><true/>
      <key>sourceSize</key><string>{20,10}</string>
    </dict>
  </dict>
  <key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>hero.png</string></dict>
</dict></plist>)";

// Each test starts with an empty running scene, no loaded animations, and the two hero files on
// disk but not yet loaded. Tests that need them loaded call hero().
class ArmatureTest : public ::testing::Test {
protected:
    // The old search paths must be read before they are replaced, since TearDown can put back only
    // what was kept here.
    void SetUp() override {
        Director::getInstance().reset();
        ArmatureDataManager::getInstance().clear();
        saved = FileUtils::getInstance().getSearchPaths();
        FileUtils::getInstance().setSearchPaths({dir.path()});
        // The line is copied into a string because a string_view does not own its text. The lambda
        // captures this, so the sink has to be removed before the fixture is destroyed.
        Log::setSink([this](std::string_view l) { log.emplace_back(l); });
        scene = Scene::create();
        Director::getInstance().runWithScene(scene);
        dir.writeFile("ani/hero.json", kHero);
        dir.writeFile("ani/hero.plist", kHeroSheet);
    }
    // Runs after a failed assertion as well, so one failing test does not leave its paths or sink
    // to the next. The empty function replaces the sink that points into this fixture.
    void TearDown() override {
        Director::getInstance().reset();
        ArmatureDataManager::getInstance().clear();
        FileUtils::getInstance().setSearchPaths(saved);
        Log::setSink({});
    }
    // A step of 0.05 s is half a frame at the sample's 10 fps, so two steps advance the animation
    // by one frame: 10 steps reach frame 5, and 22 steps make the 1.1 s that wave lasts.
    static void frames(int n, float dt = 0.05f) {
        for (int i = 0; i < n; ++i) Director::getInstance().mainLoop(dt);
    }
    // The file has to be loaded before create(), which otherwise gives an armature without data.
    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value.
    std::shared_ptr<Armature> hero() {
        EXPECT_TRUE(ArmatureDataManager::getInstance().addArmatureFile("ani/hero.json"));
        auto armature = Armature::create("hero");
        scene->addChild(armature);
        return armature;
    }
    // The tolerance absorbs float rounding from summed time steps and trigonometry.
    static void expectNear(const Vec2& p, float x, float y) {
        EXPECT_NEAR(p.x, x, 1e-3);
        EXPECT_NEAR(p.y, y, 1e-3);
    }

    qntest::TempDir dir;
    std::vector<std::string> saved;
    // Lines received since the sink was installed. A test that compares the whole list clears it
    // first.
    std::vector<std::string> log;
    std::shared_ptr<Scene> scene;
};

// Halfway between the keys each number is the mean of its two ends: x 100 and 200 give 150,
// rotation 0 and 90 give 45, scale 1 and 2 give 1.5, opacity 255 and 55 give 155. Values that the
// first key leaves out start from the rest pose. The display is not blended; it holds until the
// later key.
TEST_F(ArmatureTest, BonesTakeTheInterpolatedPoseOfTheFrameReached) {
    auto armature = hero();
    // A place and scale other than the defaults let the checks below tell armature space, which
    // leaves them out, from world space, which includes them.
    armature->setPosition(1000, 0);
    armature->setScale(2);
    armature->playWithIndex(0, false);
    frames(10);  // 0.5 s: frame 5 of 11, halfway between the keys
    ASSERT_EQ(armature->getCurrentFrameIndex(), 5);
    const Bone* body = armature->getBone("body");
    const Bone* arm = armature->getBone("arm");
    // Fatal on purpose, as both pointers are dereferenced below.
    ASSERT_TRUE(body && arm);
    EXPECT_EQ(arm->getParentIndex(), body->getIndex());
    expectNear(body->getPose().position, 150, 50);
    EXPECT_FLOAT_EQ(arm->getPose().rotation, 45);
    EXPECT_FLOAT_EQ(arm->getPose().scaleX, 1.5f);
    EXPECT_EQ(arm->getOpacity(), 155);
    EXPECT_EQ(arm->getDisplayName(), "arm") << "the display switches at the later key";
    EXPECT_EQ(arm->getDisplay()->kind, ArmatureData::Display::Kind::kFrame);
    EXPECT_EQ(body->getDisplayName(), "ani/body.png") << "images are relative to the animation file";

    // The arm's origin sits 10 right of the body's; its x axis, scaled by
    // 1.5, points 45 degrees clockwise (down to the right, y up).
    expectNear(arm->getBoneToArmatureTransform().apply(Vec2()), 160, 50);
    // Ten units along the arm become 15 after scaling, and the 45 degree turn splits them into
    // about 10.607 right and 10.607 down, so the point lands near (170.607, 39.393).
    const float d = 10 * 1.5f * std::sqrt(0.5f);
    expectNear(arm->getBoneToArmatureTransform().apply(Vec2(10, 0)), 160 + d, 50 - d);
    // World space goes through the armature's own place and scale.
    expectNear(arm->getNodeToWorldTransform().apply(Vec2(10, 0)), 1000 + 2 * (160 + d), 2 * (50 - d));

    // Draw order follows the z order and not the parent link. The body has zOrder 2 and the arm
    // sets none, so the child is drawn before its parent.
    std::vector<std::string> order;
    for (const Bone* b : armature->getBonesInDrawOrder()) order.push_back(b->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"arm", "body"}));
}

// Playing applies the pose of frame 0 at once, which is why no step is run here. A frame index of
// -1 means that no movement has been started.
TEST_F(ArmatureTest, KeysHoldBeforeTheFirstAndAfterTheLast) {
    auto armature = hero();
    EXPECT_FLOAT_EQ(armature->getBone("arm")->getPose().rotation, 0) << "rest pose before any play";
    EXPECT_EQ(armature->getCurrentFrameIndex(), -1);
    armature->playWithIndex(1, true);
    EXPECT_EQ(armature->getCurrentFrameIndex(), 0);
    EXPECT_FLOAT_EQ(armature->getBone("arm")->getPose().rotation, -30) << "frame 0 holds the key of frame 1";
    // An unkeyed bone keeps its rest pose.
    expectNear(armature->getBone("body")->getPose().position, 100, 50);
}

// The last frame is shown for its full tenth of a second. After 21 steps the time is 1.05 s, on
// frame 10 but not complete; the 22nd step reaches 1.1 s and ends the movement. Further steps
// leave the name, frame and display as they were.
TEST_F(ArmatureTest, APlayOnceEndsOnItsLastFrameAndALoopStartsAgain) {
    auto armature = hero();
    armature->playWithIndex(0, false);
    frames(21);  // 1.05 s
    EXPECT_EQ(armature->getCurrentFrameIndex(), 10);
    EXPECT_FALSE(armature->isComplete());
    frames(1);  // 1.1 s: the end
    EXPECT_TRUE(armature->isComplete());
    frames(5);
    EXPECT_EQ(armature->getCurrentMovementName(), "wave");
    EXPECT_EQ(armature->getCurrentFrameIndex(), 10);
    EXPECT_EQ(armature->getBone("arm")->getDisplayName(), "ani/fist.png");

    // Playing a finished movement starts it from the beginning. Of the 1.2 s, one round takes 1.1
    // s and 0.1 s remains, which is frame 1: a tenth of the way to 90 degrees, hence 9.
    armature->playWithIndex(0, true);
    frames(24);  // 1.2 s: frame 1 of the second round
    EXPECT_FALSE(armature->isComplete());
    EXPECT_EQ(armature->getCurrentFrameIndex(), 1);
    EXPECT_FLOAT_EQ(armature->getBone("arm")->getPose().rotation, 9);
}

// The movement rest has 2 frames at 10 fps, so 4 steps use up its 0.2 s. The unknown name takes no
// time, and wave then needs its own 22 steps.
TEST_F(ArmatureTest, AListPlaysItsMovementsInTurnAndSkipsUnknownNames) {
    auto armature = hero();
    armature->playWithNames({"rest", "nothing", "wave"}, false);
    EXPECT_EQ(armature->getCurrentMovementName(), "rest");
    frames(4);  // 0.2 s: rest is over, wave begins
    EXPECT_EQ(armature->getCurrentMovementName(), "wave");
    EXPECT_EQ(armature->getCurrentFrameIndex(), 0);
    frames(22);
    EXPECT_TRUE(armature->isComplete());
    // Taken away and back with clean-up: the play goes on from where it was.
    armature->playWithNames({"wave"}, false);
    // These 10 steps reach frame 5, the 10 steps off the stage do not count, and the last 12
    // complete the 22 that wave needs. The local pointer keeps the armature alive while the scene
    // does not hold it.
    frames(10);
    scene->removeChild(armature.get(), true);
    frames(10);
    scene->addChild(armature);
    EXPECT_EQ(armature->getCurrentFrameIndex(), 5);
    frames(12);
    EXPECT_TRUE(armature->isComplete());
}

// Nothing is loaded here, so the name finds no data. Even a looping play counts as complete, so a
// caller that waits for the end is not left waiting.
TEST_F(ArmatureTest, AnAnimationThatIsNotLoadedHasNothingAndHasCompleted) {
    auto armature = Armature::create("hero");
    EXPECT_FALSE(armature->hasData());
    EXPECT_TRUE(armature->getBones().empty());
    armature->playWithIndex(0, true);
    EXPECT_TRUE(armature->isComplete());
    EXPECT_EQ(armature->getCurrentMovementName(), "");
    EXPECT_EQ(armature->getCurrentFrameIndex(), -1);
}

// With a length of zero, a loop that kept taking the length off the elapsed time would never
// finish, so getting past frames(3) is part of the check. The looping play stays incomplete, while
// the single play is complete after one step.
TEST_F(ArmatureTest, AZeroFrameMovementEndsAtOnceAndLoopsWithoutSpinning) {
    dir.writeFile("blink.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "blink",
        "movements": [{"name": "none", "frames": 0}]}]})");
    ASSERT_TRUE(ArmatureDataManager::getInstance().addArmatureFile("blink.json"));
    auto armature = Armature::create("blink");
    scene->addChild(armature);
    armature->playWithIndex(0, true);
    frames(3);
    EXPECT_FALSE(armature->isComplete());
    armature->playWithIndex(0, false);
    frames(1);
    EXPECT_TRUE(armature->isComplete());
}

TEST_F(ArmatureTest, TheSceneDumpShowsAnimationMovementFrameAndCompletion) {
    auto armature = hero();
    // Serialises again on each call; j is a snapshot and has to be refreshed after stepping.
    auto dumped = [&] { return nlohmann::json::parse(SceneDump::toJson(*armature)); };
    nlohmann::json j = dumped();
    EXPECT_EQ(j["animation"], "hero");
    EXPECT_EQ(j["movement"], "");
    EXPECT_EQ(j["frame"], -1);
    EXPECT_EQ(j["complete"], true);
    armature->playWithNames({"wave"}, false);
    // Three steps make 0.15 s, one and a half frames, which counts as frame 1. The 30 further
    // steps run past the end and the frame stays at 10.
    frames(3);
    j = dumped();
    EXPECT_EQ(j["movement"], "wave");
    EXPECT_EQ(j["frame"], 1);
    EXPECT_EQ(j["complete"], false);
    frames(30);
    EXPECT_EQ(dumped()["frame"], 10);
    EXPECT_EQ(dumped()["complete"], true);
}

// Two loaded files may define the same animation name: the later load hides the earlier one, and
// unloading it brings the earlier one back. The file names sort against the load order, so a
// choice made by name would fail here.
TEST_F(ArmatureTest, TheLatestLoadedFileDefinesAnAnimation) {
    const char* file = R"({"type": "animation", "version": 1, "armatures": [{"name": "hero",
        "movements": [{"name": "%s", "frames": 1}]}]})";
    // Works on a copy, so the placeholder is still there for the second call; 2 is the
    // placeholder's length.
    auto fill = [&](const char* name) {
        std::string s = file;
        return s.replace(s.find("%s"), 2, name);
    };
    dir.writeFile("z_first.json", fill("old"));
    dir.writeFile("a_second.json", fill("new"));
    auto& manager = ArmatureDataManager::getInstance();
    ASSERT_TRUE(manager.addArmatureFile("z_first.json"));
    ASSERT_TRUE(manager.addArmatureFile("a_second.json"));
    EXPECT_EQ(manager.getArmatureData("hero")->movements[0].name, "new");
    manager.removeArmatureFile("a_second.json");
    EXPECT_EQ(manager.getArmatureData("hero")->movements[0].name, "old");
    manager.removeArmatureFile("z_first.json");
    EXPECT_EQ(manager.getArmatureData("hero"), nullptr);
}

// The loop runs on for 1.5 s after the unload, 0.4 s into its second round. That is frame 4,
// before the display key at frame 10, so the arm shows its first display.
TEST_F(ArmatureTest, AnArmatureKeepsItsDataWhenTheFileIsUnloaded) {
    auto armature = hero();
    armature->playWithIndex(0, true);
    ArmatureDataManager::getInstance().removeArmatureFile("ani/hero.json");
    frames(30);
    EXPECT_EQ(armature->getBone("arm")->getDisplayName(), "arm");
}

TEST_F(ArmatureTest, TheSpriteListsOfAFileComeAndGoWithIt) {
    // This local hides the fixture's frames() helper for the rest of the test.
    auto& frames = SpriteFrameCache::getInstance();
    hero();
    auto arm = frames.getSpriteFrame("arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->texture, "ani/hero.png") << "the metadata's texture, beside the list";
    EXPECT_EQ(Sprite::create("arm")->getContentSize(), Size(20, 10)) << "a sprite shows a frame by its name";
    ArmatureDataManager::getInstance().removeArmatureFile("ani/hero.json");
    EXPECT_FALSE(frames.getSpriteFrame("arm"));

    // The three-file form adds a list and its texture as given.
    dir.writeFile("other/girl.plist", kHeroSheet);
    dir.writeFile("girl.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "girl"}]})");
    // The list has the same text as hero.plist and still names hero.png, so the texture found
    // below can come only from the first argument.
    ASSERT_TRUE(ArmatureDataManager::getInstance().addArmatureFile("skins/girl.png", "other/girl.plist", "girl.json"));
    ASSERT_TRUE(frames.getSpriteFrame("arm"));
    EXPECT_EQ(frames.getSpriteFrame("arm")->texture, "skins/girl.png");
    ArmatureDataManager::getInstance().clear();
    EXPECT_FALSE(frames.getSpriteFrame("arm"));
}

// Each file is refused whole: one log line naming the file and the place of
// the fault, and nothing of it (not even its sprite lists) stays loaded.
TEST_F(ArmatureTest, MalformedFilesAreRefusedWholeWithOneLineNamingThePlace) {
    // Left open inside the object; the cases that use it add the remaining members and the closing
    // brace.
    const std::string head = R"({"type": "animation", "version": 1, )";
    // The expected line is compared whole. Places are paths of keys and zero-based indexes, so
    // bones/b/1 is the second key of bone b.
    const struct {
        std::string bytes;
        std::string line;
    } cases[] = {
        {"{", "animation file bad.json: file: not a JSON object"},
        {R"({"armatures": []})", "animation file bad.json: file: type must be \"animation\""},
        {head + R"("armatures": [{}]})", "animation file bad.json: armatures/0: an animation needs a name"},
        {head + R"("armatures": [{"name": "a", "bones": [{"name": "b", "parent": "c"}, {"name": "c"}]}]})",
         "animation file bad.json: armatures/0/bones/0: parent \"c\" is not an earlier bone"},
        {head + R"("armatures": [{"name": "a", "bones": [{"name": "b", "displays": [{}]}]}]})",
         "animation file bad.json: armatures/0/bones/0/displays/0: needs one of frame and image"},
        {head + R"("armatures": [{"name": "a", "movements": [{"name": "m", "frames": 2.5}]}]})",
         "animation file bad.json: armatures/0/movements/0: frames must be a whole number from 0 to 1000000"},
        {head + R"("armatures": [{"name": "a", "movements": [{"name": "m", "frames": 2, "fps": 0}]}]})",
         "animation file bad.json: armatures/0/movements/0: fps must be above 0"},
        {head + R"("armatures": [{"name": "a", "movements": [{"frames": 2, "bones": {"x": []}}]}]})",
         "animation file bad.json: armatures/0/movements/0/bones/x: no such bone"},
        {head + R"("armatures": [{"name": "a", "bones": [{"name": "b"}], "movements": [{"frames": 2,
            "bones": {"b": [{"frame": 1}, {"frame": 1}]}}]}]})",
         "animation file bad.json: armatures/0/movements/0/bones/b/1: frame must come after the previous key and "
         "before the movement's end"},
        {head + R"("armatures": [{"name": "a", "bones": [{"name": "b", "rotation": "90"}]}]})",
         "animation file bad.json: armatures/0/bones/0: rotation must be a number"},
        {head + R"("spriteSheets": [{"plist": "ani/hero.plist"}, {"plist": "none.plist"}], "armatures": []})",
         "animation file bad.json: sprite list not found: none.plist"},
        {head + R"("spriteSheets": [{"plist": "ani/hero.plist"}, {"plist": "broken.plist"}], "armatures": []})",
         "animation file bad.json: sprite list broken.plist: not a property list with a dictionary"},
    };
    // Lacks the plist root element. In the two sprite list cases a good list comes before the bad
    // one, so the refusal must also leave the good one unloaded.
    dir.writeFile("broken.plist", "<dict/>");
    auto& manager = ArmatureDataManager::getInstance();
    for (const auto& c : cases) {
        dir.writeFile("bad.json", c.bytes);
        // Emptied for each case, so that the comparison proves exactly one line was logged.
        log.clear();
        EXPECT_FALSE(manager.addArmatureFile("bad.json")) << c.line;
        EXPECT_EQ(log, std::vector<std::string>{c.line});
        EXPECT_TRUE(manager.loadedFiles().empty()) << c.line;
        EXPECT_FALSE(SpriteFrameCache::getInstance().isSheetLoaded("ani/hero.plist")) << c.line;
    }
    log.clear();
    EXPECT_FALSE(manager.addArmatureFile("absent.json"));
    EXPECT_EQ(log, std::vector<std::string>{"animation file not found: absent.json"});
}

}  // namespace
