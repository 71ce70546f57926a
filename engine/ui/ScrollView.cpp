/*
 * Scrolls by moving an inner container behind a fixed view. Drags, percent jumps and timed scrolls
 * pass their target through clamp, so the container keeps covering the view. startAutoScroll only
 * records a timed scroll; update then moves the container frame by frame, until a jump or a new
 * touch cancels it or the time is up.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

namespace engine {

namespace {
// Shortest timed scroll, in seconds.
constexpr float kMinScrollTime = 0.01f;
}  // namespace

std::shared_ptr<ScrollView> ScrollView::create() { return std::shared_ptr<ScrollView>(new ScrollView()); }

void ScrollView::onEnter() {
    Widget::onEnter();
    // Here rather than at creation: a removal with clean-up drops the
    // update, and the view may be added again.
    scheduleUpdate();
}

void ScrollView::removeChild(Node* child, bool clean) {
    if (child && child->getParent() == inner.get())
        inner->removeChild(child, clean);
    else
        Widget::removeChild(child, clean);
}

ScrollView::ScrollView() : inner(Widget::create()) {
    setTouchEnabled(true);
    inner->setAnchorPoint(Vec2(0, 0));
    // addChild is redirected to the container and would add it to itself, so insertChild attaches
    // it to the view.
    insertChild(inner, 0, kInvalidTag);
}

void ScrollView::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // Applies the minimum again: a view that outgrew the container stretches it, while a smaller
    // view leaves its size alone. Either way the container returns to its top left corner.
    setInnerContainerSize(inner->getContentSize());
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    // A 100 by 100 view asked for 50 by 300 gets a container of 100 by 300, placed at (0, -200).
    inner->setContentSize(Size(std::max(size.width, view.width), std::max(size.height, view.height)));
    // A new container shows its top left corner.
    inner->setPosition(0, view.height - inner->getContentSize().height);
}

// Relies on the container being at least as large as the view, so the lower bound is never above
// 0. A view 100 high on a container 300 high allows y from -200 to 0.
Vec2 ScrollView::clamp(const Vec2& p) const {
    const Size& view = getContentSize();
    const Size& in = inner->getContentSize();
    return Vec2(std::min(0.0f, std::max(view.width - in.width, p.x)), std::min(0.0f, std::max(view.height - in.height, p.y)));
}

// With heights of 100 and 300 the span is -200: 0 percent gives -200, 25 gives -150 and 100 gives
// 0.
float ScrollView::verticalTarget(float percent) const {
    float span = getContentSize().height - inner->getContentSize().height;
    return span * (1 - percent / 100);
}

// With widths of 100 and 300, 25 percent gives x = -50.
float ScrollView::horizontalTarget(float percent) const {
    float span = inner->getContentSize().width - getContentSize().width;
    return -span * percent / 100;
}

void ScrollView::jumpToPercentVertical(float percent) {
    // Without this the next update would pull the container off the new position.
    autoScrolling = false;
    inner->setPosition(clamp(Vec2(inner->getPosition().x, verticalTarget(percent))));
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    autoScrolling = false;
    inner->setPosition(clamp(Vec2(horizontalTarget(percent), inner->getPosition().y)));
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool slowDown) {
    startAutoScroll(clamp(Vec2(inner->getPosition().x, verticalTarget(percent))), seconds, slowDown);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool slowDown) {
    startAutoScroll(clamp(Vec2(horizontalTarget(percent), inner->getPosition().y)), seconds, slowDown);
}

void ScrollView::startAutoScroll(const Vec2& target, float seconds, bool slowDown) {
    // Starts from the present position, so a scroll begun during another one carries on without a
    // jump.
    from = inner->getPosition();
    to = target;
    // Keeps the division in update away from zero.
    duration = std::max(seconds, kMinScrollTime);
    elapsed = 0;
    attenuated = slowDown;
    autoScrolling = true;
}

void ScrollView::update(float dt) {
    if (!autoScrolling) return;
    elapsed += dt;
    float t = std::min(1.0f, elapsed / duration);
    // Cubic ease-out: halfway through the time, 1 - 0.5 * 0.5 * 0.5 puts the container 0.875 of
    // the way along.
    float eased = attenuated ? 1 - (1 - t) * (1 - t) * (1 - t) : t;
    inner->setPosition(from + (to - from) * eased);
    if (t >= 1) autoScrolling = false;
}

bool ScrollView::onTouchBegan(const Touch& touch) {
    autoScrolling = false;
    return Widget::onTouchBegan(touch);
}

void ScrollView::onTouchMoved(const Touch& touch) {
    Vec2 delta = touch.location - touch.previousLocation;
    if (direction == Direction::Vertical || direction == Direction::None) delta.x = 0;
    if (direction == Direction::Horizontal || direction == Direction::None) delta.y = 0;
    inner->setPosition(clamp(inner->getPosition() + delta));
    Widget::onTouchMoved(touch);
}

}  // namespace engine
