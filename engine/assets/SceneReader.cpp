#include "engine/assets/SceneReader.h"

#include <nlohmann/json.hpp>

#include "engine/assets/NodeJsonBuilder.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

NodePtr SceneReader::nodeFromText(const std::string& bytes, const TextConverter& fromUtf8, std::string* error) {
    try {
        const nlohmann::json doc = nlohmann::json::parse(bytes);
        NodeJsonBuilder builder(fromUtf8);
        return builder.buildNode(NodeJsonBuilder::fileRoot(doc, "scene"), "root");
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

NodePtr SceneReader::nodeFromFile(const std::string& path, const TextConverter& fromUtf8) {
    std::string bytes;
    if (!FileUtils::getInstance().getContents(path, bytes)) {
        Log::assetFailed("scene file not found: " + path);
        return nullptr;
    }
    std::string error;
    NodePtr node = nodeFromText(bytes, fromUtf8, &error);
    if (!node) Log::assetFailed("scene file " + path + ": " + error);
    return node;
}

}  // namespace engine
