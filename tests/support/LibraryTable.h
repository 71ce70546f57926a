#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qn {
class QNHandler;
class QNScript;
}

namespace qntest {

// Every order remark and every error text of a library decodes to its
// readable form.
void expectReadable(const qn::QNHandler& library);

// The order names of a library in table order.
std::vector<std::string> orderNames(const qn::QNHandler& library);

// (order name, readable remark) in table order.
using OrderRemarks = std::vector<std::pair<std::string, std::string>>;
OrderRemarks orderRemarks(const qn::QNHandler& library);

// The order names of a library in table order; each order must be registered
// on the script with its remark.
std::vector<std::string> registeredOrders(const qn::QNHandler& library, const qn::QNScript& script);

}  // namespace qntest
