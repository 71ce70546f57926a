/*
 * Keeps a second list of attached nodes, sorted by z, beside the inherited children, and turns a
 * finger's position into events for one widget. findTouchTarget picks the widget from the child
 * tree; the touch handlers then store the position, update the highlight and tell the listener
 * through emit. Operations that may be given either kind of node look in the attached list first
 * and otherwise fall back to Node.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

namespace engine {

// The constructor is protected, so make_shared could not reach it.
WidgetPtr Widget::create() { return WidgetPtr(new Widget()); }

Widget::Widget() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

Widget::~Widget() {
    // Attached nodes that outlive the widget must not point back at it.
    for (auto& n : nodes) linkParent(*n, nullptr);
}

void Widget::removeChild(Node* child, bool clean) {
    // Attached nodes have this widget as parent too, so the parent link alone does not tell them
    // from children; the search of the list decides.
    if (child && child->getParent() == this &&
        std::any_of(nodes.begin(), nodes.end(), [&](const NodePtr& n) { return n.get() == child; })) {
        removeNode(child, clean);
        return;
    }
    Node::removeChild(child, clean);
}

void Widget::forEachExtraNode(const std::function<void(Node&)>& f) {
    // Works on a copy, so f may add or remove nodes without breaking the loop. The copy also keeps
    // each node alive until the loop ends, and a node removed by f on the way is still visited.
    std::vector<NodePtr> copy = nodes;
    for (auto& n : copy) f(*n);
}

void Widget::addNode(const NodePtr& node, int z, int t) {
    if (!canAdopt(node.get())) return;
    stampOrder(*node, z, t);
    linkParent(*node, this);
    // Goes behind nodes of equal z, so they keep the order they were added in: with z values 0, 1,
    // 1, 2 a new node of z 1 lands at index 3.
    auto at = std::upper_bound(nodes.begin(), nodes.end(), z,
                               [](int value, const NodePtr& n) { return value < n->getLocalZOrder(); });
    nodes.insert(at, node);
    // Last, so that onEnter finds the node already linked and listed.
    if (isRunning()) node->onEnter();
}

// With duplicate tags the first in drawing order wins, that is the lowest z.
NodePtr Widget::getNodeByTag(int t) const {
    for (const auto& n : nodes)
        if (n->getTag() == t) return n;
    return nullptr;
}

void Widget::removeNode(Node* node, bool clean) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const NodePtr& n) { return n.get() == node; });
    if (it == nodes.end()) return;
    // The list may hold the last reference, so this one keeps the node alive through the steps
    // below. It leaves the list before its callbacks run, and the parent link is cut only after
    // them, so onExit and cleanup still see the parent.
    NodePtr keep = *it;
    nodes.erase(it);
    if (keep->isRunning()) keep->onExit();
    if (clean) keep->cleanup();
    linkParent(*keep, nullptr);
}

void Widget::removeNodeByTag(int t, bool clean) {
    if (NodePtr n = getNodeByTag(t)) removeNode(n.get(), clean);
}

// Takes the front afresh each time instead of iterating, since the callbacks in removeNode may
// change the list.
void Widget::removeAllNodes(bool clean) {
    while (!nodes.empty()) removeNode(nodes.front().get(), clean);
}

// An attached node is taken out and put back without exit or enter, and it comes last among those
// of its new z, even if z did not change.
void Widget::reorderChild(Node* child, int z) {
    auto it = std::find_if(nodes.begin(), nodes.end(), [&](const NodePtr& n) { return n.get() == child; });
    if (it == nodes.end()) {
        Node::reorderChild(child, z);
        return;
    }
    NodePtr keep = *it;
    nodes.erase(it);
    stampOrder(*keep, z, keep->getTag());
    auto at = std::upper_bound(nodes.begin(), nodes.end(), z,
                               [](int value, const NodePtr& n) { return value < n->getLocalZOrder(); });
    nodes.insert(at, keep);
}

// A child with the right tag that is no widget is passed over and the search goes on.
WidgetPtr Widget::getChildWidgetByTag(int t) const {
    for (const auto& c : getChildren())
        if (c->getTag() == t)
            if (auto w = nodeAs<Widget>(c)) return w;
    return nullptr;
}

WidgetPtr Widget::getChildWidgetByName(const std::string& n) const {
    for (const auto& c : getChildren())
        if (c->getName() == n)
            if (auto w = nodeAs<Widget>(c)) return w;
    return nullptr;
}

// A whole branch is searched before the next sibling, so a deep match under the first child beats
// a direct second child. A non-widget child ends its branch.
WidgetPtr Widget::findWidgetByTag(int t) const {
    for (const auto& c : getChildren()) {
        auto w = nodeAs<Widget>(c);
        if (!w) continue;
        if (w->getTag() == t) return w;
        if (auto found = w->findWidgetByTag(t)) return found;
    }
    return nullptr;
}

WidgetPtr Widget::findWidgetByName(const std::string& n) const {
    for (const auto& c : getChildren()) {
        auto w = nodeAs<Widget>(c);
        if (!w) continue;
        if (w->getName() == n) return w;
        if (auto found = w->findWidgetByName(n)) return found;
    }
    return nullptr;
}

bool Widget::hitTest(const Vec2& world) const {
    const Size& size = getContentSize();
    // In node space the rectangle starts at the origin, so for a size of 100 by 40 the local point
    // (50, 20) hits and (120, 20) misses.
    return Rect(0, 0, size.width, size.height).containsPoint(convertToNodeSpace(world));
}

// An invisible widget hides its whole subtree, but a disabled one still lets its children take the
// touch. Children are asked from last to first, topmost first, and may be hit outside this
// widget's rectangle unless it clips.
WidgetPtr Widget::findTouchTarget(const Vec2& world) {
    if (!isVisible()) return nullptr;
    if (!clipsChildren() || hitTest(world)) {
        const auto& list = getChildren();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto w = nodeAs<Widget>(*it);
            if (!w) continue;
            if (auto target = w->findTouchTarget(world)) return target;
        }
    }
    if (enabled && touchEnabled && hitTest(world)) return std::static_pointer_cast<Widget>(shared_from_this());
    return nullptr;
}

void Widget::emit(TouchEventType type) {
    if (!touchListener) return;
    // The listener may replace itself or remove the widget.
    NodePtr keep = shared_from_this();
    // Calling a copy lets the listener assign a new one without destroying the function being run.
    TouchListener listener = touchListener;
    listener(*this, type);
}

bool Widget::onTouchBegan(const Touch& touch) {
    touchStartPos = touch.location;
    highlighted = true;
    emit(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(const Touch& touch) {
    touchMovePos = touch.location;
    // Sliding off the widget clears the highlight and sliding back sets it again.
    highlighted = hitTest(touch.location);
    emit(TouchEventType::Moved);
}

// The release point decides: over the widget, onReleased runs and then the listener hears Ended;
// elsewhere it hears Canceled and onReleased is skipped.
void Widget::onTouchEnded(const Touch& touch) {
    touchEndPos = touch.location;
    highlighted = false;
    if (hitTest(touch.location)) {
        onReleased();
        emit(TouchEventType::Ended);
    } else {
        emit(TouchEventType::Canceled);
    }
}

void Widget::onTouchCancelled(const Touch& touch) {
    touchEndPos = touch.location;
    highlighted = false;
    emit(TouchEventType::Canceled);
}

}  // namespace engine
