#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

// PNG files read without trusting what they claim: the whole chunk
// structure is checked against the file (every length inside it, every
// checksum right, IHDR first, image data, IEND) and the size against the
// pixel budget before anything is allocated for the pixels, and libpng is
// held to the same limits while it decodes.
class PngReader {
public:
    // The pixel budget of one image: 4096 x 4096, 64 MiB decoded. It is the
    // largest texture the phones this runs on are sure to take (4096 is the
    // side many of their GPUs stop at), so a larger image could not be shown
    // there either; a file of a few hundred bytes must not make us take
    // gigabytes.
    static constexpr uint64_t kMaxPixels = 4096ull * 4096;
    // cairo takes no image side longer than this.
    static constexpr uint32_t kMaxSide = 32767;
    // Any one ancillary chunk libpng keeps or inflates (text, ICC profile).
    static constexpr uint32_t kMaxChunkBytes = 8u << 20;

    struct Result {
        bool ok = false;
        uint32_t width = 0, height = 0;
        // Set when the file is a sound PNG but over the budget.
        bool tooLarge = false;
        std::string why;
    };

    // The size of the PNG in `file` (read from its start to its IEND).
    static Result readSize(std::FILE* file);
    static Result readSize(const std::string& path);

    // The decoded image as cairo takes it (ARGB32 premultiplied, RGB24
    // without alpha), the caller's to destroy; null for a file readSize
    // refuses (its result in `checked`) or libpng cannot decode (`checked`
    // ok, the reason in its `why`).
    static cairo_surface_t* decode(const std::string& path, Result& checked);
    static cairo_surface_t* decode(std::FILE* file, Result& checked);
};

}  // namespace engine
