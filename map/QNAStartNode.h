#pragma once

#include <cstdint>

namespace qn {

// One cell reached by a search. Costs are unsigned and wrap like the game's
// own arithmetic; h is the squared cell distance to the goal, not scaled by
// the step cost, which makes the search strongly goal-directed.
struct QNAStartNode {
    QNAStartNode* parent = nullptr;  // null for the start node
    uint32_t g = 0;
    uint32_t h = 0;
    uint32_t f = 0;
    int32_t row = 0;
    int32_t col = 0;
};

}  // namespace qn
