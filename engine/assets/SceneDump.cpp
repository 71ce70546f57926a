#include "engine/assets/SceneDump.h"

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/Scene.h"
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
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/Widget.h"

namespace engine {

using nlohmann::json;

namespace {

// Four decimals: enough to tell positions apart, short enough to read
// (0.1f would otherwise show as 0.10000000149011612).
double rounded(float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; }

json pairOf(float a, float b) { return json::array({rounded(a), rounded(b)}); }

// The text shown by a text kind; false for other kinds.
bool textOf(const Node& node, std::string& out) {
    if (auto* n = dynamic_cast<const TextLabel*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const TextField*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const TextInput*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const EditBox*>(&node)) return out = n->getText(), true;
    if (auto* n = dynamic_cast<const AtlasLabel*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const AtlasLabelWidget*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const BitmapFontLabel*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const BitmapFontWidget*>(&node)) return out = n->getString(), true;
    if (auto* n = dynamic_cast<const Button*>(&node)) return out = n->getTitleText(), true;
    return false;
}

// The image file of an image kind; false for other kinds.
bool imageOf(const Node& node, std::string& out) {
    if (auto* n = dynamic_cast<const Sprite*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const NinePatchSprite*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const Button*>(&node)) return out = n->getNormalFile(), true;
    if (auto* n = dynamic_cast<const ImageView*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const LoadingBar*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const Slider*>(&node)) return out = n->getBarFile(), true;
    if (auto* n = dynamic_cast<const CheckBox*>(&node)) return out = n->getBackgroundFile(), true;
    return false;
}

class Dumper {
public:
    explicit Dumper(const TextConverter& toUtf8) : toUtf8(toUtf8) {}

    json dump(const Node& node) const {
        json j;
        j["kind"] = node.kind();
        j["tag"] = node.getTag();
        const auto* widget = dynamic_cast<const Widget*>(&node);
        if (widget || !node.getName().empty()) j["name"] = node.getName();
        j["zOrder"] = node.getLocalZOrder();
        j["visible"] = node.isVisible();
        j["position"] = pairOf(node.getPosition().x, node.getPosition().y);
        j["scale"] = pairOf(node.getScaleX(), node.getScaleY());
        j["rotation"] = rounded(node.getRotation());
        j["anchor"] = pairOf(node.getAnchorPoint().x, node.getAnchorPoint().y);
        j["size"] = pairOf(node.getContentSize().width, node.getContentSize().height);
        const Color3B& c = node.getColor();
        j["color"] = json::array({c.r, c.g, c.b});
        j["opacity"] = node.getOpacity();
        std::string value;
        if (textOf(node, value)) j["text"] = convertText(toUtf8, value);
        if (imageOf(node, value)) j["image"] = value;
        if (auto* n = dynamic_cast<const Slider*>(&node)) j["percent"] = n->getPercent();
        if (auto* n = dynamic_cast<const LoadingBar*>(&node)) j["percent"] = n->getPercent();
        if (auto* n = dynamic_cast<const CheckBox*>(&node)) j["selected"] = n->isSelected();
        if (auto* n = dynamic_cast<const ScrollView*>(&node)) {
            j["innerSize"] = pairOf(n->getInnerContainerSize().width, n->getInnerContainerSize().height);
            const Vec2& p = n->getInnerContainer()->getPosition();
            j["innerPosition"] = pairOf(p.x, p.y);
        }
        if (auto* n = dynamic_cast<const Armature*>(&node)) {
            j["animation"] = n->getAnimationName();
            j["movement"] = n->getCurrentMovementName();
            j["frame"] = n->getCurrentFrameIndex();
            j["complete"] = n->isComplete();
        }
        if (widget) {
            j["enabled"] = widget->isEnabled();
            j["bright"] = widget->isBright();
            j["touchEnabled"] = widget->isTouchEnabled();
        }
        if (auto* layer = dynamic_cast<const Layer*>(&node)) {
            j["touchEnabled"] = layer->isTouchEnabled();
            j["touchPriority"] = layer->getTouchPriority();
        }
        if (auto* n = dynamic_cast<const EditBox*>(&node)) j["touchEnabled"] = n->isTouchEnabled();
        if (!node.getComponents().empty()) {
            json components = json::array();
            for (const auto& comp : node.getComponents())
                components.push_back({{"name", comp->getName()}, {"type", comp->getType()}});
            j["components"] = std::move(components);
        }
        if (auto* n = dynamic_cast<const ClippingNode*>(&node))
            if (n->getStencil()) j["stencil"] = dump(*n->getStencil());
        json children = json::array();
        for (const auto& child : node.getChildren()) children.push_back(dump(*child));
        j["children"] = std::move(children);
        if (widget) {
            json nodes = json::array();
            for (const auto& attached : widget->getNodes()) nodes.push_back(dump(*attached));
            j["nodes"] = std::move(nodes);
        }
        return j;
    }

private:
    const TextConverter& toUtf8;
};

std::string serialise(const json& doc) {
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string SceneDump::toJson(const Node& root, const TextConverter& toUtf8) {
    return serialise(Dumper(toUtf8).dump(root));
}

std::string SceneDump::runningSceneToJson(const TextConverter& toUtf8) {
    auto scene = Director::getInstance().getRunningScene();
    return scene ? toJson(*scene, toUtf8) : serialise(json());
}

bool SceneDump::writeRunningScene(const std::string& path, const TextConverter& toUtf8) {
    const std::string text = runningSceneToJson(toUtf8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace engine
