#pragma once

#include <string>
#include <string_view>

namespace qn {

// Conversions between the system's GBK texts and UTF-8, for output and tests
// only: the runtime itself never converts texts. A byte sequence that does not
// convert is passed through unchanged rather than dropped.
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

}  // namespace qn
