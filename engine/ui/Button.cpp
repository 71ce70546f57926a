/*
 * Builds a touchable button from three image files and takes its content size from the normal one
 * alone.
 */
#include "engine/ui/Button.h"

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<Button> Button::create(const std::string& normal, const std::string& pressed,
                                       const std::string& disabled) {
    // The constructor is protected, so std::make_shared can't reach it; the pointer is built by
    // hand.
    std::shared_ptr<Button> button(new Button());
    button->loadTextures(normal, pressed, disabled);
    return button;
}

Button::Button() { setTouchEnabled(true); }

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    normalFile = normal;
    pressedFile = pressed;
    disabledFile = disabled;
    Size size;
    ImageCache::getInstance().getImageSize(normal, size);
    setContentSize(size);
}

}  // namespace engine
