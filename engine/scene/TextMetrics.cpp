/*
 * Estimates a text block's size from its longest line and its line count: lines of 2 and 3 bytes
 * at size 20 give 30 by 40.
 */
#include "engine/scene/TextMetrics.h"

#include <algorithm>

namespace engine {

Size TextMetrics::estimate(const std::string& text, float fontSize) {
    if (text.empty()) return Size();
    std::size_t widest = 0, current = 0, lines = 1;
    for (char c : text) {
        if (c == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++lines;
        } else {
            ++current;
        }
    }
    // The last line has no newline to close it, so it is compared here.
    widest = std::max(widest, current);
    return Size(static_cast<float>(widest) * fontSize / 2, static_cast<float>(lines) * fontSize);
}

}  // namespace engine
