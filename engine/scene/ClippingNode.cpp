#include "engine/scene/ClippingNode.h"

namespace engine {

// The stencil's parent link lets it share the clipping node's transform;
// removal from the parent by the stencil itself finds nothing and does nothing.

std::shared_ptr<ClippingNode> ClippingNode::create(NodePtr stencil) {
    std::shared_ptr<ClippingNode> node(new ClippingNode());
    node->setStencil(std::move(stencil));
    return node;
}

ClippingNode::~ClippingNode() {
    if (stencil) linkParent(*stencil, nullptr);
}

void ClippingNode::setStencil(NodePtr s) {
    if (s && !canAdopt(s.get())) return;
    if (stencil) {
        if (stencil->isRunning()) stencil->onExit();
        linkParent(*stencil, nullptr);
    }
    stencil = std::move(s);
    if (!stencil) return;
    linkParent(*stencil, this);
    if (isRunning()) stencil->onEnter();
}

}  // namespace engine
