#pragma once

#include <string>
#include <string_view>

namespace qn {

// Conversions between the system's GBK texts and UTF-8, for output and tests
// only: the runtime itself never converts texts. Nothing is dropped: a byte
// that is not GBK becomes U+FFFD in UTF-8 (so the output is always valid
// UTF-8), a byte sequence that does not convert to GBK passes unchanged.
std::string gbkToUtf8(std::string_view gbk);
std::string utf8ToGbk(std::string_view utf8);

}  // namespace qn
