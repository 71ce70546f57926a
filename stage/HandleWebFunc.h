#pragma once

#include "runtime/QNHandler.h"

// HTTP form requests: submitForm sends through the game layer, whose one
// request state and cookie store serve the whole game, and waits for the
// answer with the order status. No state of its own.
class HandleWebFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;
    qn::QNTextList texts() const override;

    bool submitForm(qn::QNScript* s, qn::QNOrder* o);
};
