#pragma once

#include <string>

#include "engine/base/Types.h"

namespace engine {

// One frame of a sprite sheet (docs/formats.md, sprite lists): a rectangle of
// the sheet's texture that shows an image of sourceSize once placed.
struct SpriteFrame {
    std::string name;
    // The texture image as a resource path.
    std::string texture;
    // In texture pixels, origin at the texture's top left, width and height
    // as the frame is shown. A rotated frame is stored a quarter turn
    // clockwise, so it covers height x width pixels of the texture.
    Rect rect;
    bool rotated = false;
    // Where the centre of the stored rectangle lies from the centre of the
    // untrimmed image, in pixels, y up.
    Vec2 offset;
    // The untrimmed image's size: the size a sprite of this frame takes.
    Size sourceSize;
};

}  // namespace engine
