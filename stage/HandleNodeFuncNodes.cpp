// HandleNodeFunc, part 2 of 5: the orders on nodes as such: layers, sprites,
// scene and UI files, drawing order, visibility, the enabled, bright and
// touch switches, children, removal, particles, flipping, anchor, colour,
// size and scrolling. The class and its table: HandleNodeFunc.cpp.
#include "stage/HandleNodeFunc.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/SceneReader.h"
#include "engine/assets/UILayoutReader.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/GameLayer.h"
#include "stage/GameTouchLayer.h"
#include "stage/NodeArgs.h"
#include "stage/StageState.h"
#include "stage/StageTexts.h"
#include "util/QNCharset.h"

using engine::Node;
using engine::NodePtr;
using engine::Widget;
using engine::nodeAs;
using qn::QNArgs;

namespace {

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

}  // namespace

bool HandleNodeFunc::createLayer(QNArgs& a) {
    nodeArg(a, 1, kNodeUrlCreate);
    return a.done();
}

bool HandleNodeFunc::createTouchLayer(QNArgs& a) {
    const uint32_t tag = a.uns(2);
    NodePtr parent = nodeArg(a, 1, kNodeUrlCreate);
    if (parent->getChildByTag(static_cast<int>(tag)))
        a.fail(fillText(qn::texts::kNodeTagExists.gbk, {std::to_string(tag)}));
    auto layer = GameTouchLayer::create();
    layer->setTag(static_cast<int>(tag));
    parent->addChild(layer);
    return a.done();
}

bool HandleNodeFunc::lockTouchLayer(QNArgs& a) {
    StageState::get().setTouchLayerLocked(a.flag(1));
    return a.done();
}

bool HandleNodeFunc::nodeCreateSprite(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string& png = a.text(3);
    NodePtr parent = nodeArg(a, 1);
    // A missing image still gives a sprite (of size 0); the engine logs it.
    auto sprite = engine::Sprite::create(png);
    sprite->setTag(tag);
    attachNode(*parent, sprite);
    return a.done();
}

bool HandleNodeFunc::nodeCreateSprite9(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string& png = a.text(3);
    const engine::Rect insets(a.num(4), a.num(5), a.num(6), a.num(7));
    const engine::Size size(a.num(8), a.num(9));
    NodePtr parent = nodeArg(a, 1);
    auto sprite = engine::NinePatchSprite::create(png, insets, size);
    sprite->setTag(tag);
    attachNode(*parent, sprite);
    return a.done();
}

bool HandleNodeFunc::loadScene(QNArgs& a) {
    const int tag = static_cast<int>(a.uns(2));
    const std::string& sceneUrl = a.text(3);
    NodePtr parent = nodeArg(a, 1);
    NodePtr root = engine::SceneReader::nodeFromFile(sceneUrl, qn::utf8ToGbk);
    if (!root) a.fail(fillText(qn::texts::kSceneFileMissing.gbk, {sceneUrl}));
    root->setTag(tag);
    parent->addChild(root);
    return a.done();
}

bool HandleNodeFunc::loadUI(QNArgs& a) {
    const std::string& uiName = a.text(2);
    const std::string& uiUrl = a.text(3);
    NodePtr parent = nodeArg(a, 1);
    auto layer = nodeAs<engine::UILayer>(parent);
    auto widget = nodeAs<Widget>(parent);
    if (!layer && !widget) a.fail(qn::texts::kBadNodePath);
    engine::WidgetPtr root = engine::UILayoutReader::widgetFromFile(uiUrl, qn::utf8ToGbk);
    if (!root) a.fail(fillText(qn::texts::kUiLoadFailed.gbk, {uiUrl}));
    root->setName(uiName);
    if (layer)
        layer->addWidget(root);
    else
        widget->addChild(root);
    return a.done();
}

// The result is typed but not written: it keeps whatever it held.
bool HandleNodeFunc::nodeTop(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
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
    return a.next();
}

// A URL that names nothing is an answer here, not a failure.
bool HandleNodeFunc::nodeExist(QNArgs& a) {
    std::string ignored;
    return a.doneFlag(handleNodeUrl(a.text(1), kNodeUrlFind, ignored) != nullptr);
}

bool HandleNodeFunc::nodeShow(QNArgs& a) {
    const bool show = a.flag(2);
    nodeArg(a, 1)->setVisible(show);
    return a.done();
}

bool HandleNodeFunc::nodeShowChildren(QNArgs& a) {
    const bool show = a.flag(2);
    NodePtr n = nodeArg(a, 1);
    for (const NodePtr& child : n->getChildren()) child->setVisible(show);
    if (auto w = nodeAs<Widget>(n))
        for (const NodePtr& attached : w->getNodes()) attached->setVisible(show);
    return a.done();
}

bool HandleNodeFunc::nodeIsShow(QNArgs& a) { return a.doneFlag(nodeArg(a, 1)->isVisible()); }

bool HandleNodeFunc::nodeSetEnable(QNArgs& a) {
    const bool enable = a.flag(2);
    widgetArg(a, 1)->setEnabled(enable);
    return a.done();
}

bool HandleNodeFunc::nodeGetEnable(QNArgs& a) { return a.doneFlag(widgetArg(a, 1)->isEnabled()); }

bool HandleNodeFunc::nodeSetBright(QNArgs& a) {
    const bool bright = a.flag(2);
    widgetArg(a, 1)->setBright(bright);
    return a.done();
}

bool HandleNodeFunc::nodeGetBright(QNArgs& a) { return a.doneFlag(widgetArg(a, 1)->isBright()); }

bool HandleNodeFunc::nodeGetTouch(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
    if (auto layer = nodeAs<engine::Layer>(n)) return a.doneFlag(layer->isTouchEnabled());
    if (auto w = nodeAs<Widget>(n)) return a.doneFlag(w->isTouchEnabled());
    return a.fail(qn::texts::kNotLayerOrWidget);
}

bool HandleNodeFunc::nodeSetTouch(QNArgs& a) {
    const bool touch = a.flag(2);
    NodePtr n = nodeArg(a, 1);
    if (auto layer = nodeAs<engine::Layer>(n))
        layer->setTouchEnabled(touch);
    else if (auto w = nodeAs<Widget>(n))
        w->setTouchEnabled(touch);
    else
        a.fail(qn::texts::kNotLayerOrWidget);
    return a.done();
}

bool HandleNodeFunc::nodeGetChildenCount(QNArgs& a) {
    return a.doneNumber(static_cast<double>(nodeArg(a, 1)->getChildrenCount()));
}

bool HandleNodeFunc::nodeChildrenSortFromY(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
    // The exchange sort scripts were written against (not stable for equal
    // heights), then the positions become the z-orders so that the engine's
    // child order is the sorted one.
    std::vector<NodePtr> sorted = n->getChildren();
    for (std::size_t i = 0; i < sorted.size(); ++i)
        for (std::size_t j = i + 1; j < sorted.size(); ++j)
            if (sorted[j]->getPosition().y > sorted[i]->getPosition().y) std::swap(sorted[i], sorted[j]);
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i]->setLocalZOrder(static_cast<int>(i));
    return a.done();
}

bool HandleNodeFunc::nodeChildrenZOrderClear(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
    // In child order, so that the children keep their order among themselves.
    const std::vector<NodePtr> children = n->getChildren();
    for (const NodePtr& child : children) child->setLocalZOrder(0);
    return a.done();
}

// The z-order is signed, unlike every other whole input here.
bool HandleNodeFunc::nodeSetZOrder(QNArgs& a) {
    const int z = a.var(2)->toInt();
    nodeArg(a, 1)->setLocalZOrder(z);
    return a.done();
}

bool HandleNodeFunc::nodeGetFreeTag(QNArgs& a) { return a.doneNumber(GameLayer::getFreeTag(*nodeArg(a, 1))); }

bool HandleNodeFunc::nodeRemove(QNArgs& a) {
    detachNode(*nodeArg(a, 1));
    return a.done();
}

bool HandleNodeFunc::nodeRemoveChildren(QNArgs& a) {
    removeAllFrom(*nodeArg(a, 1));
    return a.done();
}

bool HandleNodeFunc::node2Part(QNArgs& a) {
    const double dt = a.num(2);
    nodeArg(a, 1);
    // Resolving succeeded, so the stage and its game layer exist. The URL is
    // kept as written and resolved again when due.
    if (auto layer = GameLayer::find()) layer->addParticleNode(a.text(1), dt);
    return a.done();
}

bool HandleNodeFunc::nodeSetFlip(QNArgs& a) {
    // Compared as numbers: 0.5 flips.
    const bool flipX = a.num(2) != 0;
    const bool flipY = a.num(3) != 0;
    if (auto sprite = nodeAs<engine::Sprite>(nodeArg(a, 1))) {
        sprite->setFlippedX(flipX);
        sprite->setFlippedY(flipY);
    }
    return a.done();
}

bool HandleNodeFunc::nodeSetA(QNArgs& a) {
    // Unsigned on purpose: only whole anchors (0 or 1) can be set this way.
    const engine::Vec2 anchor(static_cast<float>(a.uns(2)), static_cast<float>(a.uns(3)));
    nodeArg(a, 1)->setAnchorPoint(anchor);
    return a.done();
}

bool HandleNodeFunc::nodeGetA(QNArgs& a) {
    NodePtr n = nodeArg(a, 1);
    a.setNumber(2, n->getAnchorPoint().x);
    a.setNumber(3, n->getAnchorPoint().y);
    return a.done();
}

bool HandleNodeFunc::nodeSetColor(QNArgs& a) {
    const engine::Color3B color(static_cast<uint8_t>(a.uns(2)), static_cast<uint8_t>(a.uns(3)),
                                static_cast<uint8_t>(a.uns(4)));
    NodePtr n = nodeArg(a, 1);
    if (auto input = nodeAs<engine::TextInput>(n)) {
        input->setColor(color);
        input->setPlaceholderColor(color);
    } else if (auto field = nodeAs<engine::TextField>(n)) {
        field->setTextColor(color);
        field->setPlaceholderColor(color);
    } else if (hasColor(n)) {
        n->setColor(color);
    } else {
        a.fail(qn::texts::kNoColor);
    }
    return a.done();
}

bool HandleNodeFunc::nodeSetContentSize(QNArgs& a) {
    const engine::Size size(static_cast<float>(a.uns(2)), static_cast<float>(a.uns(3)));
    NodePtr n = nodeArg(a, 1);
    if (auto scroll = nodeAs<engine::ScrollView>(n))
        scroll->setInnerContainerSize(size);
    else
        n->setContentSize(size);
    return a.done();
}

bool HandleNodeFunc::nodeScroll(QNArgs& a) {
    const float percent = a.real(2);
    double seconds = a.num(3) / 1000;
    const bool attenuated = a.flag(4);
    const bool horizontal = a.uns(5) == 0;
    auto scroll = nodeAs<engine::ScrollView>(nodeArg(a, 1));
    if (!scroll) a.fail(qn::texts::kNotScrollView);
    if (!(seconds > 0)) seconds = 0.01;
    if (horizontal)
        scroll->scrollToPercentHorizontal(percent, static_cast<float>(seconds), attenuated);
    else
        scroll->scrollToPercentVertical(percent, static_cast<float>(seconds), attenuated);
    return a.done();
}
