// HandleNodeFunc, part 1 of 5: the registration table, the texts, the touch
// nodes, and the orders that come in node and animation pairs (position,
// scale, rotation, touch events), each pair written once over its lookup.
// The other parts: HandleNodeFuncNodes.cpp, HandleNodeFuncControls.cpp,
// HandleNodeFuncArmatures.cpp, HandleNodeFuncMasks.cpp.
#include "stage/HandleNodeFunc.h"

#include <algorithm>

#include "container/QNOwnerChain.h"
#include "engine/scene/Armature.h"
#include "engine/ui/Widget.h"
#include "stage/NodeArgs.h"
#include "stage/StageTexts.h"

using engine::Node;
using engine::NodePtr;
using engine::Widget;
using engine::nodeAs;
using qn::QNArgs;

namespace {

#include "stage/HandleNodeFuncTable.h"

// The lookups of the paired orders: node* act on any node, ani* on an
// armature (any other node fails with kNotArmature).
using Lookup = NodePtr (*)(const QNArgs& a, unsigned i);

NodePtr anyNode(const QNArgs& a, unsigned i) { return nodeArg(a, i); }

NodePtr armatureNode(const QNArgs& a, unsigned i) { return armatureArg(a, i); }

bool setPos(QNArgs& a, Lookup find) {
    const engine::Vec2 p(a.real(2), a.real(3));
    find(a, 1)->setPosition(p);
    return a.done();
}

bool getPos(QNArgs& a, Lookup find) {
    NodePtr n = find(a, 1);
    a.setNumber(2, n->getPosition().x);
    a.setNumber(3, n->getPosition().y);
    return a.done();
}

bool setScale(QNArgs& a, Lookup find) {
    const float sx = a.real(2);
    const float sy = a.real(3);
    find(a, 1)->setScale(sx, sy);
    return a.done();
}

bool getScale(QNArgs& a, Lookup find) {
    NodePtr n = find(a, 1);
    a.setNumber(2, n->getScaleX());
    a.setNumber(3, n->getScaleY());
    return a.done();
}

bool setRotation(QNArgs& a, Lookup find) {
    const float angle = a.real(2);
    find(a, 1)->setRotation(angle);
    return a.done();
}

// Into the main script's list: touch layers read the list of each process's
// main script, never that of a called script's own library.
bool setTouchEvent(HandleNodeFunc& library, QNArgs& a, Lookup find) {
    const bool isTouch = a.flag(2);
    NodePtr n = find(a, 1);
    HandleNodeFunc* owner = qn::container::QNOwnerChain<HandleNodeFunc>(library).top();
    if (isTouch)
        owner->addTouchNode(n);
    else
        owner->delTouchNode(n.get());
    return a.done();
}

}  // namespace

qn::QNOrderTable HandleNodeFunc::orders() const { return qn::orderTable(kOrders); }

qn::QNTextList HandleNodeFunc::texts() const { return qn::textList(qn::texts::kHandleNodeFuncTexts); }

// Only the bookkeeping is dropped. The nodes themselves stay in the scene: the touch list merely
// refers to them weakly, and the mask shapes are plain descriptions from which maskCreate builds
// separate nodes.
void HandleNodeFunc::reset() {
    touchNodes.clear();
    maskShapes.clear();
}

// Looks one level deep only. A widget holds attached nodes in a list apart from its children, and
// for a widget just that list is searched; for any other parent it is the children. The first
// armature with the name wins, and null means there is none.
std::shared_ptr<engine::Armature> HandleNodeFunc::findArmature(const std::string& name, const Node& parent) {
    const auto* w = dynamic_cast<const Widget*>(&parent);
    for (const NodePtr& n : w ? w->getNodes() : parent.getChildren())
        if (auto armature = nodeAs<engine::Armature>(n); armature && armature->getName() == name) return armature;
    return nullptr;
}

// Expired entries are passed over before the comparison. Without that, a null n would match a dead
// entry, because locking an expired reference also gives null. The result is end() when the node
// is not listed.
std::vector<engine::NodeRef>::iterator HandleNodeFunc::findTouchNode(const Node* n) {
    return std::find_if(touchNodes.begin(), touchNodes.end(),
                        [n](const engine::NodeRef& ref) { return !ref.expired() && ref.lock().get() == n; });
}

// A null node and one already listed are both ignored, so a node stands in the list at most once.
// delTouchNode relies on this: it erases a single entry and is done.
void HandleNodeFunc::addTouchNode(const NodePtr& n) {
    if (n && findTouchNode(n.get()) == touchNodes.end()) touchNodes.push_back(n);
}

void HandleNodeFunc::delTouchNode(const Node* n) {
    auto it = findTouchNode(n);
    if (it != touchNodes.end()) touchNodes.erase(it);
}

void HandleNodeFunc::sortTouchNodeArray() {
    // Dead references have to go first. The sort below calls getPosition on every locked entry
    // without testing it, and an expired one would lock to null.
    touchNodes.erase(std::remove_if(touchNodes.begin(), touchNodes.end(),
                                    [](const engine::NodeRef& ref) { return ref.expired(); }),
                     touchNodes.end());
    // The exchange sort scripts were written against: equal heights keep no
    // promised order.
    std::vector<NodePtr> nodes;
    // These shared pointers keep every listed node alive for the whole sort. The list itself goes
    // back to weak references at the end, so being listed does not prolong a node's life.
    for (const engine::NodeRef& ref : touchNodes) nodes.push_back(ref.lock());
    // Sorts by rising y, lowest first. Heights 30, 10, 20 become 10, 30, 20 in the first round and
    // 10, 20, 30 in the second. An empty list or a single node passes through unchanged.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = i + 1; j < nodes.size(); ++j)
            if (nodes[j]->getPosition().y < nodes[i]->getPosition().y) std::swap(nodes[i], nodes[j]);
    touchNodes.assign(nodes.begin(), nodes.end());
}

bool HandleNodeFunc::nodeSetPos(QNArgs& a) { return setPos(a, anyNode); }

bool HandleNodeFunc::aniSetPos(QNArgs& a) { return setPos(a, armatureNode); }

bool HandleNodeFunc::nodeGetPos(QNArgs& a) { return getPos(a, anyNode); }

bool HandleNodeFunc::aniGetPos(QNArgs& a) { return getPos(a, armatureNode); }

bool HandleNodeFunc::nodeSetScale(QNArgs& a) { return setScale(a, anyNode); }

bool HandleNodeFunc::aniSetScale(QNArgs& a) { return setScale(a, armatureNode); }

bool HandleNodeFunc::nodeGetScale(QNArgs& a) { return getScale(a, anyNode); }

bool HandleNodeFunc::aniGetScale(QNArgs& a) { return getScale(a, armatureNode); }

bool HandleNodeFunc::nodeSetRotation(QNArgs& a) { return setRotation(a, anyNode); }

bool HandleNodeFunc::aniSetRotation(QNArgs& a) { return setRotation(a, armatureNode); }

// The two rotation getters differ in where the angle goes: nodeGetRotation
// writes it into its second input (its result is 1, as every setter's),
// aniGetRotation makes it the result.
bool HandleNodeFunc::nodeGetRotation(QNArgs& a) {
    a.setNumber(2, anyNode(a, 1)->getRotation());
    return a.done();
}

bool HandleNodeFunc::aniGetRotation(QNArgs& a) { return a.doneNumber(armatureNode(a, 1)->getRotation()); }

bool HandleNodeFunc::nodeSetTouchEvent(QNArgs& a) { return setTouchEvent(*this, a, anyNode); }

bool HandleNodeFunc::aniSetTouchEvent(QNArgs& a) { return setTouchEvent(*this, a, armatureNode); }
