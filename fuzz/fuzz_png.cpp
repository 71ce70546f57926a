// Arbitrary bytes as a PNG file: its size read and its pixels decoded, as a
// sprite's image is. A file may claim any size or chunk length; nothing
// past the pixel budget may be taken.

#include <cstdint>
#include <cstdio>

#include <cairo.h>

#include "engine/render/PngReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    engine::PngReader::readSize(file);
    std::rewind(file);
    engine::PngReader::Result checked;
    if (cairo_surface_t* image = engine::PngReader::decode(file, checked)) cairo_surface_destroy(image);
    std::fclose(file);
    return 0;
}
