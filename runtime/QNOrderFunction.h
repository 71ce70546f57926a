#pragma once

#include <cstdint>

namespace qn {

class QNHandler;
class QNScript;
struct QNOrder;

// An order's native implementation: a member function of a library bound to
// the library instance. A plain member-function pointer keeps the call in the
// run loop to one indirect call.
using QNOrderMethod = bool (QNHandler::*)(QNScript*, QNOrder*);

// The operators whose all-numbers case the run loop executes itself, without
// the call: the one list of them, with the body in QNFastPaths.h that both
// the run loop and the operator library run, and the variables (result
// included) the body reads. Only the operator library's own entries carry a
// fast path, so an order a later library shadows runs through its function
// like any other.
#define QN_FAST_OPERATORS(X)          \
    X(Assign, assign, 2)              \
    X(AddAssign, addAssign, 2)        \
    X(Increment, increment, 2)        \
    X(Decrement, decrement, 2)        \
    X(Add, add, 3)                    \
    X(Sub, sub, 3)                    \
    X(Mul, mul, 3)                    \
    X(Less, less, 3)                  \
    X(LessEqual, lessEqual, 3)        \
    X(Greater, greater, 3)            \
    X(GreaterEqual, greaterEqual, 3)
// The jumps, whose bodies give the target instead of going on.
#define QN_FAST_JUMPS(X)   \
    X(Goto, gotoOrder, 2)  \
    X(IfGoto, ifGoto, 3)
// A comparison whose result the if_goto right after it tests: the loop runs
// the pair without going round (set by QNScript::bind). The comparison's
// kind and body.
#define QN_FAST_PAIRS(X)                              \
    X(LessIfGoto, Less, less)                         \
    X(LessEqualIfGoto, LessEqual, lessEqual)          \
    X(GreaterIfGoto, Greater, greater)                \
    X(GreaterEqualIfGoto, GreaterEqual, greaterEqual)

enum class QNFastPath : uint8_t {
    kNone,
#define QN_FAST_KIND(kind, a, b) k##kind,
    QN_FAST_OPERATORS(QN_FAST_KIND) QN_FAST_JUMPS(QN_FAST_KIND) QN_FAST_PAIRS(QN_FAST_KIND)
#undef QN_FAST_KIND
    // The run loop's mark past an order table's last order (no library's).
    kEnd,
    kCount
};

struct QNOrderFunction {
    QNHandler* handler = nullptr;
    QNOrderMethod method = nullptr;
    QNFastPath fast = QNFastPath::kNone;

    explicit operator bool() const { return handler != nullptr; }
    bool operator()(QNScript* script, QNOrder* order) const { return (handler->*method)(script, order); }
};

// Turns a library's own member function into the common method type.
template <class Library>
constexpr QNOrderMethod orderMethod(bool (Library::*f)(QNScript*, QNOrder*)) {
    return static_cast<QNOrderMethod>(f);
}

}  // namespace qn
