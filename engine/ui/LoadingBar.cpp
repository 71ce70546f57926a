/*
 * Sets up a bar from an image and a percent; the content size is the whole image's, whatever the
 * percent.
 */
#include "engine/ui/LoadingBar.h"

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<LoadingBar> LoadingBar::create(const std::string& file, int percent) {
    std::shared_ptr<LoadingBar> bar(new LoadingBar());
    bar->loadTexture(file);
    // Through the setter, so a starting percent of 150 becomes 100.
    bar->setPercent(percent);
    return bar;
}

void LoadingBar::loadTexture(const std::string& file) {
    imageFile = file;
    Size size;
    ImageCache::getInstance().getImageSize(file, size);
    setContentSize(size);
}

}  // namespace engine
