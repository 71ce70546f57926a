#pragma once

#include <memory>

#include "engine/scene/Layer.h"

// Swallows every touch while the screen is locked (lockScreen). Asked
// before every other handler of the game.
class LockScreenLayer : public engine::Layer {
public:
    static constexpr int kTag = 999;
    static constexpr int kTouchPriority = -129;

    static std::shared_ptr<LockScreenLayer> create();
    const char* kind() const override { return "LockScreenLayer"; }

    bool onTouchBegan(const engine::Touch& touch) override;

protected:
    LockScreenLayer();
};
