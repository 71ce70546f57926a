/*
 * Blends from the opacity read at start, rounding to nearest: 200 to 101 at half gives 151.
 */
#include "engine/FadeTo.h"

#include <cmath>

#include "engine/Node.h"

namespace engine {

void FadeTo::onStart(Node& target) { from = target.getOpacity(); }

void FadeTo::update(Node& target, float t) {
    target.setOpacity(static_cast<uint8_t>(std::lround(from + (static_cast<float>(to) - from) * t)));
}

}  // namespace engine
