#pragma once

#include <cstddef>
#include <string>

namespace qn {

// printf into a fixed work area of `area` bytes; a text that would overrun it
// is cut at area - 1 bytes instead. Reports are formatted this way so that a
// very long URL or name can never overrun a buffer.
std::string formatArea(std::size_t area, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Cuts a text to at most area - 1 bytes.
std::string clipArea(std::string text, std::size_t area);

}  // namespace qn
