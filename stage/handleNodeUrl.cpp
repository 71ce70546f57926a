/*
 * Resolves node URLs by walking from a root one segment at a time, and works backwards from a node
 * to a URL that leads to it. The first character of a segment picks the kind of lookup, and create
 * mode adds a missing node only for the three tag forms. The reverse direction builds candidate
 * segments on the parent's URL and keeps the first that the forward resolver takes back to the
 * same node, so a change to the lookup rules carries over to it. The attach and detach helpers
 * respect the split between a widget's child widgets and its attached nodes.
 */
#include "stage/handleNodeUrl.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/scene/RenderComponent.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/GameLayer.h"
#include "util/QNCommon.h"

using engine::Node;
using engine::NodePtr;
using engine::UILayer;
using engine::Widget;

namespace {

// The tag after a segment's prefix, read as atol reads it where long is 32
// bits: out-of-range values stop at the ends of the engine's tag type instead
// of wrapping round to some small tag.
int tagOf(const std::string& segment, std::size_t prefix) {
    // strtoll stops at the first character that is not part of the number, so "#12x" gives 12 and
    // "#abc" gives 0. "#4294967297" is held at 2147483647, where a plain cast would give 1.
    const long long value = std::strtoll(segment.c_str() + prefix, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

NodePtr created(const NodePtr& node, int tag) {
    node->setTag(tag);
    return node;
}

// A created node the engine refused to take (the tree would be too deep).
NodePtr adopted(const NodePtr& node, const std::string& url, const std::string& segment, std::string& errorText) {
    if (node->getParent()) return node;
    errorText = fillText(qn::texts::kNodeTooDeep.gbk, {url, segment});
    return nullptr;
}

// One segment from `current`; null with errorText set when it fails.
NodePtr step(const NodePtr& current, const std::string& segment, bool create, const std::string& url,
             std::string& errorText) {
    const auto widget = engine::nodeAs<Widget>(current);
    const auto uiLayer = engine::nodeAs<UILayer>(current);

    // Tested before the single "#", which would otherwise take "##5", read "#5" as a number and
    // look for tag 0. An existing child with the tag is returned whatever its type; only a created
    // one is sure to be a UI layer.
    if (segment.compare(0, 2, "##") == 0) {
        const int tag = tagOf(segment, 2);
        if (NodePtr child = current->getChildByTag(tag)) return child;
        if (create) {
            NodePtr layer = created(UILayer::create(), tag);
            current->addChild(layer);
            return adopted(layer, url, segment, errorText);
        }
        errorText = fillText(qn::texts::kNodeMissing.gbk, {url, segment});
        return nullptr;
    }
    if (segment[0] == '#') {
        const int tag = tagOf(segment, 1);
        if (NodePtr found = widget ? widget->getNodeByTag(tag) : current->getChildByTag(tag)) return found;
        if (create) {
            NodePtr node = created(Node::create(), tag);
            // Added where the lookup above searches, so the same URL finds this node next time
            // instead of creating another.
            if (widget)
                widget->addNode(node);
            else
                current->addChild(node);
            return adopted(node, url, segment, errorText);
        }
        errorText = fillText(qn::texts::kNodeMissing.gbk, {url, segment});
        return nullptr;
    }
    if (segment[0] == '+') {
        const std::string name = segment.substr(1);
        // A missing component and one that is not a render component both end as null here. The
        // error text gets the name without its "+", and create mode makes nothing.
        auto* render = dynamic_cast<engine::RenderComponent*>(current->getComponent(name));
        if (render && render->getNode()) return render->getNode();
        errorText = fillText(qn::texts::kComponentMissing.gbk, {url, name});
        return nullptr;
    }
    if (segment[0] == ':') {
        const int tag = tagOf(segment, 1);
        // Under any other kind of node ":n" fails even in create mode, since there is no widget
        // list to add to.
        if (uiLayer || widget) {
            if (NodePtr found = uiLayer ? uiLayer->getWidgetByTag(tag) : widget->getChildWidgetByTag(tag)) return found;
            if (create) {
                auto child = Widget::create();
                child->setTag(tag);
                if (uiLayer)
                    uiLayer->addWidget(child);
                else
                    widget->addChild(child);
                return adopted(child, url, segment, errorText);
            }
        }
        errorText = fillText(qn::texts::kControlMissing.gbk, {url, segment});
        return nullptr;
    }
    // A text with a NUL byte is never an index: the test reads a C string.
    unsigned index = 0;
    if (segment.find('\0') == std::string::npos && qn::QNCommon::string2UintIndex(segment.c_str(), index)) {
        const auto& children = current->getChildren();
        // A segment that reads as an index is never retried as a name: with three children "3"
        // fails here, even if a widget is called "3".
        if (index < children.size()) return children[index];
        errorText = fillText(qn::texts::kIndexMissing.gbk, {url, segment});
        return nullptr;
    }
    // Names are only looked up, never created, so a missing one fails in create mode too.
    if (uiLayer || widget) {
        if (NodePtr found = uiLayer ? uiLayer->getWidgetByName(segment) : widget->getChildWidgetByName(segment))
            return found;
    }
    errorText = fillText(qn::texts::kControlMissing.gbk, {url, segment});
    return nullptr;
}

}  // namespace

NodePtr handleNodeUrl(const std::string& url, int mode, std::string& errorText) {
    NodePtr root = GameLayer::find();
    if (!root) {
        errorText = qn::texts::kNoStage.gbk;
        return nullptr;
    }
    return handleNodeUrl(root, url, mode, errorText);
}

NodePtr handleNodeUrl(const NodePtr& root, const std::string& url, int mode, std::string& errorText) {
    const bool create = mode == kNodeUrlCreate;
    NodePtr current = root;
    std::size_t pos = 0;
    // Separators are skipped here, so step never sees an empty segment and may read its first
    // character: "/a//b/" takes the steps "a" and "b". A URL that is empty or all slashes returns
    // the root itself, and a failed step ends the walk with null.
    while (current && pos < url.size()) {
        if (url[pos] == '/') {
            ++pos;
            continue;
        }
        std::size_t end = url.find('/', pos);
        if (end == std::string::npos) end = url.size();
        current = step(current, url.substr(pos, end - pos), create, url, errorText);
        pos = end;
    }
    return current;
}

namespace {

bool resolvesTo(const NodePtr& root, const std::string& url, const Node& node) {
    std::string error;
    return handleNodeUrl(root, url, 0, error).get() == &node;
}

std::string joined(const std::string& base, const std::string& segment) {
    return base.empty() ? segment : base + "/" + segment;
}

// The first candidate segment after `base` that reaches the node.
bool firstReaching(const NodePtr& root, const std::string& base, std::initializer_list<std::string> segments,
                   const Node& node, std::string& url) {
    // Order is preference, and url is written only on success. A candidate can lead elsewhere, for
    // instance when an earlier sibling has the same tag, and then the next one is tried.
    for (const std::string& segment : segments) {
        if (segment.empty()) continue;
        std::string candidate = joined(base, segment);
        if (resolvesTo(root, candidate, node)) return url = std::move(candidate), true;
    }
    return false;
}

}  // namespace

bool nodeUrlOf(const Node& node, std::string& url) {
    const NodePtr gameLayer = GameLayer::find();
    return gameLayer && nodeUrlOf(gameLayer, node, url);
}

bool nodeUrlOf(const NodePtr& root, const Node& node, std::string& url) {
    // The recursion over parents ends here with an empty URL, or at a node without a parent, which
    // lies outside the root's tree.
    if (&node == root.get()) return url.clear(), true;
    const Node* parent = node.getParent();
    if (!parent) return false;
    const bool isWidget = dynamic_cast<const Widget*>(&node) != nullptr;
    const std::string tag = std::to_string(node.getTag());
    if (isWidget) {
        // A UI layer finds its widgets anywhere in its tree: the short URL.
        for (const Node* up = parent; up; up = up->getParent()) {
            // For a widget named "ok" with tag 7 in the layer "##2", this tries "##2/ok" and then
            // "##2/:7". If both reach another node, the search goes on through the direct parent,
            // not a UI layer further up.
            if (!dynamic_cast<const UILayer*>(up)) continue;
            std::string layerUrl;
            if (nodeUrlOf(root, *up, layerUrl) && firstReaching(root, layerUrl, {node.getName(), ":" + tag}, node, url)) return true;
            break;
        }
    }
    std::string base;
    if (!nodeUrlOf(root, *parent, base)) return false;
    const auto& siblings = parent->getChildren();
    // Stays empty for a node attached to a widget, which is not among the children, and
    // firstReaching skips empty segments.
    std::string index;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == &node) index = std::to_string(i);
    if (isWidget) return firstReaching(root, base, {node.getName(), ":" + tag, index}, node, url);
    const bool uiLayer = dynamic_cast<const UILayer*>(&node) != nullptr;
    return firstReaching(root, base, {(uiLayer ? "##" : "#") + tag, index}, node, url);
}

void attachNode(Node& parent, const NodePtr& node) {
    // The parent's type alone decides, so a widget put under a widget is attached too and is found
    // by "#n".
    if (auto* widget = dynamic_cast<Widget*>(&parent))
        widget->addNode(node);
    else
        parent.addChild(node);
}

void detachNode(Node& node, bool cleanup) {
    Node* parent = node.getParent();
    if (!parent) return;
    // The parent may hold the last reference; this one keeps the node alive for the getParent
    // calls after the removal.
    NodePtr keep = node.shared_from_this();
    auto* widgetParent = dynamic_cast<Widget*>(parent);
    if (widgetParent && !dynamic_cast<Widget*>(&node))
        widgetParent->removeNode(&node, cleanup);
    else
        parent->removeChild(&node, cleanup);
    // A widget attached as a node (or the reverse) is still there: take it
    // from the other list rather than leave it behind.
    if (widgetParent && node.getParent() == parent) {
        // The node may sit in either list, so both are tried, with the parent checked again in
        // between.
        widgetParent->removeNode(&node, cleanup);
        if (node.getParent() == parent) parent->removeChild(&node, cleanup);
    }
}

std::string fillText(const char* format, std::initializer_list<std::string> args) {
    std::string out;
    auto arg = args.begin();
    // Inserted text is not scanned again, so a "%s" inside a URL stays as written. Once the
    // arguments run out, further "%s" are copied unchanged. Going byte by byte is sound for GBK,
    // whose second bytes are never "%".
    for (const char* p = format; *p; ++p) {
        // "%s" and "%lu" take the next argument, already in text form.
        if (p[0] == '%' && arg != args.end()) {
            if (p[1] == 's') {
                out += *arg++;
                ++p;
                continue;
            }
            if (p[1] == 'l' && p[2] == 'u') {
                out += *arg++;
                p += 2;
                continue;
            }
        }
        out += *p;
    }
    return out;
}
