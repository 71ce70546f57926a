#pragma once

#include <cstdint>

#include "runtime/QNOrder.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNVar.h"

// The all-numbers case of each operator in QN_FAST_OPERATORS and
// QN_FAST_JUMPS (runtime/QNOrderFunction.h), written once: the run loop runs
// it in place of the call, the operator library tries it before its general
// path. A body either does the order and says so, or touches nothing and the
// operator's general path runs the order; it reads only the plain values of
// variables (a reference or another type sends the order on). The caller has
// checked the order's variable count: [0] the result, [1..] the inputs.
namespace qn::fast {

// The all-numbers case is the common one: it stays on the straight line.
#define QN_FAST_MISS(condition) __builtin_expect(!!(condition), 0)

inline bool assign(const QNOrder& o) {
    QNVar* r = o.vars[0];
    const QNVar* a = o.vars[1];
    if (QN_FAST_MISS(!a->isPlainNumber() || a->isTmpRef() || !r->isPlainNumber())) return false;
    r->setNumber(a->numberValue());
    return true;
}

inline bool addAssign(const QNOrder& o) {
    QNVar* r = o.vars[0];
    const QNVar* a = o.vars[1];
    if (QN_FAST_MISS(!r->isPlainNumber() || !a->isPlainNumber())) return false;
    r->setNumber(r->numberValue() + a->numberValue());
    return true;
}

template <class Op>
inline bool unary(const QNOrder& o, Op op) {
    QNVar* r = o.vars[0];
    const QNVar* a = o.vars[1];
    if (QN_FAST_MISS(!a->isPlainNumber() || !r->isPlainNumber())) return false;
    r->setNumber(op(a->numberValue()));
    return true;
}

inline bool increment(const QNOrder& o) {
    return unary(o, [](double a) { return a + 1; });
}

inline bool decrement(const QNOrder& o) {
    return unary(o, [](double a) { return a - 1; });
}

inline bool add(const QNOrder& o) {
    // + drops the result's declared type; setClearedNumber does that.
    const QNVar* a = o.vars[1];
    const QNVar* b = o.vars[2];
    if (QN_FAST_MISS(!a->isPlainNumber() || !b->isPlainNumber())) return false;
    o.vars[0]->setClearedNumber(a->numberValue() + b->numberValue());
    return true;
}

// op gives a double for arithmetic and 1 or 0 for comparisons.
template <class Op>
inline bool binary(const QNOrder& o, Op op) {
    QNVar* r = o.vars[0];
    const QNVar* a = o.vars[1];
    const QNVar* b = o.vars[2];
    if (QN_FAST_MISS(!a->isPlainNumber() || !b->isPlainNumber() || !r->isPlainNumber())) return false;
    r->setNumber(op(a->numberValue(), b->numberValue()));
    return true;
}

inline bool sub(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x - y; });
}

inline bool mul(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x * y; });
}

inline bool less(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x < y ? 1.0 : 0.0; });
}

inline bool lessEqual(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x <= y ? 1.0 : 0.0; });
}

inline bool greater(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x > y ? 1.0 : 0.0; });
}

inline bool greaterEqual(const QNOrder& o) {
    return binary(o, [](double x, double y) { return x >= y ? 1.0 : 0.0; });
}

// goto: the target to jump to (its number: the order is
// saturate<uint32_t> of it), or false. A jump leaves the order status as it
// is.
inline bool gotoOrder(const QNOrder& o, double& target) {
    QNVar* r = o.vars[0];
    const QNVar* to = o.vars[1];
    if (QN_FAST_MISS(!to->isPlainNumber())) return false;
    // A handle result keeps its handle, as the general path leaves it. The
    // target is read before the result is written: they may be one.
    if (r->isPlainHandle()) {
        target = to->numberValue();
        return true;
    }
    if (!r->isPlainNumber()) return false;
    target = to->numberValue();
    r->setNumber(1.0);
    return true;
}

enum class Jump { kGeneral, kNext, kTo };

// The if_goto o on a condition already known: on to the next order, or to the
// target (its number, as for goto); kGeneral (nothing touched) when the order needs its general path.
inline Jump jumpOn(const QNOrder& o, bool taken, double& target) {
    QNVar* r = o.vars[0];
    const QNVar* to = o.vars[2];
    if (QN_FAST_MISS(!to->isPlainNumber())) return Jump::kGeneral;
    if (QN_FAST_MISS(!r->isPlainNumber())) {
        // A script's shared result last set by a handle order keeps its
        // handle, as the general path leaves it.
        if (!r->isPlainHandle()) return Jump::kGeneral;
        if (!taken) return Jump::kNext;
        target = to->numberValue();
        return Jump::kTo;
    }
    if (!taken) {
        r->setNumber(0.0);
        return Jump::kNext;
    }
    // The result first, then the target: the same variable jumps to 1.
    r->setNumber(1.0);
    target = to->numberValue();
    return Jump::kTo;
}

// if_goto: a number condition is true from 1 up.
inline Jump ifGoto(const QNOrder& o, double& target) {
    const QNVar* c = o.vars[1];
    if (QN_FAST_MISS(!c->isPlainNumber())) return Jump::kGeneral;
    return jumpOn(o, c->numberValue() >= 1.0, target);
}

#undef QN_FAST_MISS

}  // namespace qn::fast
