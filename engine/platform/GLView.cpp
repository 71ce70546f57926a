/*
 * Works out how a design area is scaled and placed in the frame. Both setters end in apply(),
 * which rebuilds the scales, design size and viewport; the getters and frameToDesign() read those
 * results.
 */
#include "engine/platform/GLView.h"

#include <algorithm>
#include <cmath>

namespace engine {

void GLView::setFrameSize(float width, float height) {
    frameSize = Size(width, height);
    apply();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy p) {
    requestedDesign = Size(width, height);
    policy = p;
    designSet = width > 0 && height > 0;
    apply();
}

void GLView::apply() {
    if (!designSet) {
        designSize = frameSize;
        scaleX = scaleY = 1;
        viewport = Rect(0, 0, frameSize.width, frameSize.height);
        return;
    }
    // Restarts from the requested size, since the fixed policies overwrite one side of
    // `designSize` and a later frame change must not build on that.
    designSize = requestedDesign;
    scaleX = frameSize.width / designSize.width;
    scaleY = frameSize.height / designSize.height;
    switch (policy) {
    // For a 1920x1080 frame and a 960x640 design the scales are 2 and 1.6875. This takes 2, giving
    // a 1920x1280 viewport at y = -100; ShowAll takes 1.6875 and gets 1620x1080 at x = 150.
    case ResolutionPolicy::NoBorder: scaleX = scaleY = std::max(scaleX, scaleY); break;
    case ResolutionPolicy::ShowAll: scaleX = scaleY = std::min(scaleX, scaleY); break;
    case ResolutionPolicy::FixedHeight:
        scaleX = scaleY;
        designSize.width = scaleX > 0 ? std::ceil(frameSize.width / scaleX) : designSize.width;
        break;
    case ResolutionPolicy::FixedWidth:
        scaleY = scaleX;
        designSize.height = scaleY > 0 ? std::ceil(frameSize.height / scaleY) : designSize.height;
        break;
    case ResolutionPolicy::ExactFit:
    case ResolutionPolicy::Unknown: break;
    }
    float w = designSize.width * scaleX;
    float h = designSize.height * scaleY;
    viewport = Rect((frameSize.width - w) / 2, (frameSize.height - h) / 2, w, h);
}

Size GLView::getVisibleSize() const {
    if (designSet && policy == ResolutionPolicy::NoBorder && scaleX > 0 && scaleY > 0)
        return Size(frameSize.width / scaleX, frameSize.height / scaleY);
    return designSize;
}

Vec2 GLView::getVisibleOrigin() const {
    if (designSet && policy == ResolutionPolicy::NoBorder) {
        Size visible = getVisibleSize();
        // In that NoBorder case 960x540 units are visible, starting at (0, 50).
        return Vec2((designSize.width - visible.width) / 2, (designSize.height - visible.height) / 2);
    }
    return Vec2();
}

Vec2 GLView::frameToDesign(const Vec2& pixel) const {
    if (scaleX == 0 || scaleY == 0) return Vec2();
    float x = (pixel.x - viewport.origin.x) / scaleX;
    // Flips y before undoing the viewport offset: the top pixel row gives (1080 - 0 + 100) / 2 =
    // 590, the upper visible edge.
    float y = (frameSize.height - pixel.y - viewport.origin.y) / scaleY;
    return Vec2(x, y);
}

}  // namespace engine
