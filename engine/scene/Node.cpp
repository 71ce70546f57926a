/*
 * Keeps the scene tree: sibling order, parent links, transforms and the running state. Adding a
 * child checks it, stamps it, inserts it in sorted place and enters it if the parent runs;
 * detaching takes it off the list, exits it, optionally cleans it up and then unlinks it. Entering
 * and exiting resume and pause the node in the shared scheduler and action manager, while cleanup
 * drops its entries there, along with those of its subtree.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/scene/Component.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
}

NodePtr Node::create() { return NodePtr(new Node()); }

Node::Node() : arrival(nextArrival()) {}

Node::~Node() {
    // A child held elsewhere outlives this node, so its plain parent pointer must be cleared.
    for (auto& child : children) child->parent = nullptr;
}

uint64_t Node::nextArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent)
        if (!n->visible) return false;
    return true;
}

void Node::setLocalZOrder(int z) {
    // Only the parent can move the node within its sorted list; a parentless node just records the
    // value.
    if (parent)
        parent->reorderChild(this, z);
    else
        stampOrder(*this, z, tag);
}

void Node::reorderChild(Node* child, int z) {
    // Widgets keep attached nodes outside `children`; those re-order there.
    auto it = std::find_if(children.begin(), children.end(), [&](const NodePtr& c) { return c.get() == child; });
    if (it == children.end()) {
        stampOrder(*child, z, child->tag);
        return;
    }
    // Holds the child while it is off the list, since the list may be its only owner. It must be
    // out before insertChild searches, because its old place may not fit the new z-order.
    NodePtr keep = *it;
    children.erase(it);
    insertChild(keep, z, keep->tag);
}

void Node::stampOrder(Node& node, int z, int t) {
    node.zOrder = z;
    node.tag = t;
    node.arrival = nextArrival();
}

void Node::insertChild(const NodePtr& child, int z, int t) {
    stampOrder(*child, z, t);
    child->parent = this;
    // Lands after all equals: inserting z 0 into 0, 0, 5 gives index 2. The search relies on the
    // list being sorted already.
    auto at = std::upper_bound(children.begin(), children.end(), z,
                               [](int value, const NodePtr& c) { return value < c->zOrder; });
    children.insert(at, child);
}

bool Node::isAncestorOrSelf(const Node* node) const {
    for (const Node* n = this; n; n = n->parent)
        if (n == node) return true;
    return false;
}

bool Node::canAdopt(const Node* node) const {
    if (!node || node->parent) return false;
    // An ancestor as a child would make the tree a loop.
    int level = 0;
    for (const Node* n = this; n; n = n->parent) {
        if (n == node) return false;
        // Counts this node and its ancestors, so level ends as this node's depth, 1 for a root. At
        // kMaxDepth there is no room for even a lone child.
        if (++level >= kMaxDepth) return false;
    }
    // The levels the new subtree brings, children and carried nodes alike,
    // walked without recursion.
    std::vector<std::pair<Node*, int>> open{{const_cast<Node*>(node), level + 1}};
    while (!open.empty()) {
        Node* n = open.back().first;
        const int at = open.back().second;
        open.pop_back();
        // Under a node at level 999, a lone node sits at 1000 and passes, but one with a child
        // reaches 1001 and is refused.
        if (at > kMaxDepth) return false;
        for (const auto& c : n->getChildren()) open.emplace_back(c.get(), at + 1);
        n->forEachExtraNode([&](Node& extra) { open.emplace_back(&extra, at + 1); });
    }
    return true;
}

void Node::addChild(const NodePtr& child, int z, int t) {
    if (!canAdopt(child.get())) return;
    insertChild(child, z, t);
    // Entering comes after linking, so the child's onEnter already sees its parent and place in
    // the list.
    if (running) child->onEnter();
}

NodePtr Node::getChildByTag(int t) const {
    for (const auto& c : getChildren())
        if (c->tag == t) return c;
    return nullptr;
}

NodePtr Node::takeChild(Node* child) {
    auto it = std::find_if(children.begin(), children.end(), [&](const NodePtr& c) { return c.get() == child; });
    if (it == children.end()) return nullptr;
    NodePtr keep = *it;
    children.erase(it);
    return keep;
}

void Node::detachChild(Node* child, bool clean) {
    NodePtr keep = takeChild(child);
    if (!keep) return;
    // The child is off the list by now, but its parent link stands until exit and clean-up are
    // done. The local pointer keeps it alive throughout.
    if (keep->running) keep->onExit();
    if (clean) keep->cleanup();
    keep->parent = nullptr;
}

void Node::removeChild(Node* child, bool clean) { detachChild(child, clean); }

void Node::removeChildByTag(int t, bool clean) {
    if (NodePtr c = getChildByTag(t)) removeChild(c.get(), clean);
}

void Node::removeAllChildren(bool clean) {
    while (!children.empty()) detachChild(children.front().get(), clean);
}

void Node::removeFromParent(bool clean) {
    if (parent) parent->removeChild(this, clean);
}

AffineTransform Node::getNodeToParentTransform() const {
    // Clockwise rotation in a y-up space.
    const float radians = rotation * kPi / 180.0f;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    AffineTransform t;
    t.a = scaleX * c;
    t.b = -scaleX * s;
    t.c = scaleY * s;
    t.d = scaleY * c;
    const Vec2 ap = getAnchorPointInPoints();
    // Moves the origin so that the anchor lands on position: a 100 by 50 node anchored at its
    // middle and placed at (200, 100), unturned and unscaled, gets tx 150 and ty 75.
    t.tx = position.x - (t.a * ap.x + t.c * ap.y);
    t.ty = position.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Works outwards from the parent, each ancestor's transform applied after those below it.
    for (const Node* p = parent; p; p = p->parent) t = p->getNodeToParentTransform().concat(t);
    return t;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(0, 0, contentSize.width, contentSize.height));
}

void Node::onEnter() {
    // Set before the children enter: a child added during the walk is then entered by addChild,
    // and the running tests below keep nodes from entering twice.
    running = true;
    Director& director = Director::getInstance();
    director.getScheduler().resumeTarget(*this);
    director.getActionManager().resumeTarget(*this);
    // Copies: entering may change the lists.
    std::vector<NodePtr> copy = children;
    for (auto& c : copy)
        if (!c->running) c->onEnter();
    forEachExtraNode([](Node& n) {
        if (!n.running) n.onEnter();
    });
}

void Node::onExit() {
    std::vector<NodePtr> copy = children;
    for (auto& c : copy)
        if (c->running) c->onExit();
    forEachExtraNode([](Node& n) {
        if (n.running) n.onExit();
    });
    // Cleared only after the children and carried nodes have exited. Timers and actions are
    // paused, not removed, so a later onEnter resumes them.
    running = false;
    Director& director = Director::getInstance();
    director.getScheduler().pauseTarget(*this);
    director.getActionManager().pauseTarget(*this);
}

void Node::cleanup() {
    Director& director = Director::getInstance();
    director.getScheduler().unscheduleAllForTarget(*this);
    director.getActionManager().removeAllActionsFromTarget(*this);
    std::vector<NodePtr> copy = children;
    for (auto& c : copy) c->cleanup();
    forEachExtraNode([](Node& n) { n.cleanup(); });
}

void Node::scheduleUpdate() {
    // Null while the constructor runs or when no shared pointer owns the node; the call then does
    // nothing. A node not yet running is registered paused, and onEnter resumes it.
    NodePtr self = weak_from_this().lock();
    if (self) Director::getInstance().getScheduler().scheduleUpdate(self, 0, !running);
}

void Node::unscheduleUpdate() { Director::getInstance().getScheduler().unscheduleUpdate(*this); }

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    NodePtr self = weak_from_this().lock();
    if (self)
        Director::getInstance().getScheduler().schedule(std::move(callback), self, key, interval,
                                                         Scheduler::kRepeatForever, 0, !running);
}

void Node::unschedule(const std::string& key) { Director::getInstance().getScheduler().unschedule(key, *this); }

void Node::unscheduleAllCallbacks() { Director::getInstance().getScheduler().unscheduleAllForTarget(*this); }

void Node::runAction(std::shared_ptr<Action> action) {
    NodePtr self = weak_from_this().lock();
    if (self && action) Director::getInstance().getActionManager().addAction(std::move(action), self, !running);
}

void Node::stopAllActions() { Director::getInstance().getActionManager().removeAllActionsFromTarget(*this); }

std::size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance().getActionManager().getNumberOfRunningActionsInTarget(*this);
}

void Node::addComponent(std::shared_ptr<Component> component) {
    if (!component) return;
    // Removing first keeps names unique; the replacement goes to the end of the list.
    removeComponent(component->getName());
    components.push_back(std::move(component));
}

Component* Node::getComponent(const std::string& componentName) const {
    for (const auto& c : components)
        if (c->getName() == componentName) return c.get();
    return nullptr;
}

void Node::removeComponent(const std::string& componentName) {
    components.erase(std::remove_if(components.begin(), components.end(),
                                    [&](const auto& c) { return c->getName() == componentName; }),
                     components.end());
}

}  // namespace engine
