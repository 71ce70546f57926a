/*
 * Turns elapsed seconds into progress from 0 to 1 for update.
 */
#include "engine/actions/Action.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node& target) {
    elapsed = 0;
    started = true;
    onStart(target);
}

void Action::step(Node& target, float dt) {
    elapsed += std::max(0.0f, dt);
    // Zero duration finishes at the first step, without dividing by zero.
    float t = duration > 0 ? std::min(1.0f, elapsed / duration) : 1.0f;
    update(target, t);
}

}  // namespace engine
