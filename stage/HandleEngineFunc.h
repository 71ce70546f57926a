#pragma once

#include <ctime>

#include "runtime/QNHandler.h"

namespace qn {
class QNOrder;
class QNScript;
}  // namespace qn

// Window and stage set-up: quit, frame size, design resolution and frame
// rate, the stage, pausing the engine, screen lock, key callbacks, frame
// statistics and the stored settings.
class HandleEngineFunc : public qn::QNHandler {
public:
    HandleEngineFunc();
    qn::QNOrderTable orders() const override;

    bool quitGame(qn::QNScript* s, qn::QNOrder* o);
    bool getFrameSize(qn::QNScript* s, qn::QNOrder* o);
    bool initGame(qn::QNScript* s, qn::QNOrder* o);
    bool showFPS(qn::QNScript* s, qn::QNOrder* o);
    bool createStage(qn::QNScript* s, qn::QNOrder* o);
    bool activeGame(qn::QNScript* s, qn::QNOrder* o);
    bool lockScreen(qn::QNScript* s, qn::QNOrder* o);
    bool setKeyCallback(qn::QNScript* s, qn::QNOrder* o);
    bool localSet(qn::QNScript* s, qn::QNOrder* o);
    bool localGet(qn::QNScript* s, qn::QNOrder* o);
    bool localDir(qn::QNScript* s, qn::QNOrder* o);

private:
    // Processor clock at which the current guide wait began.
    std::clock_t guideStartClock;
};
