/*
 * Turns a node tree into indented JSON text in two stages: Dumper builds one document for the
 * tree, then write prints it. Both stages keep their pending work in a vector instead of
 * recursing. toJson joins the two for a given root, runningSceneToJson applies it to the
 * director's scene, and writeRunningScene saves that text. Dumper keeps plain pointers to nodes
 * while it works, so the tree must not change during a dump.
 */
#include "engine/assets/SceneDump.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/base/Director.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/DrawShape.h"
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

// Members keep their order: kind and tag first, children last.
using json = nlohmann::ordered_json;

namespace {

// Four decimals: enough to tell positions apart, short enough to read
// (0.1f would otherwise show as 0.10000000149011612).
double rounded(float v) { return std::round(static_cast<double>(v) * 10000.0) / 10000.0; }

json pairOf(float a, float b) { return json::array({rounded(a), rounded(b)}); }

json colourOf(const Color4F& c) { return json::array({rounded(c.r), rounded(c.g), rounded(c.b), rounded(c.a)}); }

// Both levels start as explicit arrays, so a shape without polygons, or a polygon without points,
// gives [] rather than null.
json polygonsOf(const DrawShape& shape) {
    json polygons = json::array();
    for (const DrawShape::Polygon& polygon : shape.getPolygons()) {
        json points = json::array();
        for (const Vec2& p : polygon.points) points.push_back(pairOf(p.x, p.y));
        // A braced list whose entries are all pairs starting with a string becomes a JSON object,
        // not an array of arrays.
        polygons.push_back({{"points", std::move(points)},
                            {"fill", colourOf(polygon.fill)},
                            {"borderWidth", rounded(polygon.borderWidth)},
                            {"border", colourOf(polygon.border)}});
    }
    return polygons;
}

// The image file of an image kind; false for other kinds.
bool imageOf(const Node& node, std::string& out) {
    // The comma expression fills `out` and then returns true. The first cast that matches wins, so
    // a kind derived from one listed here has to be tested before its base if it is to report
    // another file.
    if (auto* n = dynamic_cast<const Sprite*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const NinePatchSprite*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const Button*>(&node)) return out = n->getNormalFile(), true;
    if (auto* n = dynamic_cast<const ImageView*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const LoadingBar*>(&node)) return out = n->getImageFile(), true;
    if (auto* n = dynamic_cast<const Slider*>(&node)) return out = n->getBarFile(), true;
    if (auto* n = dynamic_cast<const CheckBox*>(&node)) return out = n->getBackgroundFile(), true;
    return false;
}

// What the node covers in world (design) coordinates, [left, bottom, right,
// top]: where a touch reaches it.
json worldRectOf(const Node& node) {
    // The node's own box starts at its local origin, and the transform carries it to world space.
    // The result holds edges, not a size: a 100 x 50 node whose transform only shifts by (10, 20)
    // gives [10, 20, 110, 70].
    const Size& size = node.getContentSize();
    const Rect r = node.getNodeToWorldTransform().applyToRect(Rect(0, 0, size.width, size.height));
    return json::array({rounded(r.minX()), rounded(r.minY()), rounded(r.maxX()), rounded(r.maxY())});
}

// Collects the members of one node in fields and joins the nodes into a tree in dump. The members
// are assigned in the order in which they are to appear, because the ordered document keeps the
// order of insertion.
class Dumper {
public:
    Dumper(const TextConverter& toUtf8, const SceneDump::NodeNamer& urlOf) : toUtf8(toUtf8), urlOf(urlOf) {}

    // The node's own members, in their order; the nodes under it follow.
    json fields(const Node& node) const {
        json j;
        j["kind"] = node.kind();
        j["tag"] = node.getTag();
        const auto* widget = dynamic_cast<const Widget*>(&node);
        // A widget gets its name even when it is empty; other nodes show one only when it is set.
        if (widget || !node.getName().empty()) j["name"] = convertText(toUtf8, node.getName());
        std::string url;
        // An empty function tests false, so the default argument of toJson leaves out `url`.
        if (urlOf && urlOf(node, url)) j["url"] = convertText(toUtf8, url);
        j["worldRect"] = worldRectOf(node);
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
        // One buffer serves both lookups below. It is read only after a lookup returned true, so a
        // text left from the first never shows up as an image.
        std::string value;
        if (SceneDump::textOf(node, value)) j["text"] = convertText(toUtf8, value);
        // File names do not pass through toUtf8; bytes in them that are not UTF-8 are replaced
        // when the document is printed.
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
        // The same key may already have been set by the widget block above. Assigning it again
        // replaces the value and keeps its first position, so the later block decides.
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
        if (auto* n = dynamic_cast<const DrawShape*>(&node)) j["polygons"] = polygonsOf(*n);
        if (auto* n = dynamic_cast<const ClippingNode*>(&node)) {
            j["inverted"] = n->isInverted();
            j["alphaThreshold"] = rounded(n->getAlphaThreshold());
        }
        return j;
    }


    // Depth first with a stack of its own: how deep a tree goes never
    // decides how deep the native stack does.
    json dump(const Node& root) const {
        // A node whose subtree is still being dumped. done[i] is the finished document of
        // below[i], so the size of `done` is also the index of the next node to open. `stencils`
        // (0 or 1) and `children` tell where the groups in `below` end; what remains are attached
        // nodes.
        struct Pending {
            const Node* node;
            json j;
            std::vector<const Node*> below;  // stencil, children, attached nodes
            std::vector<json> done;
            std::size_t stencils = 0;
            std::size_t children = 0;
            bool widget = false;
        };
        // Reads the node's own members at once but only lists the nodes under it; the loop opens
        // those one at a time.
        auto open = [this](const Node& node) {
            Pending p{&node, fields(node), {}, {}, 0, 0, false};
            if (auto* clip = dynamic_cast<const ClippingNode*>(&node); clip && clip->getStencil()) {
                p.below.push_back(clip->getStencil().get());
                p.stencils = 1;
            }
            for (const auto& child : node.getChildren()) p.below.push_back(child.get());
            p.children = node.getChildren().size();
            if (auto* widget = dynamic_cast<const Widget*>(&node)) {
                p.widget = true;
                for (const auto& attached : widget->getNodes()) p.below.push_back(attached.get());
            }
            return p;
        };
        std::vector<Pending> stack;
        stack.push_back(open(root));
        for (;;) {
            // This reference dies with the next push_back, which may move the whole stack. That is
            // why the loop starts over right after pushing and takes the reference afresh.
            Pending& top = stack.back();
            // With two nodes below, `done` has size 0 and the first is opened; its document makes
            // the size 1 and the second is opened; at size 2 the node itself is closed.
            if (top.done.size() < top.below.size()) {
                const Node* next = top.below[top.done.size()];
                stack.push_back(open(*next));
                continue;
            }
            json j = std::move(top.j);
            // `k` runs through `done` in the order of `below`. For a clipping node with a stencil
            // and two children, entry 0 is the stencil and entries 1 and 2 are the children.
            std::size_t k = 0;
            if (top.stencils) j["stencil"] = std::move(top.done[k++]);
            json children = json::array();
            for (std::size_t i = 0; i < top.children; ++i) children.push_back(std::move(top.done[k++]));
            // Written even when empty, as is `nodes` for widgets, so readers of the document need
            // not test for the member.
            j["children"] = std::move(children);
            if (top.widget) {
                json nodes = json::array();
                while (k < top.done.size()) nodes.push_back(std::move(top.done[k++]));
                j["nodes"] = std::move(nodes);
            }
            // `j` was moved out before this, since the pop destroys `top`. The finished document
            // then goes to the parent, which is now the last entry; without a parent it is the
            // root's and the result.
            stack.pop_back();
            if (stack.empty()) return j;
            stack.back().done.push_back(std::move(j));
        }
    }

private:
    // References, not copies: the converter and the namer must outlive the Dumper. toJson meets
    // this by using it within a single expression.
    const TextConverter& toUtf8;
    const SceneDump::NodeNamer& urlOf;
};

bool isScalar(const json& j) { return !j.is_object() && !j.is_array(); }

// Also quotes and escapes, so it serves for keys as well as values. The `replace` handler puts
// U+FFFD for invalid UTF-8, where the default one would throw and lose the whole dump.
std::string scalarText(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Objects one member a line; an array of plain values on one line, so that
// a node reads in a few lines. Written from a stack of pieces, not by
// recursion, for the same reason as the dump.
void write(const json& doc, std::string& out) {
    // Either a value still to be printed or literal text such as a bracket or a separator. Values
    // point into the document, which must stay unchanged until the stack is empty.
    struct Piece {
        const json* value;  // null: `text` as it stands
        std::string text;
        int depth;
    };
    std::vector<Piece> todo;
    todo.push_back({&doc, {}, 0});
    while (!todo.empty()) {
        // Moved out before the pop, because the pushes below may reuse or move the storage it came
        // from.
        Piece piece = std::move(todo.back());
        todo.pop_back();
        if (!piece.value) {
            out += piece.text;
            continue;
        }
        const json& j = *piece.value;
        const int depth = piece.depth;
        // Two spaces a level: at depth 1 members are indented by four and the closing bracket by
        // two.
        const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
        const std::string outer(static_cast<std::size_t>(depth) * 2, ' ');
        if (j.is_object()) {
            if (j.empty()) {
                out += "{}";
                continue;
            }
            out += "{\n";
            // Pushed last first, so they come out in order.
            todo.push_back({nullptr, "\n" + outer + "}", 0});
            // Gathered in reading order first, because the separator depends on which member is
            // first, and then pushed in reverse.
            std::vector<Piece> members;
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                // One piece carries separator, indent, key and colon. The second member of the top
                // object, if its key is tag, starts with a comma, a line break and two spaces,
                // then "tag" in quotes and a colon.
                members.push_back({nullptr, (first ? "" : ",\n") + inner + scalarText(json(it.key())) + ": ", 0});
                members.push_back({&it.value(), {}, depth + 1});
                first = false;
            }
            for (auto it = members.rbegin(); it != members.rend(); ++it) todo.push_back(std::move(*it));
        } else if (j.is_array()) {
            if (j.empty()) {
                out += "[]";
                continue;
            }
            // A position such as [1.5, 2.0] is flat. A list of points is not: it spreads over
            // lines, while each point in it stays on one.
            const bool flat = std::all_of(j.begin(), j.end(), isScalar);
            out += flat ? "[" : "[\n";
            todo.push_back({nullptr, flat ? "]" : "\n" + outer + "]", 0});
            // Runs from the last item down to 0 without the unsigned index wrapping. The separator
            // is pushed after its item and so comes out before it: for [1, 2] the pushes are "]",
            // 2, ", ", 1.
            for (std::size_t i = j.size(); i-- > 0;) {
                todo.push_back({&j[i], {}, depth + 1});
                std::string before = i ? (flat ? ", " : ",\n") : "";
                if (!flat) before += inner;
                if (!before.empty()) todo.push_back({nullptr, std::move(before), 0});
            }
        } else {
            out += scalarText(j);
        }
    }
}

std::string serialise(const json& doc) {
    std::string out;
    write(doc, out);
    return out + "\n";
}

}  // namespace

// `out` is left untouched when no kind matches. As in imageOf, the first matching cast decides.
bool SceneDump::textOf(const Node& node, std::string& out) {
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

std::string SceneDump::toJson(const Node& root, const TextConverter& toUtf8, const NodeNamer& urlOf) {
    return serialise(Dumper(toUtf8, urlOf).dump(root));
}

// Without a scene the result is the text null and a line break, which is still valid JSON. No
// namer is passed, so this dump has no `url` members.
std::string SceneDump::runningSceneToJson(const TextConverter& toUtf8) {
    auto scene = Director::getInstance().getRunningScene();
    return scene ? toJson(*scene, toUtf8) : serialise(json());
}

bool SceneDump::writeRunningScene(const std::string& path, const TextConverter& toUtf8) {
    // Built before the file is opened, so an exception while dumping does not leave an existing
    // file truncated.
    const std::string text = runningSceneToJson(toUtf8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Pushes buffered bytes out now, so that a failed write shows in the state returned below; the
    // destructor could not report it. A failed open also ends as false, since writing to such a
    // stream does nothing.
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace engine
