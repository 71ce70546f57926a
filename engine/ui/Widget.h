#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Touch.h"
#include "engine/scene/Node.h"

namespace engine {

enum class TouchEventType { Began = 0, Moved = 1, Ended = 2, Canceled = 3 };

// A UI element. Its children are its widget children; non-widget nodes are
// attached separately (addNode) and drawn with it, each with its own tag.
// A widget gets touches from the UI layer it is under: the topmost visible,
// enabled, touch-enabled widget under the finger takes the touch and tells
// its listener began, moved, and ended (released over it) or canceled.
class Widget : public Node {
public:
    using TouchListener = std::function<void(Widget& sender, TouchEventType type)>;

    static std::shared_ptr<Widget> create();
    ~Widget() override;
    const char* kind() const override { return "Widget"; }

    // A child, or else an attached node.
    void removeChild(Node* child, bool cleanup = true) override;

    bool isEnabled() const { return enabled; }
    void setEnabled(bool e) { enabled = e; }
    // Bright: shown normally; not bright: greyed.
    bool isBright() const { return bright; }
    void setBright(bool b) { bright = b; }
    bool isTouchEnabled() const { return touchEnabled; }
    void setTouchEnabled(bool t) { touchEnabled = t; }
    // Pressed by a finger that is still over it.
    bool isHighlighted() const { return highlighted; }

    // One listener; a new one replaces the old.
    void addTouchEventListener(TouchListener listener) { touchListener = std::move(listener); }
    bool hasTouchEventListener() const { return static_cast<bool>(touchListener); }
    // World coordinates of the last touch's begin, move and end.
    const Vec2& getTouchStartPos() const { return touchStartPos; }
    const Vec2& getTouchMovePos() const { return touchMovePos; }
    const Vec2& getTouchEndPos() const { return touchEndPos; }

    // Attached non-widget nodes, in drawing order.
    void addNode(const NodePtr& node) { addNode(node, node ? node->getLocalZOrder() : 0, node ? node->getTag() : kInvalidTag); }
    void addNode(const NodePtr& node, int z) { addNode(node, z, node ? node->getTag() : kInvalidTag); }
    void addNode(const NodePtr& node, int z, int tag);
    NodePtr getNodeByTag(int tag) const;
    const std::vector<NodePtr>& getNodes() const { return nodes; }
    void removeNode(Node* node, bool cleanup = true);
    void removeNodeByTag(int tag, bool cleanup = true);
    void removeAllNodes(bool cleanup = true);

    // Widget children by tag or name.
    std::shared_ptr<Widget> getChildWidgetByTag(int tag) const;
    std::shared_ptr<Widget> getChildWidgetByName(const std::string& name) const;
    // The first widget below this one (depth first, in child order).
    std::shared_ptr<Widget> findWidgetByTag(int tag) const;
    std::shared_ptr<Widget> findWidgetByName(const std::string& name) const;

    // Whether a world point is on the widget's content rectangle.
    bool hitTest(const Vec2& world) const;
    // The widget of this subtree that takes a touch at the world point.
    std::shared_ptr<Widget> findTouchTarget(const Vec2& world);

    virtual bool onTouchBegan(const Touch& touch);
    virtual void onTouchMoved(const Touch& touch);
    virtual void onTouchEnded(const Touch& touch);
    virtual void onTouchCancelled(const Touch& touch);

protected:
    Widget();
    void forEachExtraNode(const std::function<void(Node&)>& f) override;
    void reorderChild(Node* child, int z) override;
    // A widget that shows only what is inside its rectangle.
    virtual bool clipsChildren() const { return false; }
    // Released over the widget, before the listener hears of it.
    virtual void onReleased() {}
    void emit(TouchEventType type);

private:
    std::vector<NodePtr> nodes;
    bool enabled = true;
    bool bright = true;
    bool touchEnabled = false;
    bool highlighted = false;
    TouchListener touchListener;
    Vec2 touchStartPos;
    Vec2 touchMovePos;
    Vec2 touchEndPos;
};

using WidgetPtr = std::shared_ptr<Widget>;

}  // namespace engine
