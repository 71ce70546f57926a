/*
 * Cuts text to area - 1 bytes, the room printf's terminating 0 leaves: with area 4, both functions
 * turn "abcdef" into "abc".
 */
#include "runtime/QNFormat.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace qn {

std::string formatArea(std::size_t area, const char* format, ...) {
    std::vector<char> buf(area);
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf.data(), area, format, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(buf.data(), static_cast<std::size_t>(n) < area ? n : area - 1);
}

std::string clipArea(std::string text, std::size_t area) {
    // Area 0 leaves the text whole.
    if (area && text.size() > area - 1) text.resize(area - 1);
    return text;
}

}  // namespace qn
