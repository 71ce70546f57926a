/*
 * Loads animation files together with the sprite lists they need, and hands out their armatures by
 * animation name. A load reads and parses everything into locals first and only then changes the
 * frame cache and this store. The files map holds the data, while loadOrder ranks the same names
 * by age for lookup and teardown, so both must change together. Each sheet added to the frame
 * cache is recorded with its animation file, and removal gives back exactly those.
 */
#include "engine/assets/ArmatureDataManager.h"

#include <algorithm>

#include "engine/assets/ArmatureReader.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

// Keeps the slash, so a name can be appended directly: "a/b.xml" gives "a/", and a bare file name
// gives an empty folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

ArmatureDataManager& ArmatureDataManager::getInstance() {
    static ArmatureDataManager instance;
    return instance;
}

// The frame cache must outlive this store, which lets its sheets go.
ArmatureDataManager::ArmatureDataManager() { SpriteFrameCache::getInstance(); }

bool ArmatureDataManager::addArmatureFile(const std::string& configFile) { return load(configFile, "", ""); }

// The parameter order differs from that of load, and as all three are strings the compiler would
// not notice a swap.
bool ArmatureDataManager::addArmatureFile(const std::string& imageFile, const std::string& plistFile,
                                          const std::string& configFile) {
    return load(configFile, imageFile, plistFile);
}

bool ArmatureDataManager::load(const std::string& configFile, const std::string& imageFile,
                               const std::string& plistFile) {
    // Matches on the animation file alone: for a file already loaded, a different extra sprite
    // list is ignored.
    if (isFileLoaded(configFile)) return true;
    const FileUtils& fileUtils = FileUtils::getInstance();
    std::string bytes, error;
    // Only failures of the animation file's own parse are remembered. A missing file or a bad
    // sprite list is tried again at each call.
    if (brokenFiles.recall(configFile, error)) {
        Log::assetFailed("animation file " + configFile + ": " + error);
        return false;
    }
    if (!fileUtils.getContents(configFile, bytes)) {
        Log::assetFailed("animation file not found: " + configFile);
        return false;
    }
    ArmatureReader::File file;
    if (!ArmatureReader::read(bytes, folderOf(configFile), file, error)) {
        Log::assetFailed("animation file " + configFile + ": " + error);
        brokenFiles.remember(configFile, error);
        return false;
    }
    brokenFiles.forget(configFile);
    std::vector<ArmatureReader::SheetRef> refs;
    if (!plistFile.empty()) refs.push_back({plistFile, imageFile});
    refs.insert(refs.end(), file.sheets.begin(), file.sheets.end());

    // Every sprite list is read before anything is kept.
    SpriteFrameCache& frames = SpriteFrameCache::getInstance();
    std::vector<std::pair<std::string, SpriteFrameCache::Sheet>> sheets;
    for (const auto& ref : refs) {
        SpriteFrameCache::Sheet sheet;
        // A list the cache already has is not read again. Its empty sheet still goes to addSheet
        // below, so each recorded name has one add to match its later removal.
        if (!frames.isSheetLoaded(ref.plist)) {
            if (!fileUtils.getContents(ref.plist, bytes)) {
                Log::assetFailed("animation file " + configFile + ": sprite list not found: " + ref.plist);
                return false;
            }
            if (!SpriteFrameCache::parse(bytes, ref.plist, ref.image, sheet, error)) {
                Log::assetFailed("animation file " + configFile + ": sprite list " + ref.plist + ": " + error);
                return false;
            }
        }
        sheets.emplace_back(ref.plist, std::move(sheet));
    }
    // Creates the entry, which makes isFileLoaded true, so it must come after the last failure
    // return.
    Loaded& loaded = files[configFile];
    for (auto& [plist, sheet] : sheets) {
        frames.addSheet(plist, std::move(sheet));
        loaded.sheets.push_back(plist);
    }
    for (auto& d : file.armatures) loaded.armatures.push_back(std::make_shared<const ArmatureData>(std::move(d)));
    loadOrder.push_back(configFile);
    return true;
}

// Armatures already handed out survive this through their shared pointers. An unknown name does
// nothing.
void ArmatureDataManager::removeArmatureFile(const std::string& configFile) {
    auto it = files.find(configFile);
    if (it == files.end()) return;
    for (const std::string& plist : it->second.sheets) SpriteFrameCache::getInstance().removeSpriteFramesFromFile(plist);
    files.erase(it);
    // Must stay last: clear passes a reference into loadOrder, so configFile may dangle after this
    // erase.
    loadOrder.erase(std::remove(loadOrder.begin(), loadOrder.end(), configFile), loadOrder.end());
}

// Unloads the latest file first. The loop ends because each name in loadOrder also has an entry in
// files; remembered parse failures stay.
void ArmatureDataManager::clear() {
    while (!loadOrder.empty()) removeArmatureFile(loadOrder.back());
}

// Sorted by name, as the map is, not by load order.
std::vector<std::string> ArmatureDataManager::loadedFiles() const {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.first);
    return out;
}

std::shared_ptr<const ArmatureData> ArmatureDataManager::getArmatureData(const std::string& name) const {
    // The latest loaded file wins when two define the same animation.
    for (auto file = loadOrder.rbegin(); file != loadOrder.rend(); ++file) {
        auto it = files.find(*file);
        if (it == files.end()) continue;
        for (const auto& d : it->second.armatures)
            if (d->name == name) return d;
    }
    return nullptr;
}

}  // namespace engine
