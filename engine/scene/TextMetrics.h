#pragma once

#include <string>

#include "engine/base/Types.h"

namespace engine {

// Headless text sizes: half the font size per byte (so a two-byte character
// is one em wide), one font size per line.
struct TextMetrics {
    static Size estimate(const std::string& text, float fontSize);
};

}  // namespace engine
