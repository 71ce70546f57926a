/*
 * Builds node trees from scene JSON and turns failures into null. nodeFromFile first asks a memo
 * shared by its calls, then reads the bytes and hands them to nodeFromText, which converts
 * exceptions from parsing and building into a message.
 */
#include "engine/assets/SceneReader.h"

#include <nlohmann/json.hpp>

#include "engine/assets/LoadFailureMemo.h"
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
        // A caller that passes no `error` learns of the failure only from the null result.
        if (error) *error = e.what();
        return nullptr;
    }
}

NodePtr SceneReader::nodeFromFile(const std::string& path, const TextConverter& fromUtf8) {
    static LoadFailureMemo failed;
    std::string error;
    if (failed.recall(path, error)) {
        Log::assetFailed("scene file " + path + ": " + error);
        return nullptr;
    }
    std::string bytes;
    if (!FileUtils::getInstance().getContents(path, bytes)) {
        Log::assetFailed("scene file not found: " + path);
        return nullptr;
    }
    NodePtr node = nodeFromText(bytes, fromUtf8, &error);
    if (node) {
        // Drops a failure kept from an earlier state of the file, which now loads.
        failed.forget(path);
        return node;
    }
    Log::assetFailed("scene file " + path + ": " + error);
    failed.remember(path, error);
    return nullptr;
}

}  // namespace engine
