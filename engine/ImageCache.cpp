/*
 * Finds the pixel size of PNG images from their header, without decoding pixels. getImageSize
 * answers from the sizes kept by path, else resolves the path through FileUtils and has
 * pngHeaderSize read the file, with libpng when its header is there at build time and by hand
 * otherwise. Only successes are kept, so a path that failed is looked up again at the next call.
 */
#include "engine/ImageCache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/FileUtils.h"
#include "engine/Log.h"

#if __has_include(<png.h>)
#include <png.h>
#define QN_ENGINE_LIBPNG 1
#endif

namespace engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

#ifdef QN_ENGINE_LIBPNG
// Kept free of C++ objects: libpng reports errors with longjmp.
bool pngHeaderSize(std::FILE* file, png_uint_32* width, png_uint_32* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A libpng error in the reads below lands here a second time, with a nonzero result, so the
    // structs are freed on this path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
#else
// The signature and the IHDR chunk, which the format puts first.
bool pngHeaderSize(std::FILE* file, uint32_t* width, uint32_t* height) {
    // 8 signature bytes, 4 of chunk length, 4 of chunk type, then width at 16 and height at 20, 4
    // each.
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    // PNG stores numbers high byte first: 0, 0, 2, 128 gives 2 * 256 + 128 = 640.
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    *width = be32(head + 16);
    *height = be32(head + 20);
    return *width > 0 && *height > 0;
}
#endif

}  // namespace

ImageCache& ImageCache::getInstance() {
    static ImageCache instance;
    return instance;
}

bool ImageCache::readPngSize(const std::string& fullPath, Size& size) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fullPath.c_str(), "rb"));
    if (!file) return false;
#ifdef QN_ENGINE_LIBPNG
    png_uint_32 w = 0, h = 0;
#else
    uint32_t w = 0, h = 0;
#endif
    if (!pngHeaderSize(file.get(), &w, &h)) return false;
    size = Size(static_cast<float>(w), static_cast<float>(h));
    return true;
}

bool ImageCache::getImageSize(const std::string& path, Size& size) {
    size = Size();
    if (path.empty()) return false;
    if (auto it = sizes.find(path); it != sizes.end()) {
        size = it->second;
        return true;
    }
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    if (!full.empty() && readPngSize(full, size)) {
        sizes[path] = size;
        reported.erase(path);
        return true;
    }
    size = Size();
    // A path asked for every frame would flood the log, so its failure is written once.
    if (!reported[path]) {
        reported[path] = true;
        Log::write(full.empty() ? "image not found: " + path : "image unreadable: " + path);
    }
    return false;
}

}  // namespace engine
