/*
 * Turns JSON objects into live scene nodes and widgets by two recursions, buildNode() and
 * buildWidget(). Each creates the object from its kind, applies the members shared by all kinds,
 * then builds and attaches what is nested in it. The two call each other where the trees mix: a
 * UILayer holds widgets, and a widget can hold scene nodes. Both pass on one depth count, which
 * bounds the whole nesting, and a growing place name for messages. Faults leave as exceptions
 * thrown by fail(); nothing here catches them.
 */
#include "engine/assets/NodeJsonBuilder.h"

#include <algorithm>
#include <cfloat>
#include <climits>

#include <nlohmann/json.hpp>

#include "engine/assets/JsonFields.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/Component.h"
#include "engine/scene/Layer.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/RenderComponent.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/UILayer.h"

namespace engine {

using nlohmann::json;

namespace {

using jsonFields::fail;
using jsonFields::integer;
using jsonFields::list;
using jsonFields::member;
using jsonFields::number;

// Callers check is_number() first; on another type get() would throw the JSON library's own
// exception, which does not name the place.
float toFloat(const json& v) { return jsonFields::toFloat(v.get<double>()); }

// Numbers are taken as well, 0 as false and others as true. No return is needed at the end because
// fail() never returns.
bool flag(const json& o, const char* key, const std::string& where, bool fallback) {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0;
    fail(where, std::string(key) + " must be true or false");
}

// For names of files, fonts, kinds and the like, which are passed on as the file has them. Text to
// be displayed goes through NodeJsonBuilder::text(), which converts it.
std::string string(const json& o, const char* key, const std::string& where, const std::string& fallback = "") {
    return jsonFields::text(o, key, where, fallback);
}

// An array of exactly n numbers.
std::vector<float> numbers(const json& v, std::size_t n, const char* key, const std::string& where) {
    if (!v.is_array() || v.size() != n) fail(where, std::string(key) + " must be " + std::to_string(n) + " numbers");
    std::vector<float> out;
    for (const auto& e : v) {
        if (!e.is_number()) fail(where, std::string(key) + " must be " + std::to_string(n) + " numbers");
        out.push_back(toFloat(e));
    }
    return out;
}

// Returns false and leaves a and b as they were when the member is missing, so a caller can preset
// defaults or skip its setter. A malformed member throws and never returns false.
bool pair(const json& o, const char* key, const std::string& where, float& a, float& b) {
    const json* v = member(o, key);
    if (!v) return false;
    auto n = numbers(*v, 2, key, where);
    a = n[0];
    b = n[1];
    return true;
}

// Like pair(), leaves `out` alone and returns false when the member is missing.
bool color(const json& o, const char* key, const std::string& where, Color3B& out) {
    const json* v = member(o, key);
    if (!v) return false;
    auto n = numbers(*v, 3, key, where);
    // Clamped first, since converting a float outside the range of uint8_t is undefined. Fractions
    // are dropped: 300 gives 255, -4 gives 0, 127.9 gives 127.
    auto channel = [](float c) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, c))); };
    out = Color3B(channel(n[0]), channel(n[1]), channel(n[2]));
    return true;
}

// Accepts a character or its code: "A" and 65 mean the same, and a missing member gives '0', which
// is 48. Of a longer string the first byte counts; an empty one falls through to the failure.
int startChar(const json& o, const std::string& where) {
    const json* v = member(o, "startChar");
    if (!v) return '0';
    if (v->is_string() && !v->get_ref<const std::string&>().empty())
        return static_cast<unsigned char>(v->get_ref<const std::string&>()[0]);
    if (v->is_number()) return integer(o, "startChar", where, '0', 0, 255);
    fail(where, "startChar must be a character or a number");
}

// Also the check that the value is an object at all, so it has to come before other members are
// read from it.
std::string kindOf(const json& o, const std::string& where, const char* fallback) {
    if (!o.is_object()) fail(where, "a node must be an object");
    return string(o, "kind", where, fallback);
}

}  // namespace

// The type must be given, while a missing version counts as 1. The result refers into `doc`, which
// therefore has to outlive its use.
const json& NodeJsonBuilder::fileRoot(const json& doc, const char* type) {
    if (!doc.is_object()) fail("file", "not a JSON object");
    if (string(doc, "type", "file") != type) fail("file", std::string("type must be \"") + type + "\"");
    if (integer(doc, "version", "file", 1) != 1) fail("file", "unknown version");
    const json* root = member(doc, "root");
    if (!root || !root->is_object()) fail("file", "no root object");
    return *root;
}

// A missing member goes through the converter as an empty string.
std::string NodeJsonBuilder::text(const json& o, const char* key, const std::string& where) {
    return convertText(fromUtf8, string(o, key, where));
}

// The node's own getters serve as fallbacks, so a missing member keeps what creation gave the
// node. It has to run after makeNode() or makeWidget() for that reason.
void NodeJsonBuilder::applyNode(Node& node, const json& o, const std::string& where, bool sized) {
    node.setName(string(o, "name", where, node.getName()));
    node.setTag(integer(o, "tag", where, node.getTag()));
    // Set only when given, so a node without the member gets no setter call; the 0 is never used,
    // as the member is known to exist.
    if (member(o, "zOrder")) node.setLocalZOrder(integer(o, "zOrder", where, 0));
    node.setVisible(flag(o, "visible", where, node.isVisible()));
    float a = 0, b = 0;
    if (pair(o, "position", where, a, b)) node.setPosition(a, b);
    // A single number and a pair are both allowed. pair() throws on anything else, so its false
    // result cannot occur here.
    if (const json* s = member(o, "scale")) {
        if (s->is_number())
            node.setScale(toFloat(*s));
        else if (pair(o, "scale", where, a, b))
            node.setScale(a, b);
    }
    node.setRotation(number(o, "rotation", where, node.getRotation()));
    if (pair(o, "anchor", where, a, b)) node.setAnchorPoint(Vec2(a, b));
    // For kinds the caller did not mark as sized, "size" is ignored without even a type check.
    // Negative sides become 0: [-5, 20] gives 0 by 20.
    if (sized && pair(o, "size", where, a, b)) node.setContentSize(Size(std::max(0.0f, a), std::max(0.0f, b)));
    Color3B c;
    if (color(o, "color", where, c)) node.setColor(c);
    node.setOpacity(static_cast<uint8_t>(integer(o, "opacity", where, node.getOpacity(), 0, 255)));
}

void NodeJsonBuilder::applyWidget(Widget& widget, const json& o, const std::string& where) {
    widget.setEnabled(flag(o, "enabled", where, widget.isEnabled()));
    widget.setBright(flag(o, "bright", where, widget.isBright()));
    widget.setTouchEnabled(flag(o, "touchEnabled", where, widget.isTouchEnabled()));
}

// Reads just the members special to a kind; name, position, children and so on are left to
// buildNode(). `depth` is that of the node being made and matters for the widgets of a UILayer.
NodePtr NodeJsonBuilder::makeNode(const std::string& kind, const json& o, const std::string& where, int depth) {
    if (kind == "Node") return Node::create();
    if (kind == "Layer") return Layer::create();
    if (kind == "UILayer") {
        auto layer = UILayer::create();
        const json& widgets = list(o, "widgets", where);
        // Widgets count one level deeper than their layer, so switching between the two recursions
        // does not restart the depth limit.
        for (std::size_t i = 0; i < widgets.size(); ++i)
            layer->addWidget(buildWidget(widgets[i], where + "/widgets/" + std::to_string(i), depth + 1));
        return layer;
    }
    if (kind == "Sprite") {
        auto sprite = Sprite::create(string(o, "image", where));
        sprite->setFlippedX(flag(o, "flipX", where, false));
        sprite->setFlippedY(flag(o, "flipY", where, false));
        return sprite;
    }
    if (kind == "NinePatchSprite") {
        // Without "capInsets" the default Rect is passed on; when given, its four numbers go to
        // Rect in the order of the file.
        Rect insets;
        if (const json* v = member(o, "capInsets")) {
            auto n = numbers(*v, 4, "capInsets", where);
            insets = Rect(n[0], n[1], n[2], n[3]);
        }
        // pair() leaves these zeros in place when no preferred size is given, so create() then
        // gets 0 by 0.
        float w = 0, h = 0;
        pair(o, "preferredSize", where, w, h);
        return NinePatchSprite::create(string(o, "image", where), insets, Size(w, h));
    }
    // Item sizes are clamped to 0..65536, so a negative or huge number never reaches the label.
    if (kind == "AtlasLabel")
        return AtlasLabel::create(text(o, "text", where), string(o, "charMap", where),
                                  integer(o, "itemWidth", where, 0, 0, 1 << 16),
                                  integer(o, "itemHeight", where, 0, 0, 1 << 16), startChar(o, where));
    if (kind == "BitmapFontLabel") return BitmapFontLabel::create(text(o, "text", where), string(o, "fnt", where));
    if (kind == "TextInput") {
        auto input = TextInput::create(text(o, "placeholder", where), string(o, "font", where),
                                       number(o, "fontSize", where, 20));
        input->setString(text(o, "text", where));
        return input;
    }
    if (kind == "Armature") return Armature::create(string(o, "animation", where));
    // Widget kinds end up here as well: a "Button" directly among a node's children is refused,
    // and has to be listed in the "widgets" of a UILayer.
    fail(where, "unknown node kind \"" + kind + "\"");
}

NodePtr NodeJsonBuilder::buildNode(const json& o, const std::string& where, int depth) {
    // Checked before anything is created. The root has depth 0, so with a limit of 64 a chain of
    // 65 levels passes and the next one fails.
    if (depth > kMaxDepth) fail(where, "nested too deeply");
    const std::string kind = kindOf(o, where, "Node");
    NodePtr node = makeNode(kind, o, where, depth);
    // These kinds take their size from the file; for others such as Sprite a "size" member has no
    // effect.
    const bool sized = kind == "Node" || kind == "Layer" || kind == "UILayer" || kind == "Armature";
    applyNode(*node, o, where, sized);
    const json& children = list(o, "children", where);
    // Children are attached before the components' nodes, so parts shown by render components come
    // after them in the order of adding.
    for (std::size_t i = 0; i < children.size(); ++i)
        node->addChild(buildNode(children[i], where + "/children/" + std::to_string(i), depth + 1));
    const json& components = list(o, "components", where);
    for (std::size_t i = 0; i < components.size(); ++i) {
        const json& c = components[i];
        const std::string at = where + "/components/" + std::to_string(i);
        if (!c.is_object()) fail(at, "a component must be an object");
        const std::string name = string(c, "name", at);
        if (name.empty()) fail(at, "a component needs a name");
        // A component without a type is a render component and so needs a "node".
        const std::string type = string(c, "type", at, "render");
        if (type != "render") {
            // Other types keep just their name and type; further members are not read.
            node->addComponent(std::make_shared<Component>(name, type));
            continue;
        }
        const json* shown = member(c, "node");
        if (!shown) fail(at, "a render component needs a node");
        // The part is an ordinary node built at the next depth. It is both added as a child and
        // handed to the component, so the tree and the component refer to the same node.
        NodePtr part = buildNode(*shown, at + "/node", depth + 1);
        node->addChild(part);
        node->addComponent(std::make_shared<RenderComponent>(name, part));
    }
    return node;
}

// Needs no depth, unlike makeNode(), because nothing nested is built here; buildWidget() does that
// for all widget kinds alike.
WidgetPtr NodeJsonBuilder::makeWidget(const std::string& kind, const json& o, const std::string& where) {
    if (kind == "Widget") return Widget::create();
    if (kind == "Button") {
        auto button = Button::create(string(o, "normal", where), string(o, "pressed", where),
                                     string(o, "disabled", where));
        button->setTitleText(text(o, "title", where));
        button->setTitleFontName(string(o, "titleFont", where));
        // Falls back to the size the new button already has, so that default is not repeated here.
        button->setTitleFontSize(number(o, "titleFontSize", where, button->getTitleFontSize()));
        Color3B c;
        if (color(o, "titleColor", where, c)) button->setTitleColor(c);
        return button;
    }
    if (kind == "TextLabel")
        return TextLabel::create(text(o, "text", where), string(o, "font", where), number(o, "fontSize", where, 20));
    if (kind == "TextField") {
        auto field = TextField::create(text(o, "placeholder", where), string(o, "font", where),
                                       number(o, "fontSize", where, 20));
        // The limit and the password mode are set before the text, so both are in force when
        // setString() runs.
        field->setMaxLength(integer(o, "maxLength", where, 0, 0, INT_MAX));
        field->setPasswordEnabled(flag(o, "password", where, false));
        field->setString(text(o, "text", where));
        return field;
    }
    if (kind == "AtlasLabelWidget")
        return AtlasLabelWidget::create(text(o, "text", where), string(o, "charMap", where),
                                        integer(o, "itemWidth", where, 0, 0, 1 << 16),
                                        integer(o, "itemHeight", where, 0, 0, 1 << 16), startChar(o, where));
    if (kind == "BitmapFontWidget") return BitmapFontWidget::create(text(o, "text", where), string(o, "fnt", where));
    if (kind == "Slider") {
        auto slider = Slider::create(string(o, "bar", where), string(o, "ball", where));
        slider->loadProgressBarTexture(string(o, "progress", where));
        // Clamped, not refused: 150 becomes 100 and -3 becomes 0.
        slider->setPercent(integer(o, "percent", where, 0, 0, 100));
        return slider;
    }
    if (kind == "LoadingBar") {
        auto bar = LoadingBar::create(string(o, "image", where), integer(o, "percent", where, 0, 0, 100));
        // The default stands in for a missing member only. An empty or misspelt direction fails
        // the build, as it does for ScrollView below.
        const std::string direction = string(o, "direction", where, "leftToRight");
        if (direction == "rightToLeft")
            bar->setDirection(LoadingBar::Direction::RightToLeft);
        else if (direction != "leftToRight")
            fail(where, "direction must be \"leftToRight\" or \"rightToLeft\"");
        return bar;
    }
    if (kind == "CheckBox") {
        auto box = CheckBox::create(string(o, "background", where), string(o, "cross", where));
        box->setSelected(flag(o, "selected", where, false));
        return box;
    }
    if (kind == "ImageView") return ImageView::create(string(o, "image", where));
    if (kind == "ScrollView") {
        auto view = ScrollView::create();
        const std::string direction = string(o, "direction", where, "vertical");
        if (direction == "vertical")
            view->setDirection(ScrollView::Direction::Vertical);
        else if (direction == "horizontal")
            view->setDirection(ScrollView::Direction::Horizontal);
        else if (direction == "both")
            view->setDirection(ScrollView::Direction::Both);
        else if (direction == "none")
            view->setDirection(ScrollView::Direction::None);
        else
            fail(where, "direction must be \"vertical\", \"horizontal\", \"both\" or \"none\"");
        return view;
    }
    // Scene node kinds are refused here; under a widget they belong in "nodes".
    fail(where, "unknown widget kind \"" + kind + "\"");
}

// Mirrors buildNode(), but has no components and keeps two lists: "children" must be widgets,
// "nodes" are scene nodes.
WidgetPtr NodeJsonBuilder::buildWidget(const json& o, const std::string& where, int depth) {
    if (depth > kMaxDepth) fail(where, "nested too deeply");
    const std::string kind = kindOf(o, where, "Widget");
    WidgetPtr widget = makeWidget(kind, o, where);
    // Only these two widget kinds take "size" from the file; for the rest it is ignored.
    applyNode(*widget, o, where, kind == "Widget" || kind == "ScrollView");
    applyWidget(*widget, o, where);
    // Comes after applyNode(), so the view's own size is already set when its inner size is.
    // Without "innerSize" the view keeps the inner size it has.
    if (auto view = nodeAs<ScrollView>(widget)) {
        float w = 0, h = 0;
        if (pair(o, "innerSize", where, w, h)) view->setInnerContainerSize(Size(w, h));
    }
    const json& children = list(o, "children", where);
    for (std::size_t i = 0; i < children.size(); ++i)
        widget->addChild(buildWidget(children[i], where + "/children/" + std::to_string(i), depth + 1));
    // Built by buildNode() and attached through addNode() instead of addChild(), after all child
    // widgets.
    const json& nodes = list(o, "nodes", where);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        widget->addNode(buildNode(nodes[i], where + "/nodes/" + std::to_string(i), depth + 1));
    return widget;
}

}  // namespace engine
