#pragma once

#include <memory>

#include "runtime/QNHandler.h"
#include "stage/HandleWebFuncOrders.h"
#include "stage/HttpFormOutcome.h"

// HTTP form requests: submitForm sends through the game layer, whose cookie
// store serves the whole game, and waits for the answer with the order
// status. Its one piece of state is the outcome of the request its script
// waits for (a script waits at one order at a time); when the script goes,
// so does that, and the answer settles nothing.
class HandleWebFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;
    qn::QNTextList texts() const override;

    QN_ORDERS_HandleWebFunc

private:
    std::shared_ptr<HttpFormOutcome> waiting;
};
