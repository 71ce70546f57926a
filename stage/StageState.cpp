/*
 * Keeps one pointer to the live state: a constructor given a frame sets it, that object's
 * destructor clears it, and get() falls back to a function-local idle instance while it is null.
 */
#include "stage/StageState.h"

#include "engine/base/Director.h"

namespace {

StageState* live = nullptr;

class IdleStageState : public StageState {
public:
    IdleStageState() : StageState(nullptr) {}
};

}  // namespace

StageState& StageState::get() {
    if (live) return *live;
    static IdleStageState idle;
    return idle;
}

StageState::StageState(qn::QNGameFrame* frame) : gameFrame(frame) {
    // The frameless idle state must not register, or get() would take it for the live one.
    if (frame) live = this;
}

StageState::~StageState() {
    if (live == this) live = nullptr;
}

void StageState::quit() { engine::Director::getInstance().end(); }

bool StageState::isQuitRequested() const { return engine::Director::getInstance().isEnded(); }
