#pragma once

#include <map>
#include <string>

#include "engine/base/Types.h"

namespace engine {

// Image sizes by file, read once from the PNG header. Nothing is decoded:
// the headless engine needs only the size that sprites and buttons take.
class ImageCache {
public:
    static ImageCache& getInstance();

    // The image's size in pixels. A file that is missing or not a PNG gives
    // false, size 0 and one log line (once per file until it is found).
    bool getImageSize(const std::string& path, Size& size);
    // The size from a PNG file on disk.
    static bool readPngSize(const std::string& fullPath, Size& size);

    // Forgets every size, as after the rendering context was lost.
    void reloadAll() { sizes.clear(); }
    std::size_t cachedCount() const { return sizes.size(); }

private:
    ImageCache() = default;

    std::map<std::string, Size> sizes;
    std::map<std::string, bool> reported;
};

}  // namespace engine
