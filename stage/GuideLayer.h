#pragma once

#include <memory>

#include "engine/scene/Layer.h"

// The tutorial layer: while a guide step waits, it takes every touch that
// the lock layer let through, so the rest of the game sees none.
class GuideLayer : public engine::Layer {
public:
    static constexpr int kTag = 998;
    static constexpr int kTouchPriority = -64;

    static std::shared_ptr<GuideLayer> create();
    const char* kind() const override { return "GuideLayer"; }

    // The guide layer of the current stage, or null.
    static std::shared_ptr<GuideLayer> find();

    bool onTouchBegan(const engine::Touch& touch) override;

protected:
    GuideLayer();
};
