#pragma once

#include "engine/scene/Component.h"

namespace engine {

// Shows a node as part of its owner; the node is also a child of the owner,
// which keeps it. The component only names it: once the node has been
// removed and is gone, the component shows nothing (null).
class RenderComponent : public Component {
public:
    RenderComponent(std::string name, const NodePtr& node) : Component(std::move(name), "render"), node(node) {}
    NodePtr getNode() const { return node.lock(); }

private:
    NodeRef node;
};

}  // namespace engine
