#pragma once

#include "runtime/QNHandler.h"
#include "stage/HandleWebFuncOrders.h"

// HTTP form requests: submitForm sends through the game layer, whose one
// request state and cookie store serve the whole game, and waits for the
// answer with the order status. No state of its own.
class HandleWebFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;
    qn::QNTextList texts() const override;

    QN_ORDERS_HandleWebFunc
};
