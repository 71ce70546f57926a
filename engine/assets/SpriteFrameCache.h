#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/SpriteFrame.h"

namespace engine {

// The frames of loaded sprite sheets (property-list sprite lists), by frame
// name; sprites and armature bones show them by name. A sheet loaded by
// several owners (animation files) stays until the last one lets it go; when
// two loaded sheets have a frame of the same name, the later one wins.
class SpriteFrameCache {
public:
    struct Sheet {
        std::string texture;
        std::vector<SpriteFrame> frames;
    };

    static SpriteFrameCache& getInstance();

    // Reads a sheet from its bytes. `texture` is the texture to use when not
    // empty; otherwise the one the metadata names, relative to the sheet's
    // folder, or the sheet's path with ".png" for its extension. False with an
    // error naming the place ("frames/hero.png: rotated must be a boolean").
    static bool parse(const std::string& bytes, const std::string& plistPath, const std::string& texture, Sheet& out,
                      std::string& error);

    // Reads and adds a sheet file, or takes one more hold of a loaded one.
    // False, with one log line and nothing added, when the file is missing or
    // malformed.
    bool addSpriteFramesWithFile(const std::string& plistPath, const std::string& texture = "");
    // Adds a parsed sheet (or takes one more hold of it when loaded).
    void addSheet(const std::string& plistPath, Sheet sheet);
    // Lets one hold of a sheet go; its frames go with the last.
    void removeSpriteFramesFromFile(const std::string& plistPath);
    bool isSheetLoaded(const std::string& plistPath) const { return sheets.count(plistPath) != 0; }

    // Null when no loaded sheet has the frame.
    std::shared_ptr<const SpriteFrame> getSpriteFrame(const std::string& name) const;

    void clear();

private:
    SpriteFrameCache() = default;
    void reindex();

    struct Loaded {
        std::vector<std::shared_ptr<const SpriteFrame>> frames;
        unsigned holds = 0;
        uint64_t order = 0;
    };
    std::map<std::string, Loaded> sheets;
    std::map<std::string, std::shared_ptr<const SpriteFrame>> byName;
    uint64_t nextOrder = 0;
};

}  // namespace engine
