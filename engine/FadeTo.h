/*
 * Fades a node linearly from the opacity it has when the action starts, so create needs just the
 * duration and the end value.
 */
#pragma once

#include <cstdint>

#include "engine/Action.h"

namespace engine {

// Changes the node's opacity (0 to 255) to a value.
class FadeTo : public Action {
public:
    static std::shared_ptr<FadeTo> create(float duration, uint8_t opacity) {
        return std::shared_ptr<FadeTo>(new FadeTo(duration, opacity));
    }
    void update(Node& target, float t) override;

protected:
    FadeTo(float duration, uint8_t opacity) : Action(duration), to(opacity) {}
    void onStart(Node& target) override;

private:
    // Overwritten by onStart at every start.
    uint8_t from = 255;
    uint8_t to;
};

}  // namespace engine
