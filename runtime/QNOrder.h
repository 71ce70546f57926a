#pragma once

#include <limits>
#include <string>
#include <vector>

#include "runtime/QNOrderFunction.h"
#include "runtime/QNVarList.h"

namespace qn {

class QNVar;

// One compiled instruction: its names as loaded, the variables they resolved
// to at load time, and the order function bound at its first execution.
struct QNOrder {
    // The run loop's fields first: binding and the first variables share a
    // cache line.
    QNOrderFunction binding;
    QNVarList vars;  // [0] result, [1..] inputs
    // A jump's last target inside the table, as its number and its order:
    // the run loop goes there on a compare of the number, so that the next
    // order's loads need not wait for the number's conversion. Never
    // matches until set (NaN equals nothing).
    double jumpFrom = std::numeric_limits<double>::quiet_NaN();
    QNOrder* jumpTo = nullptr;
    std::vector<std::string> params;  // [0] order name, [1] result, [2..] inputs
    QNVar* funcVar = nullptr;  // the handle variable of an "exec@2" call

    // vars[i], or null when the order has fewer (an optional input not given).
    QNVar* getParam(std::size_t i) const { return i < vars.size() ? vars[i] : nullptr; }
    // vars[0] without the test: every order that runs was loaded with its
    // result (a load that fails part way leaves no orders).
    QNVar* result() const { return vars[0]; }
    const std::string& getName() const { return params[0]; }
    // Inputs given (result excluded).
    std::size_t inputCount() const { return vars.empty() ? 0 : vars.size() - 1; }
};

// Two cache lines on a 64-bit build, and a shift from an index to an order.
static_assert(sizeof(void*) != 8 || sizeof(QNOrder) == 128, "an order fills two cache lines");

}  // namespace qn
