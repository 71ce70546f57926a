#pragma once

namespace qn {

// A point in map pixels.
struct QNPos {
    double x = 0;
    double y = 0;
};

}  // namespace qn
