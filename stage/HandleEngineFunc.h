#pragma once

#include <memory>

#include "runtime/QNHandler.h"
#include "runtime/QNText.h"
#include "stage/HandleEngineFuncOrders.h"

class GuideLayer;

// Window and stage set-up: quit, frame size, design resolution and frame
// rate, the stage, pausing the engine, screen lock, key callbacks, frame
// statistics, the guide steps of tutorials and the stored settings.
class HandleEngineFunc : public qn::QNHandler {
public:
    HandleEngineFunc();
    ~HandleEngineFunc() override;
    void reset() override;
    qn::QNOrderTable orders() const override;
    qn::QNTextList texts() const override;

    QN_ORDERS_HandleEngineFunc

private:
    // The stage's guide layer; when there is none, reports what is missing
    // and unwinds.
    std::shared_ptr<GuideLayer> guideLayer(qn::QNArgs& a);
    // What is missing when there is no guide layer: the layer, or the stage.
    static const qn::QNText& missingGuideLayer();
    // Ends this library's guide wait, if one runs: a wait abandoned by its
    // script (reset, killed) must not leave the game deaf to touches.
    void endGuideWait();

    // Script time (milliseconds) at which the current guide wait began.
    double guideStartClock;
    bool guideWaiting = false;
};
