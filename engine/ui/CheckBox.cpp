/*
 * Builds a touchable check box from two image files and measures it by the background.
 */
#include "engine/ui/CheckBox.h"

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<CheckBox> CheckBox::create(const std::string& backgroundFile, const std::string& crossFile) {
    std::shared_ptr<CheckBox> box(new CheckBox());
    box->loadTextures(backgroundFile, crossFile);
    return box;
}

CheckBox::CheckBox() { setTouchEnabled(true); }

void CheckBox::loadTextures(const std::string& background, const std::string& cross) {
    backgroundFile = background;
    crossFile = cross;
    Size size;
    // The cross may be larger or smaller than the background without changing the box's size.
    ImageCache::getInstance().getImageSize(background, size);
    setContentSize(size);
}

}  // namespace engine
