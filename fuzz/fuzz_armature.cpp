// Reads arbitrary bytes as a sprite list and as an animation file; an
// animation file that loads has each of its animations made into an armature
// that plays every movement, once and looping, for a few uneven frames.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/ArmatureReader.h"
#include "engine/assets/SceneDump.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Armature.h"

namespace {

// The animation file is loaded through the store, as a game loads it; its
// sprite lists are then missing files.
std::string& folder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzz_armature.XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "");
    }();
    return dir;
}

void removeFolder() {
    if (folder().empty()) return;
    std::remove((folder() + "/a.json").c_str());
    rmdir(folder().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        engine::Log::setSink([](std::string_view) {});
        engine::FileUtils::getInstance().setSearchPaths({folder()});
        std::atexit(removeFolder);
        return folder();
    }();
    if (dir.empty()) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;

    engine::SpriteFrameCache::Sheet sheet;
    if (engine::SpriteFrameCache::parse(bytes, "f/s.plist", "", sheet, error)) {
        auto& frames = engine::SpriteFrameCache::getInstance();
        frames.addSheet("f/s.plist", std::move(sheet));
        frames.removeSpriteFramesFromFile("f/s.plist");
    }

    engine::ArmatureReader::File file;
    if (!engine::ArmatureReader::read(bytes, "f/", file, error)) return 0;
    if (std::FILE* f = std::fopen((dir + "/a.json").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    auto& store = engine::ArmatureDataManager::getInstance();
    if (store.addArmatureFile("a.json")) {
        for (const engine::ArmatureData& animation : file.armatures) {
            auto armature = engine::Armature::create(animation.name);
            for (std::size_t m = 0; m < armature->getMovementCount(); ++m)
                for (bool loop : {false, true}) {
                    armature->playWithIndex(m, loop);
                    for (float dt : {0.0f, 0.016f, 0.5f, 3.0f, 1e9f}) armature->update(dt);
                    for (const engine::Bone& b : armature->getBones()) (void)b.getNodeToWorldTransform();
                }
            (void)engine::SceneDump::toJson(*armature);
        }
    }
    store.clear();
    return 0;
}
