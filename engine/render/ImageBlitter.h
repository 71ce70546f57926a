#pragma once

#include <cstdint>

typedef struct _cairo_surface cairo_surface_t;
struct _cairo_matrix;
typedef struct _cairo_matrix cairo_matrix_t;

namespace engine {

// The renderer's fast path for the most common draw, a whole image with an
// affine transform and an opacity straight onto the frame: sampled
// bilinearly with transparent surroundings (edges soften over a pixel, as
// with cairo) and composited over, one pixel span per row. cairo's general
// compositor does the same work several times slower for turned images.
class ImageBlitter {
public:
    // A 32-bit frame (alpha ignored) and the device rectangle drawn into.
    struct Target {
        uint32_t* pixels = nullptr;
        int stride = 0;  // in pixels
        int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
    };

    // `imageToDevice` maps image pixels (top left origin, y down) to frame
    // pixels. False (nothing drawn) for a transform that cannot be inverted
    // or is out of the fast path's range, and for an image that is neither
    // ARGB32 (premultiplied) nor RGB24.
    static bool draw(const Target& target, cairo_surface_t* image, const cairo_matrix_t& imageToDevice, double alpha);
};

}  // namespace engine
