/*
 * Interpolates between the node's position at start and the target position.
 */
#include "engine/actions/MoveTo.h"

#include "engine/scene/Node.h"

namespace engine {

void MoveTo::onStart(Node& target) { from = target.getPosition(); }

void MoveTo::update(Node& target, float t) { target.setPosition(from + (to - from) * t); }

}  // namespace engine
