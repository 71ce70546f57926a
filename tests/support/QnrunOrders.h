#pragma once

#include <string>
#include <vector>

namespace qn {
class QNHandler;
}

namespace qntest {

// The lines `qnrun --orders` (with more options, e.g. "--utf8") prints for
// one library: "library<TAB>order<TAB>remark".
std::vector<std::string> qnrunOrderLines(const std::string& qnrun, const std::string& library,
                                         const std::string& options = "");

// The same lines made from a library's own table, the remark's GBK bytes
// unchanged.
std::vector<std::string> tableLines(const std::string& name, const qn::QNHandler& library);

}  // namespace qntest
