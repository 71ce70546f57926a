#pragma once

#include "runtime/QNHandler.h"
#include "stage/HandleSoundFuncOrders.h"

// Background music and sound effects through the engine's audio engine,
// which holds all their state. Scripts name sounds without the extension.
class HandleSoundFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;

    QN_ORDERS_HandleSoundFunc
};
