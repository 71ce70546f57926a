#pragma once

#include "engine/Component.h"

namespace engine {

// Shows a node as part of its owner; the node is also a child of the owner.
class RenderComponent : public Component {
public:
    RenderComponent(std::string name, NodePtr node) : Component(std::move(name), "render"), node(std::move(node)) {}
    const NodePtr& getNode() const { return node; }

private:
    NodePtr node;
};

}  // namespace engine
