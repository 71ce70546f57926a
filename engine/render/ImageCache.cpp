#include "engine/render/ImageCache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <png.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

// The cache writes its own log line; libpng's messages would only repeat it.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects: libpng reports errors with longjmp.
bool pngHeaderSize(std::FILE* file, png_uint_32* width, png_uint_32* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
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

}  // namespace

ImageCache& ImageCache::getInstance() {
    static ImageCache instance;
    return instance;
}

bool ImageCache::readPngSize(const std::string& fullPath, Size& size) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fullPath.c_str(), "rb"));
    if (!file) return false;
    png_uint_32 w = 0, h = 0;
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
        undecodable.erase(path);
        return true;
    }
    size = Size();
    reportMissing(path, full);
    return false;
}

void ImageCache::reportMissing(const std::string& path, const std::string& full) {
    if (!reported[path]) {
        reported[path] = true;
        Log::assetFailed(full.empty() ? "image not found: " + path : "image unreadable: " + path);
    }
}

void ImageCache::SurfaceFree::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

cairo_surface_t* ImageCache::getSurface(const std::string& path) {
    if (path.empty()) return nullptr;
    if (auto it = surfaces.find(path); it != surfaces.end()) return it->second.get();
    if (undecodable.count(path)) return nullptr;
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    cairo_surface_t* s = full.empty() ? nullptr : cairo_image_surface_create_from_png(full.c_str());
    if (s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        surfaces[path].reset(s);
        return s;
    }
    if (s) cairo_surface_destroy(s);
    undecodable.insert(path);
    reportMissing(path, full);
    return nullptr;
}

bool ImageCache::forget(const std::string& path) {
    const bool kept = sizes.erase(path) + surfaces.erase(path) > 0;
    undecodable.erase(path);
    reported.erase(path);
    return kept;
}

void ImageCache::reloadAll() {
    sizes.clear();
    surfaces.clear();
    undecodable.clear();
}

}  // namespace engine
