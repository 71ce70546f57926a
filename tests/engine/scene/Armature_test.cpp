#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Scene.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

class ArmatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::getInstance().reset();
        ArmatureDataManager::getInstance().clear();
        saved = FileUtils::getInstance().getSearchPaths();
        FileUtils::getInstance().setSearchPaths({dir.path()});
        scene = Scene::create();
        Director::getInstance().runWithScene(scene);
    }
    void TearDown() override {
        Director::getInstance().reset();
        ArmatureDataManager::getInstance().clear();
        FileUtils::getInstance().setSearchPaths(saved);
    }
    static void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) Director::getInstance().mainLoop(dt);
    }

    qntest::TempDir dir;
    std::vector<std::string> saved;
    std::shared_ptr<Scene> scene;
};

TEST_F(ArmatureTest, TheLatestLoadedFileDefinesAnAnimation) {
    dir.writeFile("z_first.json", R"({"armatures":[{"name":"hero","movements":[{"name":"old","duration":1}]}]})");
    dir.writeFile("a_second.json", R"({"armatures":[{"name":"hero","movements":[{"name":"new","duration":1}]}]})");
    auto& manager = ArmatureDataManager::getInstance();
    ASSERT_TRUE(manager.addArmatureFile("z_first.json"));
    ASSERT_TRUE(manager.addArmatureFile("a_second.json"));
    EXPECT_EQ(manager.getArmatureData("hero")->movements[0].name, "new");
    manager.removeArmatureFile("a_second.json");
    EXPECT_EQ(manager.getArmatureData("hero")->movements[0].name, "old");
    manager.removeArmatureFile("z_first.json");
    EXPECT_EQ(manager.getArmatureData("hero"), nullptr);
}

TEST_F(ArmatureTest, BadFilesAreRefusedWithALogLine) {
    std::vector<std::string> log;
    Log::setSink([&](std::string_view l) { log.emplace_back(l); });
    dir.writeFile("bad.json", "{");
    dir.writeFile("nameless.json", R"({"armatures":[{}]})");
    auto& manager = ArmatureDataManager::getInstance();
    EXPECT_FALSE(manager.addArmatureFile("bad.json"));
    EXPECT_FALSE(manager.addArmatureFile("nameless.json"));
    EXPECT_FALSE(manager.addArmatureFile("absent.json"));
    Log::setSink({});
    EXPECT_EQ(log.size(), 3u);
    EXPECT_TRUE(manager.loadedFiles().empty());
}

TEST_F(ArmatureTest, APlayCompletesAfterItsMovementsAndResumesAfterReAdding) {
    dir.writeFile("hero.json", R"({"armatures":[{"name":"hero","movements":[
        {"name":"walk","duration":0.5},{"name":"jump","duration":1e300},{"name":"wait","duration":-3}]}]})");
    ASSERT_TRUE(ArmatureDataManager::getInstance().addArmatureFile("hero.json"));
    auto armature = Armature::create("hero");
    ASSERT_TRUE(armature->hasData());
    EXPECT_TRUE(armature->isComplete()) << "nothing plays yet";
    scene->addChild(armature);
    armature->playWithNames({"walk", "nothing", "wait"}, false);
    EXPECT_EQ(armature->getCurrentMovementName(), "walk");
    frames(3, 0.1f);
    EXPECT_FALSE(armature->isComplete());
    scene->removeChild(armature.get(), true);
    scene->addChild(armature);
    frames(3, 0.1f);
    EXPECT_TRUE(armature->isComplete()) << "walk, then the zero-length wait";
    armature->playWithIndex(1, true);
    frames(10, 1.0f);
    EXPECT_EQ(armature->getCurrentMovementName(), "jump") << "a huge duration is clamped, not undefined";
    EXPECT_FALSE(Armature::create("unknown")->hasData());
}

}  // namespace
