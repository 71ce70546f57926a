/*
 * Stores one image file name and takes the view's content size from that image, both at creation
 * and on each later loadTexture.
 */
#include "engine/ui/ImageView.h"

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<ImageView> ImageView::create(const std::string& file) {
    std::shared_ptr<ImageView> view(new ImageView());
    view->loadTexture(file);
    return view;
}

void ImageView::loadTexture(const std::string& file) {
    imageFile = file;
    Size size;
    ImageCache::getInstance().getImageSize(file, size);
    setContentSize(size);
}

}  // namespace engine
