#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ArmatureData.h"

namespace engine {

// The store of loaded animation data, by configuration file; armatures are
// made from it by animation name. Loading a file twice loads it once.
class ArmatureDataManager {
public:
    static ArmatureDataManager& getInstance();

    // False (with a log line) when the file is missing or malformed.
    bool addArmatureFile(const std::string& configFile);
    // The image and sprite list are noted, not read: nothing is drawn.
    bool addArmatureFile(const std::string& imageFile, const std::string& plistFile, const std::string& configFile);
    void removeArmatureFile(const std::string& configFile);
    bool isFileLoaded(const std::string& configFile) const { return files.count(configFile) != 0; }
    std::vector<std::string> loadedFiles() const;

    // Null when no loaded file has the animation.
    std::shared_ptr<const ArmatureData> getArmatureData(const std::string& name) const;
    // Reads the animations of a configuration file's bytes; false with an
    // error text for malformed input.
    static bool parse(const std::string& bytes, std::vector<ArmatureData>& out, std::string& error);

    void clear() {
        files.clear();
        loadOrder.clear();
    }

private:
    ArmatureDataManager() = default;

    std::map<std::string, std::vector<std::shared_ptr<const ArmatureData>>> files;
    // File names, earliest load first.
    std::vector<std::string> loadOrder;
};

}  // namespace engine
