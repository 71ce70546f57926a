#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/JsonFieldError.h"
#include "engine/base/TextConverter.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"

namespace engine {

// Builds nodes and widgets from the JSON objects of layout and scene files
// (docs/formats.md). Unknown members are ignored; a member of the wrong type,
// an unknown kind or a tree nested too deeply fails the whole build with a
// message that names the place ("root/children/2: tag must be a number").
class NodeJsonBuilder {
public:
    using Error = JsonFieldError;

    // Deeper trees are refused (they come only from broken files).
    static constexpr int kMaxDepth = 64;

    explicit NodeJsonBuilder(TextConverter fromUtf8) : fromUtf8(std::move(fromUtf8)) {}

    // A scene node (any kind but a widget) and its subtree.
    NodePtr buildNode(const nlohmann::json& object, const std::string& where, int depth = 0);
    // A widget and its subtree.
    WidgetPtr buildWidget(const nlohmann::json& object, const std::string& where, int depth = 0);

    // Checks "type" and "version" of a file's top object and returns its root.
    static const nlohmann::json& fileRoot(const nlohmann::json& doc, const char* type);

private:
    NodePtr makeNode(const std::string& kind, const nlohmann::json& o, const std::string& where, int depth);
    WidgetPtr makeWidget(const std::string& kind, const nlohmann::json& o, const std::string& where);
    void applyNode(Node& node, const nlohmann::json& o, const std::string& where, bool sized);
    void applyWidget(Widget& widget, const nlohmann::json& o, const std::string& where);
    std::string text(const nlohmann::json& o, const char* key, const std::string& where);

    TextConverter fromUtf8;
};

}  // namespace engine
