/*
 * Turns a finger position into a percent along the bar. Both touch handlers go through
 * followFinger before passing the touch to the base, and setPercent keeps the result in range when
 * the finger leaves the bar.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/render/ImageCache.h"

namespace engine {

std::shared_ptr<Slider> Slider::create(const std::string& barFile, const std::string& ballFile) {
    std::shared_ptr<Slider> slider(new Slider());
    slider->loadBarTexture(barFile);
    slider->loadBallTexture(ballFile);
    return slider;
}

Slider::Slider() { setTouchEnabled(true); }

void Slider::loadBarTexture(const std::string& file) {
    barFile = file;
    Size size;
    ImageCache::getInstance().getImageSize(file, size);
    setContentSize(size);
}

void Slider::setPercent(int p) { percent = p < 0 ? 0 : (p > 100 ? 100 : p); }

void Slider::followFinger(const Vec2& world) {
    float width = getContentSize().width;
    // A bar without width would mean dividing by zero.
    if (width <= 0) return;
    // On a bar 200 wide, x = 51 gives 25.5, rounded to 26; x = -10 gives -5, clamped to 0.
    setPercent(static_cast<int>(std::lround(convertToNodeSpace(world).x / width * 100)));
}

bool Slider::onTouchBegan(const Touch& touch) {
    followFinger(touch.location);
    return Widget::onTouchBegan(touch);
}

void Slider::onTouchMoved(const Touch& touch) {
    followFinger(touch.location);
    Widget::onTouchMoved(touch);
}

}  // namespace engine
