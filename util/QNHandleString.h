#pragma once

#include "runtime/QNHandler.h"
#include "util/QNHandleStringOrders.h"

namespace qn {

// Text functions for scripts. Script strings are byte strings (the game's
// texts are GBK): lengths, positions and substrings count bytes, and case
// conversion touches single ASCII letters only. No state of its own.
class QNHandleString : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    QN_ORDERS_QNHandleString
};

}  // namespace qn
