#pragma once

#include <string>
#include <vector>

namespace engine {

// A skeletal animation as the headless engine needs it: a name and its
// movements, each with a name and a length in seconds.
struct ArmatureData {
    struct Movement {
        std::string name;
        float duration = 0;
    };
    std::string name;
    std::vector<Movement> movements;
};

}  // namespace engine
