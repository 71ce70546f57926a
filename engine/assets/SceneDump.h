#pragma once

#include <functional>
#include <string>

#include "engine/base/TextConverter.h"
#include "engine/scene/Node.h"

namespace engine {

// The scene tree as one JSON document, for inspection and tests
// (docs/formats.md). Texts of text kinds go through `toUtf8`; bytes that
// are still not UTF-8 afterwards become U+FFFD.
class SceneDump {
public:
    // The name by which scripts reach a node, when it has one (the layers
    // above the engine know how nodes are named); false for none.
    using NodeNamer = std::function<bool(const Node& node, std::string& url)>;

    // The text a text kind shows (its `text` in the document), as the node
    // holds it; false for other kinds.
    static bool textOf(const Node& node, std::string& out);

    static std::string toJson(const Node& root, const TextConverter& toUtf8 = {}, const NodeNamer& urlOf = {});
    // The director's running scene; the document is null without one.
    static std::string runningSceneToJson(const TextConverter& toUtf8 = {});
    // Writes runningSceneToJson to a file; false when it cannot be written.
    static bool writeRunningScene(const std::string& path, const TextConverter& toUtf8 = {});
};

}  // namespace engine
