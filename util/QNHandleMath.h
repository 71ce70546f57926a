#pragma once

#include "runtime/QNHandler.h"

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

    bool rand(QNScript* s, QNOrder* o);
    bool round(QNScript* s, QNOrder* o);
    bool intOrder(QNScript* s, QNOrder* o);
    bool number(QNScript* s, QNOrder* o);
    bool sin(QNScript* s, QNOrder* o);
    bool asin(QNScript* s, QNOrder* o);
    bool cos(QNScript* s, QNOrder* o);
    bool acos(QNScript* s, QNOrder* o);
    bool tan(QNScript* s, QNOrder* o);
    bool atan(QNScript* s, QNOrder* o);
    bool pow(QNScript* s, QNOrder* o);
    bool sqrt(QNScript* s, QNOrder* o);
    bool md5(QNScript* s, QNOrder* o);
    bool max(QNScript* s, QNOrder* o);
    bool min(QNScript* s, QNOrder* o);
    bool limit(QNScript* s, QNOrder* o);
    bool abs(QNScript* s, QNOrder* o);
    bool vectLength(QNScript* s, QNOrder* o);
    bool vectAngle(QNScript* s, QNOrder* o);
    bool angle2radian(QNScript* s, QNOrder* o);
    bool radian2angle(QNScript* s, QNOrder* o);

private:
    // The common shape of the one-input orders.
    bool unary(QNScript* s, QNOrder* o, double (*f)(double));
    // max and min: `better(a, b)` is true when a replaces b.
    bool extreme(QNScript* s, QNOrder* o, bool (*better)(double, double));
};

}  // namespace qn
