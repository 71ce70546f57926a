/*
 * Resolves an image name to a sheet frame or an image file and sizes the sprite to match.
 */
#include "engine/scene/Sprite.h"

#include "engine/assets/SpriteFrameCache.h"
#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<Sprite> Sprite::create(const std::string& imageFile) {
    return std::shared_ptr<Sprite>(new Sprite(imageFile));
}

Sprite::Sprite(const std::string& file) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setImageFile(file);
}

void Sprite::setImageFile(const std::string& file) {
    imageFile = file;
    frame = file.empty() ? nullptr : SpriteFrameCache::getInstance().getSpriteFrame(file);
    // A sheet frame wins over an image file of the same name, and the image cache is then not
    // asked.
    if (frame) {
        setContentSize(frame->sourceSize);
        return;
    }
    Size size;
    ImageCache::getInstance().getImageSize(file, size);
    setContentSize(size);
}

}  // namespace engine
