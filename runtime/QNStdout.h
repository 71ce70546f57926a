#pragma once

#include <functional>
#include <string_view>

namespace qn {

// The runtime's own copy of every error report goes to standard output, one
// line each. The host may filter the bytes (to convert them to UTF-8).
void writeStdout(std::string_view line);
void setStdoutFilter(std::function<std::string(std::string_view)> filter);

}  // namespace qn
