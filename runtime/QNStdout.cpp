/*
 * Writes text to standard output one line at a time, passing it first through an optional
 * process-wide filter. The filter sees the line without its newline, and each line is flushed at
 * once.
 */
#include "runtime/QNStdout.h"

#include <cstdio>
#include <string>

namespace qn {

namespace {

std::function<std::string(std::string_view)>& filterSlot() {
    static std::function<std::string(std::string_view)> filter;
    return filter;
}

}  // namespace

void writeStdout(std::string_view line) {
    auto& filter = filterSlot();
    if (filter) {
        std::string text = filter(line);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setStdoutFilter(std::function<std::string(std::string_view)> filter) { filterSlot() = std::move(filter); }

}  // namespace qn
