/*
 * Moves linearly from the position the node has when the action starts.
 */
#include "engine/MoveTo.h"

#include "engine/Node.h"

namespace engine {

void MoveTo::onStart(Node& target) { from = target.getPosition(); }

void MoveTo::update(Node& target, float t) { target.setPosition(from + (to - from) * t); }

}  // namespace engine
