#include "stage/HandleNodeFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "container/QNOwnerChain.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/SceneReader.h"
#include "engine/assets/UILayoutReader.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/ShownText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "map/QNHandleMap.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "stage/GameLayer.h"
#include "stage/GameTouchLayer.h"
#include "stage/StageState.h"
#include "stage/handleNodeUrl.h"
#include "util/QNCharset.h"

using engine::Node;
using engine::NodePtr;
using engine::Widget;
using engine::nodeAs;
using qn::QNOrder;
using qn::QNScript;
using qn::QNText;
using qn::QNVar;

namespace {


#include "stage/HandleNodeFuncTable.h"

QNVar* typedResult(QNOrder* o) {
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kNumber);
    return r;
}

double num(QNOrder* o, std::size_t i) { return o->getParam(i)->toNumber(); }
uint32_t uns(QNOrder* o, std::size_t i) { return o->getParam(i)->toUint(); }
bool flag(QNOrder* o, std::size_t i) { return uns(o, i) != 0; }
const std::string& text(QNOrder* o, std::size_t i) { return o->getParam(i)->toString(); }

// Writes a number into an output variable, typing it when it has no type.
void output(QNOrder* o, std::size_t i, double value) {
    QNVar* v = o->getParam(i);
    v->setType(QNVar::kNumber);
    v->setValue(value);
}

// Inputs i .. i+3 (red, green, blue, alpha, 0 to 255) as a drawing colour.
engine::Color4F colourOf(QNOrder* o, std::size_t i) {
    return engine::Color4F(static_cast<float>(num(o, i) / 255), static_cast<float>(num(o, i + 1) / 255),
                           static_cast<float>(num(o, i + 2) / 255), static_cast<float>(num(o, i + 3) / 255));
}

// Kinds that carry a colour of their own; plain nodes, layers, scenes,
// clipping nodes and drawn shapes do not.
bool hasColor(const NodePtr& n) {
    return nodeAs<Widget>(n) || nodeAs<engine::Sprite>(n) || nodeAs<engine::NinePatchSprite>(n) ||
           nodeAs<engine::AtlasLabel>(n) || nodeAs<engine::BitmapFontLabel>(n) || nodeAs<engine::TextInput>(n) ||
           nodeAs<engine::EditBox>(n) || nodeAs<engine::Armature>(n);
}

// Every child, first to last, with clean-up, then a widget's attached nodes.
// A UI layer keeps its root widget, which is part of the layer (its widgets
// would otherwise go to a root no longer shown), and loses what the root
// holds instead.
void removeAllFrom(Node& n) {
    engine::WidgetPtr keep;
    if (auto* layer = dynamic_cast<engine::UILayer*>(&n)) keep = layer->getRootWidget();
    std::size_t kept = 0;
    while (n.getChildren().size() > kept) {
        NodePtr child = n.getChildren()[kept];
        if (child == keep) {
            ++kept;
            continue;
        }
        n.removeChild(child.get(), true);
        // A child that refuses to go must not hold the loop.
        if (n.getChildren().size() > kept && n.getChildren()[kept] == child) ++kept;
    }
    if (keep) removeAllFrom(*keep);
    if (auto* w = dynamic_cast<Widget*>(&n)) w->removeAllNodes(true);
}

// A percent from a script's fraction: truncated like every unsigned input,
// at most 100.
int percentOf(const QNVar& val) {
    const double x = val.toNumber() * 100;
    if (!(x > 0)) return 0;
    return x >= 100 ? 100 : static_cast<int>(x);
}

}  // namespace

qn::QNOrderTable HandleNodeFunc::orders() const { return qn::orderTable(kOrders); }

qn::QNTextList HandleNodeFunc::texts() const { return qn::textList(qn::texts::kHandleNodeFuncTexts); }

void HandleNodeFunc::reset() {
    touchNodes.clear();
    maskShapes.clear();
}

std::shared_ptr<engine::Armature> HandleNodeFunc::findArmature(const std::string& name, const Node& parent) {
    const auto* w = dynamic_cast<const Widget*>(&parent);
    for (const NodePtr& n : w ? w->getNodes() : parent.getChildren())
        if (auto armature = nodeAs<engine::Armature>(n); armature && armature->getName() == name) return armature;
    return nullptr;
}

std::vector<engine::NodeRef>::iterator HandleNodeFunc::findTouchNode(const Node* n) {
    return std::find_if(touchNodes.begin(), touchNodes.end(),
                        [n](const engine::NodeRef& ref) { return !ref.expired() && ref.lock().get() == n; });
}

void HandleNodeFunc::addTouchNode(const NodePtr& n) {
    if (n && findTouchNode(n.get()) == touchNodes.end()) touchNodes.push_back(n);
}

void HandleNodeFunc::delTouchNode(const Node* n) {
    auto it = findTouchNode(n);
    if (it != touchNodes.end()) touchNodes.erase(it);
}

void HandleNodeFunc::sortTouchNodeArray() {
    touchNodes.erase(std::remove_if(touchNodes.begin(), touchNodes.end(),
                                    [](const engine::NodeRef& ref) { return ref.expired(); }),
                     touchNodes.end());
    // The exchange sort scripts were written against: equal heights keep no
    // promised order.
    std::vector<NodePtr> nodes;
    for (const engine::NodeRef& ref : touchNodes) nodes.push_back(ref.lock());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = i + 1; j < nodes.size(); ++j)
            if (nodes[j]->getPosition().y < nodes[i]->getPosition().y) std::swap(nodes[i], nodes[j]);
    touchNodes.assign(nodes.begin(), nodes.end());
}

void HandleNodeFunc::setTouchNode(HandleNodeFunc* owner, const NodePtr& n, bool isTouch) {
    if (isTouch)
        owner->addTouchNode(n);
    else
        owner->delTouchNode(n.get());
}

NodePtr HandleNodeFunc::node(QNOrder* o, std::size_t i, int mode) {
    std::string error;
    NodePtr n = handleNodeUrl(text(o, i), mode, error);
    if (!n) onRunError(o, error);
    return n;
}

std::shared_ptr<Widget> HandleNodeFunc::widget(QNOrder* o, std::size_t i) {
    NodePtr n = node(o, i);
    if (!n) return nullptr;
    auto w = nodeAs<Widget>(n);
    if (!w) onRunError(o, qn::texts::kNotWidget.gbk);
    return w;
}

std::shared_ptr<engine::Armature> HandleNodeFunc::armature(QNOrder* o, std::size_t i) {
    NodePtr n = node(o, i);
    if (!n) return nullptr;
    auto a = nodeAs<engine::Armature>(n);
    if (!a) onRunError(o, qn::texts::kNotArmature.gbk);
    return a;
}

bool HandleNodeFunc::done(QNScript* s, QNOrder* o) { return doneWith(s, o, 1); }

bool HandleNodeFunc::doneWith(QNScript* s, QNOrder* o, double value) {
    o->getParam(0)->setValue(value);
    s->nextOrder();
    return true;
}

bool HandleNodeFunc::fail(QNOrder* o, const std::string& message) {
    onRunError(o, message);
    return false;
}

bool HandleNodeFunc::createLayer(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    if (!node(o, 1, kNodeUrlCreate)) return false;
    return done(s, o);
}

bool HandleNodeFunc::createTouchLayer(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const uint32_t tag = uns(o, 2);
    NodePtr parent = node(o, 1, kNodeUrlCreate);
    if (!parent) return false;
    if (parent->getChildByTag(static_cast<int>(tag))) return fail(o, fillText(qn::texts::kNodeTagExists.gbk, {std::to_string(tag)}));
    auto layer = GameTouchLayer::create();
    layer->setTag(static_cast<int>(tag));
    parent->addChild(layer);
    return done(s, o);
}

bool HandleNodeFunc::lockTouchLayer(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    StageState::get().setTouchLayerLocked(flag(o, 1));
    return done(s, o);
}

bool HandleNodeFunc::nodeCreateSprite(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string& png = text(o, 3);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    // A missing image still gives a sprite (of size 0); the engine logs it.
    auto sprite = engine::Sprite::create(png);
    sprite->setTag(tag);
    attachNode(*parent, sprite);
    return done(s, o);
}

bool HandleNodeFunc::nodeCreateSprite9(QNScript* s, QNOrder* o) {
    if (!checkParams(9, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string& png = text(o, 3);
    const engine::Rect insets(num(o, 4), num(o, 5), num(o, 6), num(o, 7));
    const engine::Size size(num(o, 8), num(o, 9));
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto sprite = engine::NinePatchSprite::create(png, insets, size);
    sprite->setTag(tag);
    attachNode(*parent, sprite);
    return done(s, o);
}

bool HandleNodeFunc::loadScene(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string& sceneUrl = text(o, 3);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    NodePtr root = engine::SceneReader::nodeFromFile(sceneUrl, qn::utf8ToGbk);
    if (!root) return fail(o, fillText(qn::texts::kSceneFileMissing.gbk, {sceneUrl}));
    root->setTag(tag);
    parent->addChild(root);
    return done(s, o);
}

bool HandleNodeFunc::loadUI(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const std::string& uiName = text(o, 2);
    const std::string& uiUrl = text(o, 3);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto layer = nodeAs<engine::UILayer>(parent);
    auto widget = nodeAs<Widget>(parent);
    if (!layer && !widget) return fail(o, qn::texts::kBadNodePath.gbk);
    engine::WidgetPtr root = engine::UILayoutReader::widgetFromFile(uiUrl, qn::utf8ToGbk);
    if (!root) return fail(o, fillText(qn::texts::kUiLoadFailed.gbk, {uiUrl}));
    root->setName(uiName);
    if (layer)
        layer->addWidget(root);
    else
        widget->addChild(root);
    return done(s, o);
}

bool HandleNodeFunc::nodeTop(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    Node* parent = n->getParent();
    if (parent) {
        // Taken out and put back last among its equals, with its tag and
        // z-order, in the list it came from. Without clean-up: moving a node
        // to the front must not stop its actions and schedules (the game
        // layer's own frame callback among them).
        NodePtr parentKeep = parent->shared_from_this();
        const int tag = n->getTag();
        const int z = n->getLocalZOrder();
        auto* widgetParent = dynamic_cast<Widget*>(parent);
        const bool asNode = widgetParent && std::find(widgetParent->getNodes().begin(), widgetParent->getNodes().end(),
                                                      n) != widgetParent->getNodes().end();
        detachNode(*n, false);
        if (asNode)
            widgetParent->addNode(n, z, tag);
        else
            parent->addChild(n, z, tag);
    }
    s->nextOrder();
    return true;
}

bool HandleNodeFunc::nodeExist(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    std::string ignored;
    return doneWith(s, o, handleNodeUrl(text(o, 1), 0, ignored) ? 1 : 0);
}

bool HandleNodeFunc::nodeShow(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool show = flag(o, 2);
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setVisible(show);
    return done(s, o);
}

bool HandleNodeFunc::nodeShowChildren(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool show = flag(o, 2);
    NodePtr n = node(o, 1);
    if (!n) return false;
    for (const NodePtr& child : n->getChildren()) child->setVisible(show);
    if (auto w = nodeAs<Widget>(n))
        for (const NodePtr& attached : w->getNodes()) attached->setVisible(show);
    return done(s, o);
}

bool HandleNodeFunc::nodeIsShow(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    return doneWith(s, o, n->isVisible() ? 1 : 0);
}

bool HandleNodeFunc::nodeSetEnable(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool enable = flag(o, 2);
    auto w = widget(o, 1);
    if (!w) return false;
    w->setEnabled(enable);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetEnable(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    auto w = widget(o, 1);
    if (!w) return false;
    return doneWith(s, o, w->isEnabled() ? 1 : 0);
}

bool HandleNodeFunc::nodeSetBright(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool bright = flag(o, 2);
    auto w = widget(o, 1);
    if (!w) return false;
    w->setBright(bright);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetBright(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    auto w = widget(o, 1);
    if (!w) return false;
    return doneWith(s, o, w->isBright() ? 1 : 0);
}

bool HandleNodeFunc::nodeGetTouch(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto layer = nodeAs<engine::Layer>(n)) return doneWith(s, o, layer->isTouchEnabled() ? 1 : 0);
    if (auto w = nodeAs<Widget>(n)) return doneWith(s, o, w->isTouchEnabled() ? 1 : 0);
    return fail(o, qn::texts::kNotLayerOrWidget.gbk);
}

bool HandleNodeFunc::nodeSetTouch(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool touch = flag(o, 2);
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto layer = nodeAs<engine::Layer>(n))
        layer->setTouchEnabled(touch);
    else if (auto w = nodeAs<Widget>(n))
        w->setTouchEnabled(touch);
    else
        return fail(o, qn::texts::kNotLayerOrWidget.gbk);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetChildenCount(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    return doneWith(s, o, static_cast<double>(n->getChildrenCount()));
}

bool HandleNodeFunc::nodeSetTouchEvent(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool isTouch = flag(o, 2);
    NodePtr n = node(o, 1);
    if (!n) return false;
    // Touch layers read the list of each process's main script.
    setTouchNode(qn::container::QNOwnerChain<HandleNodeFunc>(*this).top(), n, isTouch);
    return done(s, o);
}

bool HandleNodeFunc::nodeChildrenSortFromY(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    // The exchange sort scripts were written against (not stable for equal
    // heights), then the positions become the z-orders so that the engine's
    // child order is the sorted one.
    std::vector<NodePtr> sorted = n->getChildren();
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size(); ++j)
            if (sorted[j]->getPosition().y > sorted[i]->getPosition().y) std::swap(sorted[i], sorted[j]);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i]->setLocalZOrder(static_cast<int>(i));
    return done(s, o);
}

bool HandleNodeFunc::nodeChildrenZOrderClear(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    // In child order, so that the children keep their order among themselves.
    const std::vector<NodePtr> children = n->getChildren();
    for (const NodePtr& child : children) child->setLocalZOrder(0);
    return done(s, o);
}

bool HandleNodeFunc::nodeSetZOrder(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const int z = o->getParam(2)->toInt();
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setLocalZOrder(z);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetFreeTag(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    return doneWith(s, o, GameLayer::getFreeTag(*n));
}

bool HandleNodeFunc::nodeRemove(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    detachNode(*n);
    return done(s, o);
}

bool HandleNodeFunc::nodeRemoveChildren(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    removeAllFrom(*n);
    return done(s, o);
}

bool HandleNodeFunc::node2Part(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const double dt = num(o, 2);
    if (!node(o, 1)) return false;
    // Resolving succeeded, so the stage and its game layer exist. The URL is
    // kept as written and resolved again when due.
    if (auto layer = GameLayer::find()) layer->addParticleNode(text(o, 1), dt);
    return done(s, o);
}

bool HandleNodeFunc::nodeSetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const engine::Vec2 p(static_cast<float>(num(o, 2)), static_cast<float>(num(o, 3)));
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setPosition(p);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    output(o, 2, n->getPosition().x);
    output(o, 3, n->getPosition().y);
    return done(s, o);
}

bool HandleNodeFunc::nodeSetScale(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const float sx = static_cast<float>(num(o, 2));
    const float sy = static_cast<float>(num(o, 3));
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setScale(sx, sy);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetScale(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    output(o, 2, n->getScaleX());
    output(o, 3, n->getScaleY());
    return done(s, o);
}

bool HandleNodeFunc::nodeSetFlip(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    // Compared as numbers: 0.5 flips.
    const bool flipX = num(o, 2) != 0;
    const bool flipY = num(o, 3) != 0;
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto sprite = nodeAs<engine::Sprite>(n)) {
        sprite->setFlippedX(flipX);
        sprite->setFlippedY(flipY);
    }
    return done(s, o);
}

bool HandleNodeFunc::nodeSetRotation(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const float angle = static_cast<float>(num(o, 2));
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setRotation(angle);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetRotation(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    // The angle goes to the second input; the result is 1 like every setter.
    output(o, 2, n->getRotation());
    return done(s, o);
}

bool HandleNodeFunc::nodeSetA(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    // Unsigned on purpose: only whole anchors (0 or 1) can be set this way.
    const engine::Vec2 anchor(static_cast<float>(uns(o, 2)), static_cast<float>(uns(o, 3)));
    NodePtr n = node(o, 1);
    if (!n) return false;
    n->setAnchorPoint(anchor);
    return done(s, o);
}

bool HandleNodeFunc::nodeGetA(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    NodePtr n = node(o, 1);
    if (!n) return false;
    output(o, 2, n->getAnchorPoint().x);
    output(o, 3, n->getAnchorPoint().y);
    return done(s, o);
}

bool HandleNodeFunc::nodeSetColor(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typedResult(o);
    const engine::Color3B color(static_cast<uint8_t>(uns(o, 2)), static_cast<uint8_t>(uns(o, 3)),
                                static_cast<uint8_t>(uns(o, 4)));
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto input = nodeAs<engine::TextInput>(n)) {
        input->setColor(color);
        input->setPlaceholderColor(color);
    } else if (auto field = nodeAs<engine::TextField>(n)) {
        field->setTextColor(color);
        field->setPlaceholderColor(color);
    } else if (hasColor(n)) {
        n->setColor(color);
    } else {
        return fail(o, qn::texts::kNoColor.gbk);
    }
    return done(s, o);
}

bool HandleNodeFunc::nodeSetContentSize(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const engine::Size size(static_cast<float>(uns(o, 2)), static_cast<float>(uns(o, 3)));
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto scroll = nodeAs<engine::ScrollView>(n))
        scroll->setInnerContainerSize(size);
    else
        n->setContentSize(size);
    return done(s, o);
}

bool HandleNodeFunc::nodeScroll(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typedResult(o);
    const float percent = static_cast<float>(num(o, 2));
    double seconds = num(o, 3) / 1000;
    const bool attenuated = flag(o, 4);
    const bool horizontal = uns(o, 5) == 0;
    NodePtr n = node(o, 1);
    if (!n) return false;
    auto scroll = nodeAs<engine::ScrollView>(n);
    if (!scroll) return fail(o, qn::texts::kNotScrollView.gbk);
    if (!(seconds > 0)) seconds = 0.01;
    if (horizontal)
        scroll->scrollToPercentHorizontal(percent, static_cast<float>(seconds), attenuated);
    else
        scroll->scrollToPercentVertical(percent, static_cast<float>(seconds), attenuated);
    return done(s, o);
}

bool HandleNodeFunc::aniLoad(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    const std::string& configFile = text(o, 1);
    const bool threeFiles = o->getParam(2) && o->getParam(3);
    // A missing or malformed file is the engine's log line, not a failure.
    // Without a stage there is no record to keep, but the data still loads.
    auto layer = GameLayer::find();
    auto& store = engine::ArmatureDataManager::getInstance();
    if (threeFiles && layer)
        layer->aniLoad(text(o, 2), text(o, 3), configFile);
    else if (threeFiles)
        store.addArmatureFile(text(o, 2), text(o, 3), configFile);
    else if (layer)
        layer->aniLoad(configFile);
    else
        store.addArmatureFile(configFile);
    return done(s, o);
}

bool HandleNodeFunc::aniUnload(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    engine::ArmatureDataManager::getInstance().removeArmatureFile(text(o, 1));
    return done(s, o);
}

bool HandleNodeFunc::aniAutoUnloadBegin(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    typedResult(o);
    if (auto layer = GameLayer::find()) layer->aniAutoUnloadBegin();
    return done(s, o);
}

bool HandleNodeFunc::aniAutoUnloadEnd(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    typedResult(o);
    if (auto layer = GameLayer::find()) layer->aniAutoUnloadEnd();
    return done(s, o);
}

bool HandleNodeFunc::aniCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 1));
    const std::string& aniName = text(o, 3);
    const bool loop = !o->getParam(4) || flag(o, 4);
    NodePtr parent = node(o, 2);
    if (!parent) return false;
    // An animation that is not loaded still gives an armature, one that has
    // nothing to play and counts as completed.
    auto a = engine::Armature::create(aniName);
    a->setTag(tag);
    a->playWithIndex(0, loop);
    attachNode(*parent, a);
    return done(s, o);
}

bool HandleNodeFunc::aniSetAction(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const std::string& actionName = text(o, 2);
    const bool loop = !o->getParam(3) || flag(o, 3);
    auto a = armature(o, 1);
    if (!a) return false;
    if (actionName.empty()) {
        a->playWithIndex(0, loop);
    } else {
        std::vector<std::string> names;
        for (std::size_t start = 0;;) {
            const std::size_t comma = actionName.find(',', start);
            names.push_back(actionName.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        a->playWithNames(names, loop);
    }
    return done(s, o);
}

bool HandleNodeFunc::aniIsPlayComplete(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    auto a = armature(o, 1);
    if (!a) return false;
    return doneWith(s, o, a->isComplete() ? 1 : 0);
}

bool HandleNodeFunc::aniSetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const engine::Vec2 p(static_cast<float>(num(o, 2)), static_cast<float>(num(o, 3)));
    auto a = armature(o, 1);
    if (!a) return false;
    a->setPosition(p);
    return done(s, o);
}

bool HandleNodeFunc::aniGetPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    auto a = armature(o, 1);
    if (!a) return false;
    output(o, 2, a->getPosition().x);
    output(o, 3, a->getPosition().y);
    return done(s, o);
}

bool HandleNodeFunc::aniSetScale(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const float sx = static_cast<float>(num(o, 2));
    const float sy = static_cast<float>(num(o, 3));
    auto a = armature(o, 1);
    if (!a) return false;
    a->setScale(sx, sy);
    return done(s, o);
}

bool HandleNodeFunc::aniGetScale(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    auto a = armature(o, 1);
    if (!a) return false;
    output(o, 2, a->getScaleX());
    output(o, 3, a->getScaleY());
    return done(s, o);
}

bool HandleNodeFunc::aniSetRotation(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const float angle = static_cast<float>(num(o, 2));
    auto a = armature(o, 1);
    if (!a) return false;
    a->setRotation(angle);
    return done(s, o);
}

bool HandleNodeFunc::aniGetRotation(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    auto a = armature(o, 1);
    if (!a) return false;
    // Into the result, unlike nodeGetRotation.
    return doneWith(s, o, a->getRotation());
}

bool HandleNodeFunc::aniCreatePart(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    typedResult(o);
    const float x = static_cast<float>(num(o, 1));
    const float y = static_cast<float>(num(o, 2));
    const std::string& nodeUrl = text(o, 3);
    const std::string& aniName = text(o, 4);
    const double dt = num(o, 5);
    const bool loop = flag(o, 6);
    const float sx = o->getParam(7) ? static_cast<float>(num(o, 7)) : 1.0f;
    const float sy = o->getParam(8) ? static_cast<float>(num(o, 8)) : 1.0f;
    auto layer = GameLayer::find();
    if (!layer) return fail(o, qn::texts::kNoStage.gbk);
    std::string error;
    if (!layer->addAniPart(x, y, nodeUrl, aniName, dt, loop, sx, sy, error)) return fail(o, error);
    return done(s, o);
}

bool HandleNodeFunc::ctrlBind(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const std::string scriptUrl = text(o, 1);
    const std::string nodeUrl = text(o, 2);
    const std::string userMsg = o->getParam(3) ? text(o, 3) : std::string();
    NodePtr n = node(o, 2);
    if (!n) return false;
    auto w = nodeAs<Widget>(n);
    if (!w) return fail(o, fillText(qn::texts::kNoControlIn.gbk, {nodeUrl}));
    // Resolving succeeded, so the stage and its game layer exist.
    if (auto layer = GameLayer::find()) layer->addTouchCtrlEvent(nodeUrl, w, scriptUrl, userMsg);
    return done(s, o);
}

bool HandleNodeFunc::ctrlGetVal(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    NodePtr n = node(o, 1);
    if (!n) return false;
    // Typed by the value found: a text or a number.
    std::string value;
    if (engine::shownText(*n, value)) return qn::finishText(s, o, value);
    if (auto slider = nodeAs<engine::Slider>(n)) return qn::finishNumber(s, o, slider->getPercent() / 100.0);
    if (auto bar = nodeAs<engine::LoadingBar>(n)) return qn::finishNumber(s, o, bar->getPercent() / 100.0);
    if (auto box = nodeAs<engine::CheckBox>(n)) return qn::finishNumber(s, o, box->isSelected() ? 1 : 0);
    return fail(o, qn::texts::kNoSuchProperty.gbk);
}

bool HandleNodeFunc::ctrlSetVal(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const QNVar& val = *o->getParam(2);
    NodePtr n = node(o, 1);
    if (!n) return false;
    if (auto label = nodeAs<engine::TextLabel>(n))
        label->setString(val.toString());
    else if (auto field = nodeAs<engine::TextField>(n))
        field->setString(val.toString());
    else if (auto input = nodeAs<engine::TextInput>(n))
        input->setString(val.toString());
    else if (auto box = nodeAs<engine::EditBox>(n))
        box->setText(val.toString());
    else if (auto button = nodeAs<engine::Button>(n))
        button->setTitleText(val.toString());
    else if (auto slider = nodeAs<engine::Slider>(n))
        slider->setPercent(percentOf(val));
    else if (auto bar = nodeAs<engine::LoadingBar>(n))
        bar->setPercent(percentOf(val));
    else if (auto check = nodeAs<engine::CheckBox>(n))
        check->setSelected(val.toUint() != 0);
    else if (auto image = nodeAs<engine::ImageView>(n))
        image->loadTexture(val.toString());
    else if (auto atlas = nodeAs<engine::AtlasLabelWidget>(n))
        atlas->setString(val.toString());
    else if (auto atlas = nodeAs<engine::AtlasLabel>(n))
        atlas->setString(val.toString());
    else if (auto fnt = nodeAs<engine::BitmapFontWidget>(n))
        fnt->setString(val.toString());
    else if (auto fnt = nodeAs<engine::BitmapFontLabel>(n))
        fnt->setString(val.toString());
    else
        return fail(o, qn::texts::kNoSuchProperty.gbk);
    return done(s, o);
}

bool HandleNodeFunc::touchPos(QNScript* s, QNOrder* o, const engine::Vec2& (Widget::*which)() const) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    auto w = widget(o, 1);
    if (!w) return false;
    engine::Vec2 at = ((*w).*which)();
    if (auto layer = GameLayer::find()) at = at - layer->getPosition();
    output(o, 2, at.x);
    output(o, 3, at.y);
    return done(s, o);
}

bool HandleNodeFunc::ctrlGetTouchStartPos(QNScript* s, QNOrder* o) { return touchPos(s, o, &Widget::getTouchStartPos); }

bool HandleNodeFunc::ctrlGetTouchCurPos(QNScript* s, QNOrder* o) { return touchPos(s, o, &Widget::getTouchMovePos); }

bool HandleNodeFunc::ctrlGetTouchEndPos(QNScript* s, QNOrder* o) { return touchPos(s, o, &Widget::getTouchEndPos); }

bool HandleNodeFunc::ctrlCreateLabel(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string png = text(o, 3);
    const std::string& begin = text(o, 4);
    // The first byte of the text; an empty text gives its terminating zero.
    const int beginChar = begin.empty() ? 0 : static_cast<unsigned char>(begin[0]);
    const int width = static_cast<int>(uns(o, 5));
    const int height = static_cast<int>(uns(o, 6));
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto label = engine::AtlasLabel::create("", png, width, height, beginChar);
    label->setTag(tag);
    parent->addChild(label);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateFnt(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string& fnt = text(o, 3);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto label = engine::BitmapFontWidget::create("", fnt);
    label->setTag(tag);
    parent->addChild(label);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateLoadingBar(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string& png = text(o, 3);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto bar = engine::LoadingBar::create(png);
    bar->setTag(tag);
    parent->addChild(bar);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateButton(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string normal = text(o, 3);
    const std::string selected = text(o, 4);
    const std::string& disabled = text(o, 5);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto button = engine::Button::create(normal, selected, disabled);
    button->setTouchEnabled(true);
    button->setTag(tag);
    parent->addChild(button);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateEmptyButton(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const double w = num(o, 3);
    const double h = num(o, 4);
    const std::string& png = text(o, 5);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto button = engine::Button::create(png);
    button->setTouchEnabled(true);
    // Not drawn, yet it takes touches: a hidden widget would take none.
    button->setOpacity(0);
    const engine::Size size = button->getContentSize();
    if (size.width > 0 && size.height > 0)
        button->setScale(static_cast<float>(w / size.width), static_cast<float>(h / size.height));
    else
        // Without an image size there is nothing to scale: cover w x h as it is.
        button->setContentSize(engine::Size(static_cast<float>(w), static_cast<float>(h)));
    button->setTag(tag);
    parent->addChild(button);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateInputText(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string font = text(o, 3);
    const float fontSize = static_cast<float>(uns(o, 4));
    const std::string& placeholder = text(o, 5);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto input = engine::TextInput::create(placeholder, font, fontSize);
    input->setTag(tag);
    attachNode(*parent, input);
    return done(s, o);
}

bool HandleNodeFunc::ctrlCreateEditBox(QNScript* s, QNOrder* o) {
    if (!checkParams(10, s, o)) return false;
    typedResult(o);
    const int tag = static_cast<int>(uns(o, 2));
    const std::string font = text(o, 3);
    const float fontSize = static_cast<float>(uns(o, 4));
    const std::string placeholder = text(o, 5);
    const std::string png = text(o, 6);
    const engine::Size size(static_cast<float>(uns(o, 7)), static_cast<float>(uns(o, 8)));
    const uint32_t inputMode = uns(o, 9);
    const uint32_t inputFlag = uns(o, 10);
    if (inputMode > engine::EditBox::SingleLine) return fail(o, qn::texts::kInputModeError.gbk);
    if (inputFlag > engine::EditBox::InitialCapsAllCharacters) return fail(o, qn::texts::kInputFlagError.gbk);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    auto box = engine::EditBox::create(size, png);
    box->setTouchEnabled(true);
    if (auto layer = GameLayer::find()) box->setDelegate(std::weak_ptr<engine::EditBoxDelegate>(layer));
    box->setReturnType(engine::EditBox::Done);
    box->setFont(font, fontSize);
    box->setPlaceholder(placeholder);
    box->setInputMode(static_cast<int>(inputMode));
    box->setInputFlag(static_cast<int>(inputFlag));
    box->setTag(tag);
    attachNode(*parent, box);
    return done(s, o);
}

bool HandleNodeFunc::aniSetTouchEvent(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typedResult(o);
    const bool isTouch = flag(o, 2);
    auto a = armature(o, 1);
    if (!a) return false;
    // Into the main script's list, as nodeSetTouchEvent does: the list of a
    // called script's own library is read by no touch layer.
    setTouchNode(qn::container::QNOwnerChain<HandleNodeFunc>(*this).top(), a, isTouch);
    return done(s, o);
}

std::shared_ptr<engine::DrawShape> HandleNodeFunc::createRect(double x, double y, double w, double h,
                                                              const engine::Color4F& colour) {
    auto shape = engine::DrawShape::create();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    shape->drawPolygon({{0, 0}, {fw, 0}, {fw, fh}, {0, fh}}, colour, 0, colour);
    shape->setPosition(static_cast<float>(x), static_cast<float>(y));
    return shape;
}

std::shared_ptr<engine::DrawShape> HandleNodeFunc::createCircle(double x, double y, double r,
                                                                const engine::Color4F& colour) {
    // The step is 6.283 / 32, a hair short of a full turn: the last corner
    // stops just before the first.
    constexpr int kCorners = 32;
    constexpr double kStep = 6.283 / kCorners;
    std::vector<engine::Vec2> corners;
    corners.reserve(kCorners);
    for (int k = 0; k < kCorners; ++k)
        corners.emplace_back(static_cast<float>(r * std::cos(k * kStep)), static_cast<float>(r * std::sin(k * kStep)));
    auto shape = engine::DrawShape::create();
    shape->drawPolygon(std::move(corners), colour, 0, colour);
    shape->setPosition(static_cast<float>(x), static_cast<float>(y));
    return shape;
}

bool HandleNodeFunc::nodeDrawMap(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typedResult(o);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    qn::QNHandleMap* maps = mapLib.get(s, "QNHandleMap");
    const qn::QNAStartMap* map = maps ? maps->getAStartMap() : nullptr;
    // Without a map there is nothing to draw.
    if (!map || map->getRows() == 0 || map->getCols() == 0) return done(s, o);
    // In double precision: the grid's own cell size is a whole number of
    // pixels, which would leave the drawing short of the map's edge.
    const double cellW = static_cast<double>(map->getWidth()) / map->getCols();
    const double cellH = static_cast<double>(map->getHeight()) / map->getRows();
    const engine::Color4F halfRed(1, 0, 0, 0.5f);
    for (unsigned i = 0; i < map->getRows(); ++i)
        for (unsigned j = 0; j < map->getCols(); ++j)
            if (map->getGrid(static_cast<int>(i), static_cast<int>(j)) != 0)
                parent->addChild(createRect(j * cellW, i * cellH, cellW, cellH, halfRed));
    return done(s, o);
}

bool HandleNodeFunc::maskReset(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    typedResult(o);
    maskShapes.clear();
    return done(s, o);
}

bool HandleNodeFunc::maskRect(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typedResult(o);
    maskShapes.push_back(std::make_shared<GuideLayer::Rect>(num(o, 1), num(o, 2), num(o, 3), num(o, 4)));
    return done(s, o);
}

bool HandleNodeFunc::maskCircle(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typedResult(o);
    maskShapes.push_back(std::make_shared<GuideLayer::Circle>(num(o, 1), num(o, 2), num(o, 3)));
    return done(s, o);
}

bool HandleNodeFunc::maskCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(5, s, o)) return false;
    typedResult(o);
    const float a = static_cast<float>(num(o, 5) / 255);
    const engine::Color4F colour(static_cast<float>(num(o, 2) / 255), static_cast<float>(num(o, 3) / 255),
                                 static_cast<float>(num(o, 4) / 255), a);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    const StageState& stage = StageState::get();
    auto stencil = Node::create();
    const engine::Color4F white(1, 1, 1, 1);
    for (const auto& shape : maskShapes) {
        if (auto* rect = dynamic_cast<const GuideLayer::Rect*>(shape.get()))
            stencil->addChild(createRect(rect->x, rect->y, rect->w, rect->h, white));
        else if (auto* circle = dynamic_cast<const GuideLayer::Circle*>(shape.get()))
            stencil->addChild(createCircle(circle->x, circle->y, circle->r, white));
    }
    auto clip = engine::ClippingNode::create(stencil);
    clip->addChild(createRect(0, 0, stage.getDesignWidth(), stage.getDesignHeight(), colour));
    // Drawn only outside the holes.
    clip->setInverted(true);
    clip->setAlphaThreshold(a);
    parent->addChild(clip);
    return done(s, o);
}

bool HandleNodeFunc::nodeCreateRect(QNScript* s, QNOrder* o) {
    if (!checkParams(9, s, o)) return false;
    typedResult(o);
    const double x = num(o, 2), y = num(o, 3), w = num(o, 4), h = num(o, 5);
    const engine::Color4F colour = colourOf(o, 6);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    parent->addChild(createRect(x, y, w, h, colour));
    return done(s, o);
}

bool HandleNodeFunc::nodeCreateCircle(QNScript* s, QNOrder* o) {
    if (!checkParams(8, s, o)) return false;
    typedResult(o);
    const double x = num(o, 2), y = num(o, 3), r = num(o, 4);
    const engine::Color4F colour = colourOf(o, 5);
    NodePtr parent = node(o, 1);
    if (!parent) return false;
    parent->addChild(createCircle(x, y, r, colour));
    return done(s, o);
}
