/*
 * Scales each axis on its own: x from 1 to 3 at t 0.25 gives 1.5.
 */
#include "engine/ScaleTo.h"

#include "engine/Node.h"

namespace engine {

void ScaleTo::onStart(Node& target) {
    fromX = target.getScaleX();
    fromY = target.getScaleY();
}

void ScaleTo::update(Node& target, float t) {
    target.setScale(fromX + (toX - fromX) * t, fromY + (toY - fromY) * t);
}

}  // namespace engine
