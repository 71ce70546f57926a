#pragma once

#include <cstdint>

namespace qn {

// One moving object of the scene, as the proximity queries see it: a point
// with a team and a size.
struct QNMovableInfo {
    uint32_t id = 0;
    uint32_t teamID = 0;
    double x = 0;  // centre, map pixels
    double y = 0;
    uint32_t w = 0;  // the queries take it as the object's diameter
    uint32_t h = 0;  // kept for the scripts; no query reads it
};

}  // namespace qn
