#include "engine/assets/ArmatureDataManager.h"

#include <algorithm>
#include <cfloat>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

ArmatureDataManager& ArmatureDataManager::getInstance() {
    static ArmatureDataManager instance;
    return instance;
}

bool ArmatureDataManager::parse(const std::string& bytes, std::vector<ArmatureData>& out, std::string& error) {
    nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return false;
    }
    auto armatures = doc.find("armatures");
    if (armatures == doc.end() || !armatures->is_array()) {
        error = "no \"armatures\" array";
        return false;
    }
    out.clear();
    for (const auto& a : *armatures) {
        auto name = a.is_object() ? a.find("name") : a.end();
        if (!a.is_object() || name == a.end() || !name->is_string()) {
            error = "an armature without a name";
            return false;
        }
        ArmatureData data;
        data.name = name->get<std::string>();
        if (auto movements = a.find("movements"); movements != a.end() && movements->is_array()) {
            for (const auto& m : *movements) {
                if (!m.is_object()) continue;
                ArmatureData::Movement movement;
                movement.name = m.value("name", std::string());
                auto d = m.find("duration");
                // Seconds, at least 0 (a double beyond the float range is clamped).
                const double seconds = d != m.end() && d->is_number() ? d->get<double>() : 0.0;
                movement.duration = static_cast<float>(std::min<double>(FLT_MAX, std::max(0.0, seconds)));
                data.movements.push_back(std::move(movement));
            }
        }
        out.push_back(std::move(data));
    }
    return true;
}

bool ArmatureDataManager::addArmatureFile(const std::string& configFile) {
    if (isFileLoaded(configFile)) return true;
    std::string bytes;
    if (!FileUtils::getInstance().getContents(configFile, bytes)) {
        Log::write("animation file not found: " + configFile);
        return false;
    }
    std::vector<ArmatureData> list;
    std::string error;
    if (!parse(bytes, list, error)) {
        Log::write("animation file " + configFile + ": " + error);
        return false;
    }
    loadOrder.push_back(configFile);
    auto& entry = files[configFile];
    for (auto& d : list) entry.push_back(std::make_shared<const ArmatureData>(std::move(d)));
    return true;
}

bool ArmatureDataManager::addArmatureFile(const std::string&, const std::string&, const std::string& configFile) {
    return addArmatureFile(configFile);
}

void ArmatureDataManager::removeArmatureFile(const std::string& configFile) {
    files.erase(configFile);
    loadOrder.erase(std::remove(loadOrder.begin(), loadOrder.end(), configFile), loadOrder.end());
}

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
        for (const auto& d : it->second)
            if (d->name == name) return d;
    }
    return nullptr;
}

}  // namespace engine
