/*
 * Tests touches against an ordered list of shapes and keeps the outcome for a script that polls
 * it. Each touch that begins here updates the hit flag and the shape number, guide step or not;
 * the active flag in StageState only decides whether the touch is claimed.
 */
#include "stage/GuideLayer.h"

#include "stage/GameLayer.h"
#include "stage/StageState.h"
#include "util/QNCommon.h"

bool GuideLayer::Rect::contains(double px, double py) const {
    return px >= x && px <= x + w && py >= y && py <= y + h;
}

bool GuideLayer::Circle::contains(double px, double py) const { return qn::QNCommon::vectLength(px, py, x, y) <= r; }

std::shared_ptr<GuideLayer> GuideLayer::create() { return std::shared_ptr<GuideLayer>(new GuideLayer()); }

GuideLayer::GuideLayer() {
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
}

std::shared_ptr<GuideLayer> GuideLayer::find() {
    std::shared_ptr<GameLayer> game = GameLayer::find();
    if (!game) return nullptr;
    return engine::nodeAs<GuideLayer>(game->getChildByTag(kTag));
}

void GuideLayer::addRect(double x, double y, double w, double h) { shapes.push_back(std::make_shared<Rect>(x, y, w, h)); }

void GuideLayer::addCircle(double x, double y, double r) { shapes.push_back(std::make_shared<Circle>(x, y, r)); }

void GuideLayer::clearAllShape() {
    shapes.clear();
    touchResult = 0;
}

bool GuideLayer::testTouch(double x, double y, uint32_t& number) const {
    number = 0;
    if (shapes.empty()) return true;
    // Numbers follow the order of adding: with a rectangle added first and a circle second, a
    // point in both gives 1 and a point in the circle alone gives 2.
    uint32_t n = 0;
    for (const auto& shape : shapes) {
        ++n;
        if (shape->contains(x, y)) {
            number = n;
            return true;
        }
    }
    return false;
}

bool GuideLayer::onTouchBegan(const engine::Touch& touch) {
    // Shapes are in the game layer's coordinates.
    engine::Vec2 p = touch.location;
    if (engine::Node* parent = getParent()) p = p - parent->getPosition();
    // The flag is needed beside the number, as 0 comes from a miss and from an empty list alike.
    lastTouchHit = testTouch(p.x, p.y, touchResult);
    // Swallowed even on a hit: the waiting script acts on the shape number.
    return StageState::get().isGuideActive();
}
