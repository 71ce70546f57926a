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
// the call. Only the operator library's own entries carry one, so an order a
// later library shadows runs through its function like any other.
enum class QNFastPath : uint8_t {
    kNone,
    kAssign,
    kAddAssign,
    kIncrement,
    kDecrement,
    kAdd,
    kSub,
    kMul,
    kLess,
    kLessEqual,
    kGreater,
    kGreaterEqual,
    kGoto,
    kIfGoto,
    // A comparison whose result the if_goto right after it tests: the loop
    // runs the pair without going round (set by QNScript::bind).
    kLessIfGoto,
    kLessEqualIfGoto,
    kGreaterIfGoto,
    kGreaterEqualIfGoto,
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
