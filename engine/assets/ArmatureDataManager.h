#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/LoadFailureMemo.h"
#include "engine/scene/ArmatureData.h"

namespace engine {

// The store of loaded animation data, by animation file; armatures are made
// from it by animation name. Loading a file twice loads it once. A load takes
// the file with every sprite list it names, and the given one, or nothing.
class ArmatureDataManager {
public:
    static ArmatureDataManager& getInstance();

    // False (with one log line naming the file and the fault, and nothing
    // loaded) when the file or a sprite list it names is missing or
    // malformed. Sprite lists and images it names are relative to it.
    bool addArmatureFile(const std::string& configFile);
    // The same with one more sprite list and its texture, as given.
    bool addArmatureFile(const std::string& imageFile, const std::string& plistFile, const std::string& configFile);
    // Its animations and the holds it took of sprite lists go.
    void removeArmatureFile(const std::string& configFile);
    bool isFileLoaded(const std::string& configFile) const { return files.count(configFile) != 0; }
    std::vector<std::string> loadedFiles() const;

    // Null when no loaded file has the animation.
    std::shared_ptr<const ArmatureData> getArmatureData(const std::string& name) const;

    void clear();

private:
    ArmatureDataManager();
    bool load(const std::string& configFile, const std::string& imageFile, const std::string& plistFile);

    struct Loaded {
        std::vector<std::shared_ptr<const ArmatureData>> armatures;
        std::vector<std::string> sheets;
    };
    std::map<std::string, Loaded> files;
    // File names, earliest load first.
    std::vector<std::string> loadOrder;
    // Animation files that could not be read, not parsed again unchanged.
    LoadFailureMemo brokenFiles;
};

}  // namespace engine
