#pragma once

#include <string>
#include <vector>

#include "engine/scene/ArmatureData.h"

namespace engine {

// Reads animation files (docs/formats.md): their animations and the sprite
// lists they name. Unknown members are ignored; anything malformed refuses
// the whole file with a message that names the place
// ("armatures/0/bones/2: parent \"arm\" is not an earlier bone").
class ArmatureReader {
public:
    struct SheetRef {
        std::string plist;
        // Empty: the one the sprite list names.
        std::string image;
    };
    struct File {
        std::vector<ArmatureData> armatures;
        std::vector<SheetRef> sheets;
    };

    // Bounds that only broken or hostile files reach.
    static constexpr int kMaxBones = 1000;
    static constexpr int kMaxFrames = 1000000;

    // File names inside are relative to `folder` (the file's own, "" or
    // ending in '/') and come out as resource paths.
    static bool read(const std::string& bytes, const std::string& folder, File& out, std::string& error);
};

}  // namespace engine
