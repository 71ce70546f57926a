#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class Action;
class Component;
class Node;

// Nodes live in shared ownership: a parent owns its children, the director
// its scenes. Everything that keeps a node between frames (the scheduler,
// actions, touch and key handlers, timers) holds a NodeRef and skips the node
// once it is gone. The parent link is a plain pointer, valid while attached.
using NodePtr = std::shared_ptr<Node>;
using NodeRef = std::weak_ptr<Node>;

class Node : public std::enable_shared_from_this<Node> {
public:
    static constexpr int kInvalidTag = -1;

    static NodePtr create();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The run-time kind as shown in tree dumps.
    virtual const char* kind() const { return "Node"; }

    int getTag() const { return tag; }
    void setTag(int t) { tag = t; }
    const std::string& getName() const { return name; }
    void setName(std::string n) { name = std::move(n); }

    // Siblings are kept sorted by z-order, then by arrival: a node that was
    // added or re-ordered later comes after its equals.
    int getLocalZOrder() const { return zOrder; }
    void setLocalZOrder(int z);
    uint64_t getOrderOfArrival() const { return arrival; }

    bool isVisible() const { return visible; }
    virtual void setVisible(bool v) { visible = v; }
    // Visible with every ancestor.
    bool isVisibleInTree() const;
    // This node, or one of the nodes above it, is `node`.
    bool isAncestorOrSelf(const Node* node) const;
    // The deepest a tree may be, in levels (a node alone is one). Deeper
    // trees cost quadratic time to build and overflow the stack of every
    // walk that recurses; adding a node that would go deeper is refused.
    static constexpr int kMaxDepth = 1000;
    // `node` may be put under this one: it is parentless, not this node or
    // above it, and the tree stays within kMaxDepth.
    bool canAdopt(const Node* node) const;

    const Vec2& getPosition() const { return position; }
    void setPosition(const Vec2& p) { position = p; }
    void setPosition(float x, float y) { position = Vec2(x, y); }
    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    void setScaleX(float s) { scaleX = s; }
    void setScaleY(float s) { scaleY = s; }
    void setScale(float s) { scaleX = scaleY = s; }
    void setScale(float sx, float sy) { scaleX = sx, scaleY = sy; }
    // Degrees, clockwise.
    float getRotation() const { return rotation; }
    void setRotation(float degrees) { rotation = degrees; }
    // Fractions of the content size; the point that `position` places.
    const Vec2& getAnchorPoint() const { return anchor; }
    void setAnchorPoint(const Vec2& a) { anchor = a; }
    Vec2 getAnchorPointInPoints() const { return {anchor.x * contentSize.width, anchor.y * contentSize.height}; }
    const Size& getContentSize() const { return contentSize; }
    virtual void setContentSize(const Size& s) { contentSize = s; }

    const Color3B& getColor() const { return color; }
    virtual void setColor(const Color3B& c) { color = c; }
    uint8_t getOpacity() const { return opacity; }
    virtual void setOpacity(uint8_t o) { opacity = o; }

    // The tree. Children come in drawing order (see setLocalZOrder).
    Node* getParent() const { return parent; }
    void addChild(const NodePtr& child) { addChild(child, child ? child->zOrder : 0, child ? child->tag : kInvalidTag); }
    void addChild(const NodePtr& child, int z) { addChild(child, z, child ? child->tag : kInvalidTag); }
    // A child that has a parent already, or that is this node or one of its
    // ancestors, is not added.
    virtual void addChild(const NodePtr& child, int z, int tag);
    virtual const std::vector<NodePtr>& getChildren() const { return children; }
    std::size_t getChildrenCount() const { return getChildren().size(); }
    // The first child with the tag, in drawing order.
    NodePtr getChildByTag(int tag) const;
    // Removal with clean-up stops the child's actions and schedules, and
    // those of its whole subtree.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);

    // Transforms: rotation and scale about the anchor point, which sits at
    // `position` in the parent.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToWorldSpace(const Vec2& local) const { return getNodeToWorldTransform().apply(local); }
    Vec2 convertToNodeSpace(const Vec2& world) const { return getWorldToNodeTransform().apply(world); }
    // The content rectangle in the parent's coordinates.
    Rect getBoundingBox() const;

    // Running: part of the scene the director shows. Schedules and actions
    // of a node that is not running are paused.
    bool isRunning() const { return running; }
    virtual void onEnter();
    virtual void onExit();
    // Stops actions and schedules of the node and its subtree.
    virtual void cleanup();

    // Per-frame update: update(dt) is called once a frame while running.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // A timer: callback every `interval` seconds (0: every frame).
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();

    void runAction(std::shared_ptr<Action> action);
    void stopAllActions();
    std::size_t getNumberOfRunningActions() const;

    // Components by name; a later one with the same name replaces the first.
    void addComponent(std::shared_ptr<Component> component);
    Component* getComponent(const std::string& name) const;
    void removeComponent(const std::string& name);
    const std::vector<std::shared_ptr<Component>>& getComponents() const { return components; }

protected:
    Node();

    // Calls f for every node this one carries besides its children (attached
    // nodes, stencils), so that life-cycle calls reach them.
    virtual void forEachExtraNode(const std::function<void(Node&)>& f) {}

    // Child list operations without the virtual redirection of subclasses.
    void insertChild(const NodePtr& child, int z, int tag);
    void detachChild(Node* child, bool cleanup);
    NodePtr takeChild(Node* child);
    // Sets the parent link of a node carried outside `children`.
    static void linkParent(Node& node, Node* newParent) { node.parent = newParent; }
    static uint64_t nextArrival();

    std::vector<NodePtr> children;

    // Moves a child among its siblings after a z-order change.
    virtual void reorderChild(Node* child, int z);
    // Gives a node its z-order and tag and makes it the latest arrival.
    static void stampOrder(Node& node, int z, int tag);

private:

    int tag = kInvalidTag;
    std::string name;
    int zOrder = 0;
    uint64_t arrival = 0;
    bool visible = true;
    bool running = false;
    Vec2 position;
    float scaleX = 1;
    float scaleY = 1;
    float rotation = 0;
    Vec2 anchor;
    Size contentSize;
    Color3B color;
    uint8_t opacity = 255;
    Node* parent = nullptr;
    std::vector<std::shared_ptr<Component>> components;
};

// Run-time kind test: the node as T, or null.
template <class T>
std::shared_ptr<T> nodeAs(const NodePtr& node) {
    return std::dynamic_pointer_cast<T>(node);
}

}  // namespace engine
