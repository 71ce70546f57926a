/*
 * Answers requests for image sizes and decoded images by path from maps, and goes to the disk only
 * for what they lack. Sizes and surfaces are filled independently, so asking for one does not load
 * the other. Both kinds of failure end in reportMissing and share its record, which keeps a bad
 * file to one log line. A size read from disk clears the failure marks, and that lets getSurface
 * try the file again.
 */
#include "engine/render/ImageCache.h"

#include <memory>

#include <cairo.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/PngReader.h"

namespace engine {

ImageCache& ImageCache::getInstance() {
    static ImageCache instance;
    return instance;
}

bool ImageCache::readPngSize(const std::string& fullPath, Size& size) {
    const PngReader::Result r = PngReader::readSize(fullPath);
    if (r.ok) size = Size(static_cast<float>(r.width), static_cast<float>(r.height));
    return r.ok;
}

bool ImageCache::getImageSize(const std::string& path, Size& size) {
    size = Size();
    if (path.empty()) return false;
    if (auto it = sizes.find(path); it != sizes.end()) {
        size = it->second;
        return true;
    }
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    PngReader::Result r;
    if (!full.empty()) r = PngReader::readSize(full);
    if (r.ok) {
        size = Size(static_cast<float>(r.width), static_cast<float>(r.height));
        sizes[path] = size;
        reported.erase(path);
        undecodable.erase(path);
        return true;
    }
    reportMissing(path, full, r);
    return false;
}

// An empty full path means the lookup found no file and the result holds nothing useful, so that
// case is tested first.
void ImageCache::reportMissing(const std::string& path, const std::string& full, const PngReader::Result& r) {
    if (reported[path]) return;
    reported[path] = true;
    if (full.empty())
        Log::assetFailed("image not found: " + path);
    else if (r.tooLarge)
        Log::assetFailed("image too large: " + path + " (" + r.why + ")");
    else
        Log::assetFailed("image unreadable: " + path);
}

void ImageCache::SurfaceFree::operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }

cairo_surface_t* ImageCache::getSurface(const std::string& path) {
    if (path.empty()) return nullptr;
    if (auto it = surfaces.find(path); it != surfaces.end()) return it->second.get();
    if (undecodable.count(path)) return nullptr;
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    PngReader::Result r;
    cairo_surface_t* s = full.empty() ? nullptr : PngReader::decode(full, r);
    if (s) {
        // The map takes ownership; the caller gets a borrowed pointer and must not destroy it.
        surfaces[path].reset(s);
        return s;
    }
    undecodable.insert(path);
    reportMissing(path, full, r);
    return nullptr;
}

bool ImageCache::forget(const std::string& path) {
    // The sum makes both erasures run, where a short-circuit "or" could skip the second.
    const bool kept = sizes.erase(path) + surfaces.erase(path) > 0;
    undecodable.erase(path);
    reported.erase(path);
    return kept;
}

// Destroys the cached surfaces, so pointers from getSurface must be dropped first. The record of
// logged files stays: one that still fails is not logged again.
void ImageCache::reloadAll() {
    sizes.clear();
    surfaces.clear();
    undecodable.clear();
}

}  // namespace engine
