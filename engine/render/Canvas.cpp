/*
 * Holds one opaque frame in a cairo RGB24 image surface and gives drawing, pixel and PNG access to
 * it. The constructor either gets a surface or leaves the pointer null with both sides 0, and the
 * methods that touch pixels test that pointer first. Pixels are read and written straight in the
 * surface's memory, so cairo is flushed before such access and told about a change after it. PNG
 * files are written by cairo but read through PngReader.
 */
#include "engine/render/Canvas.h"

#include <cairo.h>

#include "engine/render/PngReader.h"

namespace engine {

namespace {
// Beyond this a frame is surely a mistake; cairo's own limit is 32767.
constexpr int kMaxSide = 32767;
}  // namespace

Canvas::Canvas(int width, int height) : w(width), h(height), image(nullptr) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        w = h = 0;
        return;
    }
    image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through the status of the surface it returns, not by a null pointer.
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        image = nullptr;
        w = h = 0;
        return;
    }
    clear();
}

Canvas::~Canvas() {
    if (image) cairo_surface_destroy(image);
}

bool Canvas::ok() const { return image != nullptr; }

void Canvas::clear() {
    if (!image) return;
    cairo_t* cr = cairo_create(image);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

Canvas::Pixel Canvas::pixel(int x, int y) const {
    if (!image || x < 0 || y < 0 || x >= w || y >= h) return {};
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    // The stride counts bytes, so the row is found before the cast to words. A word 0x00112233
    // gives r 0x11, g 0x22, b 0x33.
    uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return Pixel{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
}

void Canvas::setPixel(int x, int y, Pixel p) {
    if (!image || x < 0 || y < 0 || x >= w || y >= h) return;
    cairo_surface_flush(image);
    unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    reinterpret_cast<uint32_t*>(row)[x] = uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b;
    cairo_surface_mark_dirty_rectangle(image, x, y, 1, 1);
}

bool Canvas::writePng(const std::string& path) const {
    if (!image) return false;
    cairo_surface_flush(image);
    return cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<Canvas> Canvas::readPng(const std::string& path) {
    PngReader::Result checked;
    cairo_surface_t* file = PngReader::decode(path, checked);
    if (!file) return nullptr;
    auto canvas = std::make_unique<Canvas>(cairo_image_surface_get_width(file), cairo_image_surface_get_height(file));
    if (canvas->ok()) {
        // The new canvas is already black and cairo paints over it by default, so a half
        // transparent white pixel ends as mid grey.
        cairo_t* cr = cairo_create(canvas->image);
        cairo_set_source_surface(cr, file, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(file);
    return canvas->ok() ? std::move(canvas) : nullptr;
}

}  // namespace engine
