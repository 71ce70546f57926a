#pragma once

#include <string>
#include <unordered_map>

#include "engine/scene/Node.h"

namespace engine {
class UILayer;
class Widget;
}  // namespace engine

// nodeUrlOf for every node of a tree that does not change meanwhile (a
// scene dump): the same URLs, each found in constant time. A parent's URL is
// computed once, and the lookups a URL is checked with (the first widget of
// a name or tag in a UI layer, the first child of a tag) come from indexes
// made once per parent, where nodeUrlOf searches the tree again for every
// node.
class NodeUrlNamer {
public:
    explicit NodeUrlNamer(engine::NodePtr root);
    // nodeUrlOf(root, node, url).
    bool operator()(const engine::Node& node, std::string& url);

private:
    struct Known {
        bool reached = false;
        std::string url;
    };
    // What a parent's segments find, first match first (as the lookups do).
    struct Index {
        std::unordered_map<const engine::Node*, std::size_t> position;
        std::unordered_map<int, const engine::Node*> childByTag;
        std::unordered_map<int, const engine::Node*> attachedByTag;
        std::unordered_map<int, const engine::Node*> widgetByTag;
        std::unordered_map<std::string, const engine::Node*> widgetByName;
    };

    const Known& known(const engine::Node& node);
    Known compute(const engine::Node& node);
    const Index& indexOf(const engine::Node& parent);
    // Whether base + "/" + segment, base reaching `parent`, reaches node.
    bool reaches(const engine::Node& parent, const std::string& base, const std::string& segment,
                 const engine::Node& node);
    bool first(const engine::Node& parent, const std::string& base, std::initializer_list<std::string> segments,
               const engine::Node& node, std::string& url);

    engine::NodePtr root;
    std::unordered_map<const engine::Node*, Known> urls;
    std::unordered_map<const engine::Node*, Index> indexes;
};
