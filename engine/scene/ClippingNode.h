#pragma once

#include <memory>

#include "engine/scene/Node.h"

namespace engine {

// Shows its children only inside the stencil (or only outside it when
// inverted). The stencil is owned by the clipping node, is not one of its
// children, and follows its life cycle.
class ClippingNode : public Node {
public:
    static std::shared_ptr<ClippingNode> create(NodePtr stencil = nullptr);
    ~ClippingNode() override;
    const char* kind() const override { return "ClippingNode"; }

    const NodePtr& getStencil() const { return stencil; }
    void setStencil(NodePtr s);
    bool isInverted() const { return inverted; }
    void setInverted(bool i) { inverted = i; }
    // Stencil pixels with an alpha above the threshold count; 1 uses every
    // drawn pixel.
    float getAlphaThreshold() const { return alphaThreshold; }
    void setAlphaThreshold(float t) { alphaThreshold = t; }

protected:
    ClippingNode() = default;
    void forEachExtraNode(const std::function<void(Node&)>& f) override {
        if (stencil) f(*stencil);
    }

private:
    NodePtr stencil;
    bool inverted = false;
    float alphaThreshold = 1;
};

}  // namespace engine
