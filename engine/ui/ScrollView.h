#pragma once

#include <memory>

#include "engine/ui/Widget.h"

namespace engine {

// A window (its content size) on a larger inner container that holds its
// children; children added to the scroll view go into the container. Vertical
// percents count from the top (0 shows the top), horizontal ones from the
// left. Timed scrolls run with the frames while the view is running.
class ScrollView : public Widget {
public:
    enum class Direction { None, Vertical, Horizontal, Both };

    static std::shared_ptr<ScrollView> create();
    const char* kind() const override { return "ScrollView"; }

    Direction getDirection() const { return direction; }
    void setDirection(Direction d) { direction = d; }
    const WidgetPtr& getInnerContainer() const { return inner; }
    // Never smaller than the view.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const { return inner->getContentSize(); }
    void setContentSize(const Size& size) override;

    void jumpToPercentVertical(float percent);
    void jumpToPercentHorizontal(float percent);
    // Scrolls over `seconds`; when attenuated it slows down towards the end.
    void scrollToPercentVertical(float percent, float seconds, bool attenuated);
    void scrollToPercentHorizontal(float percent, float seconds, bool attenuated);
    bool isAutoScrolling() const { return autoScrolling; }

    using Node::addChild;
    void addChild(const NodePtr& child, int z, int tag) override { inner->addChild(child, z, tag); }
    const std::vector<NodePtr>& getChildren() const override { return inner->getChildren(); }
    // Children live in the inner container; nodes attached to the view itself
    // are removed from the view.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren(bool cleanup = true) override { inner->removeAllChildren(cleanup); }

    void onEnter() override;
    void update(float dt) override;
    bool onTouchBegan(const Touch& touch) override;
    void onTouchMoved(const Touch& touch) override;

protected:
    ScrollView();
    bool clipsChildren() const override { return true; }

private:
    Vec2 clamp(const Vec2& p) const;
    float verticalTarget(float percent) const;
    float horizontalTarget(float percent) const;
    void startAutoScroll(const Vec2& target, float seconds, bool attenuated);

    WidgetPtr inner;
    Direction direction = Direction::Vertical;
    bool autoScrolling = false;
    bool attenuated = false;
    float duration = 0;
    float elapsed = 0;
    Vec2 from;
    Vec2 to;
};

}  // namespace engine
