/*
 * Sizes a nine-patch node from a preferred size, falling back to the image's own size for each
 * side that is not positive.
 */
#include "engine/scene/NinePatchSprite.h"

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<NinePatchSprite> NinePatchSprite::create(const std::string& imageFile, const Rect& capInsets,
                                                         const Size& preferredSize) {
    return std::shared_ptr<NinePatchSprite>(new NinePatchSprite(imageFile, capInsets, preferredSize));
}

NinePatchSprite::NinePatchSprite(const std::string& file, const Rect& insets, const Size& preferred)
    : imageFile(file), capInsets(insets) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // Must come before setPreferredSize, which reads originalSize.
    ImageCache::getInstance().getImageSize(file, originalSize);
    setPreferredSize(preferred);
}

void NinePatchSprite::setPreferredSize(const Size& s) {
    // A 40 by 20 image with preferred size (100, 0) becomes 100 by 20.
    setContentSize(Size(s.width > 0 ? s.width : originalSize.width, s.height > 0 ? s.height : originalSize.height));
}

}  // namespace engine
