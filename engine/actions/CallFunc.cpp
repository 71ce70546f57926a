/*
 * Calls the function once per start, when progress reaches 1.
 */
#include "engine/actions/CallFunc.h"

namespace engine {

void CallFunc::update(Node&, float t) {
    if (called || t < 1 || !fn) return;
    called = true;
    fn();
}

}  // namespace engine
