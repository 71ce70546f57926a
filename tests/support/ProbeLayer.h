#pragma once

#include <memory>

#include "engine/scene/Layer.h"

namespace qntest {

// A touch handler at a priority of the test's choosing that claims every
// touch it is asked about and counts them: it sees what the handlers before
// it leave.
class ProbeLayer : public engine::Layer {
public:
    static std::shared_ptr<ProbeLayer> create(int priority) {
        std::shared_ptr<ProbeLayer> layer(new ProbeLayer());
        layer->setTouchPriority(priority);
        layer->setTouchEnabled(true);
        return layer;
    }
    bool onTouchBegan(const engine::Touch&) override {
        ++began;
        return true;
    }
    int began = 0;
};

}  // namespace qntest
