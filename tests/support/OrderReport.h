#pragma once

#include <string>

#include "runtime/QNRuntimeTexts.h"

namespace qntest {

// The report of a failing order of a script (test/main.qns unless named):
// the order, its text (GBK) and the call as the listing writes it.
inline std::string report(const std::string& order, const std::string& text, const std::string& call,
                          const std::string& url = "test/main.qns") {
    return url + " api " + order + "() " + text + "    " + call;
}

// "%s()参数不足" for an order.
inline std::string tooFew(const std::string& order) {
    std::string format = qn::texts::kTooFewParams.gbk;
    return format.replace(format.find("%s"), 2, order);
}

}  // namespace qntest
