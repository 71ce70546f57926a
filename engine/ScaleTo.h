/*
 * Changes a node's two scale factors linearly over a duration, starting from whatever they are at
 * the start.
 */
#pragma once

#include "engine/Action.h"

namespace engine {

// Scales the node to (sx, sy).
class ScaleTo : public Action {
public:
    static std::shared_ptr<ScaleTo> create(float duration, float sx, float sy) {
        return std::shared_ptr<ScaleTo>(new ScaleTo(duration, sx, sy));
    }
    void update(Node& target, float t) override;

protected:
    ScaleTo(float duration, float sx, float sy) : Action(duration), toX(sx), toY(sy) {}
    void onStart(Node& target) override;

private:
    // Replaced by the node's own scale in onStart.
    float fromX = 1, fromY = 1;
    float toX, toY;
};

}  // namespace engine
