#pragma once

#include <cstdint>

namespace qn {

// A cell of the path-finding grid.
struct QNAStartPos {
    int32_t row = 0;
    int32_t col = 0;

    bool operator==(const QNAStartPos& o) const { return row == o.row && col == o.col; }
    bool operator!=(const QNAStartPos& o) const { return !(*this == o); }
};

}  // namespace qn
