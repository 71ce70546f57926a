#pragma once

#include "runtime/QNHandler.h"
#include "util/QNHandleMathOrders.h"

namespace qn {

// Numeric orders: rounding and conversion, the C library's trigonometry and
// powers, minimum, maximum and clamping, a pseudo-random integer, the MD5
// text digest and the vector helpers of QNCommon. No state of its own.
class QNHandleMath : public QNHandler {
public:
    QNOrderTable orders() const override;

    // `rand` draws from the C library's lrand48 stream, which this library
    // never seeds; the host or a test seeds it here to make runs repeatable.
    static void seedRandom(long seed);

    QN_ORDERS_QNHandleMath

private:
    // The common shape of the one-input orders.
    bool unary(QNArgs& a, double (*f)(double));
    // max and min: `better(a, b)` is true when a replaces b.
    bool extreme(QNArgs& a, bool (*better)(double, double));
};

}  // namespace qn
