/*
 * Swallowing stays on throughout; the lock state, read as each touch begins, decides whether the
 * layer claims that touch.
 */
#include "stage/LockScreenLayer.h"

#include "stage/StageState.h"

std::shared_ptr<LockScreenLayer> LockScreenLayer::create() {
    return std::shared_ptr<LockScreenLayer>(new LockScreenLayer());
}

LockScreenLayer::LockScreenLayer() {
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
}

bool LockScreenLayer::onTouchBegan(const engine::Touch&) { return StageState::get().isScreenLocked(); }
