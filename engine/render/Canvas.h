#pragma once

#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

// A frame in pixels (origin top left, y down), opaque: what the renderer
// draws into and what a snapshot writes.
class Canvas {
public:
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };

    // Opaque black. A size that cannot be had (too large, not positive)
    // gives a canvas that is not ok(), draws nothing and writes no file.
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const;
    int width() const { return w; }
    int height() const { return h; }
    cairo_surface_t* surface() const { return image; }

    void clear();
    // Outside the canvas: all zero.
    Pixel pixel(int x, int y) const;
    // Outside the canvas: nothing. The alpha is ignored (the canvas is opaque).
    void setPixel(int x, int y, Pixel p);
    // False when the file cannot be written.
    bool writePng(const std::string& path) const;
    // Any PNG file as an opaque canvas (transparent parts over black); null
    // when it cannot be read.
    static std::unique_ptr<Canvas> readPng(const std::string& path);

private:
    int w;
    int h;
    cairo_surface_t* image;
};

}  // namespace engine
