#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/base/Types.h"
#include "engine/render/PngReader.h"

typedef struct _cairo_surface cairo_surface_t;

namespace engine {

// Image sizes by file, read once from the PNG header, and the decoded
// images, decoded only when something is drawn: a headless run that takes
// no picture needs only the sizes that sprites and buttons take.
class ImageCache {
public:
    static ImageCache& getInstance();

    // The image's size in pixels. A file that is missing, not a whole PNG
    // (see PngReader) or over the pixel budget gives false, size 0 and one
    // log line (once per file until it is found).
    bool getImageSize(const std::string& path, Size& size);
    // The size from a PNG file on disk.
    static bool readPngSize(const std::string& fullPath, Size& size);

    // The decoded image, owned by the cache (valid until reloadAll), or null
    // for a missing or unreadable file, which is logged once like a size.
    cairo_surface_t* getSurface(const std::string& path);

    // Forgets every size and image, as after the rendering context was lost.
    void reloadAll();
    // Forgets one file's size and image (it changed on disk): the next use
    // reads it again. True when something of it was kept.
    bool forget(const std::string& path);
    std::size_t cachedCount() const { return sizes.size(); }

private:
    ImageCache() = default;

    struct SurfaceFree {
        void operator()(cairo_surface_t* s) const;
    };
    void reportMissing(const std::string& path, const std::string& full, const PngReader::Result& r);

    std::map<std::string, Size> sizes;
    std::map<std::string, bool> reported;
    std::map<std::string, std::unique_ptr<cairo_surface_t, SurfaceFree>> surfaces;
    // Files that could not be decoded, not tried again until their size is
    // read anew (a file that appears later, such as a download).
    std::set<std::string> undecodable;
};

}  // namespace engine
