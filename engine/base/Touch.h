#pragma once

#include "engine/base/Types.h"

namespace engine {

// One finger's touch, in design-resolution coordinates (origin bottom left).
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
};

}  // namespace engine
