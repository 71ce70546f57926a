/*
 * Finds URLs for the nodes of an unchanging tree by testing candidate segments against cached
 * indexes, with the real resolver as fallback for segments the indexes cannot judge. A request
 * fills in the node's ancestors from the top down, so each URL builds on its parent's cached one.
 * The candidates run from preferred to last resort, and the first that leads back to that very
 * node wins. Both caches are keyed by node address and never cleared, so the tree must stay as it
 * is while the object is in use.
 */
#include "stage/NodeUrlNamer.h"

#include <cstdlib>
#include <vector>

#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/handleNodeUrl.h"
#include "util/QNCommon.h"

using engine::Node;
using engine::UILayer;
using engine::Widget;

namespace {

std::string joined(const std::string& base, const std::string& segment) {
    return base.empty() ? segment : base + "/" + segment;
}

// A segment the URL reader takes as a name: anything else (a tag, an index,
// a component, one with a slash) is checked by resolving it.
bool plainName(const std::string& segment) {
    if (segment.empty() || segment.find('/') != std::string::npos) return false;
    if (segment[0] == '#' || segment[0] == '+' || segment[0] == ':') return false;
    unsigned index = 0;
    // string2UintIndex stops at the first NUL byte, so a name made of "3", a NUL and more text
    // would pass for an index. The resolver takes such a segment as a name, and this test has to
    // agree with it.
    return segment.find('\0') != std::string::npos || !qn::QNCommon::string2UintIndex(segment.c_str(), index);
}

// "#n", "##n" or ":n" written from a tag: the tag it names.
bool tagSegment(const std::string& segment, std::size_t prefix, int& tag) {
    if (segment.size() <= prefix) return false;
    char* end = nullptr;
    const long long value = std::strtoll(segment.c_str() + prefix, &end, 10);
    // Writing the int back as text admits only the canonical form: "#7" gives 7, while "#07",
    // "#+7" or a number too large for int no longer match and are refused. The caller checks the
    // prefix characters itself.
    tag = static_cast<int>(value);
    return *end == '\0' && std::to_string(tag) == segment.substr(prefix);
}

}  // namespace

NodeUrlNamer::NodeUrlNamer(engine::NodePtr root) : root(std::move(root)) {}

bool NodeUrlNamer::operator()(const Node& node, std::string& url) {
    const Known& k = known(node);
    // When no URL reaches the node, the caller's string is left as it was.
    if (k.reached) url = k.url;
    return k.reached;
}

const NodeUrlNamer::Known& NodeUrlNamer::known(const Node& node) {
    if (auto it = urls.find(&node); it != urls.end()) return it->second;
    // Ancestors first, from the top, so that no chain of parents recurses.
    std::vector<const Node*> chain;
    // Stops below the nearest cached ancestor, or at the top of the tree. Nodes above the root
    // thus get entries too, marked as not reached.
    for (const Node* n = &node; n && !urls.count(n); n = n->getParent()) chain.push_back(n);
    // compute finds the ancestors it asks for already cached, so its calls to known return at
    // once. References into the map stay valid while it grows.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) urls[*it] = compute(**it);
    return urls[&node];
}

// nodeUrlOf, step by step, with the parent's URL already known.
NodeUrlNamer::Known NodeUrlNamer::compute(const Node& node) {
    Known k;
    if (&node == root.get()) return k.reached = true, k;
    const Node* parent = node.getParent();
    if (!parent) return k;
    const bool isWidget = dynamic_cast<const Widget*>(&node) != nullptr;
    const std::string tag = std::to_string(node.getTag());
    if (isWidget) {
        // Only the nearest UI layer is tried; if its name and tag lookups find another widget
        // first, the URL goes through the parent instead.
        for (const Node* up = parent; up; up = up->getParent()) {
            if (!dynamic_cast<const UILayer*>(up)) continue;
            const Known& layer = known(*up);
            if (layer.reached && first(*up, layer.url, {node.getName(), ":" + tag}, node, k.url)) return k.reached = true, k;
            break;
        }
    }
    const Known& base = known(*parent);
    if (!base.reached) return k;
    const Index& index = indexOf(*parent);
    auto at = index.position.find(&node);
    // A node attached to a widget is not among its children and has no position; first skips the
    // empty text.
    const std::string position = at == index.position.end() ? std::string() : std::to_string(at->second);
    const std::string baseUrl = base.url;
    if (isWidget)
        k.reached = first(*parent, baseUrl, {node.getName(), ":" + tag, position}, node, k.url);
    else
        k.reached = first(*parent, baseUrl, {(dynamic_cast<const UILayer*>(&node) ? "##" : "#") + tag, position},
                          node, k.url);
    return k;
}

bool NodeUrlNamer::first(const Node& parent, const std::string& base, std::initializer_list<std::string> segments,
                         const Node& node, std::string& url) {
    for (const std::string& segment : segments) {
        if (segment.empty()) continue;
        if (reaches(parent, base, segment, node)) return url = joined(base, segment), true;
    }
    return false;
}

const NodeUrlNamer::Index& NodeUrlNamer::indexOf(const Node& parent) {
    auto found = indexes.find(&parent);
    if (found != indexes.end()) return found->second;
    Index& index = indexes[&parent];
    const auto& children = parent.getChildren();
    for (std::size_t i = 0; i < children.size(); ++i) {
        // emplace leaves an existing key alone, so with two children of tag 5 the earlier one
        // stays, as in a search from the front.
        index.position.emplace(children[i].get(), i);
        index.childByTag.emplace(children[i]->getTag(), children[i].get());
    }
    if (const auto* widget = dynamic_cast<const Widget*>(&parent)) {
        for (const auto& n : widget->getNodes()) index.attachedByTag.emplace(n->getTag(), n.get());
        // Its own child widgets, first of each name and tag.
        for (const auto& c : children)
            if (dynamic_cast<const Widget*>(c.get())) {
                index.widgetByTag.emplace(c->getTag(), c.get());
                index.widgetByName.emplace(c->getName(), c.get());
            }
    } else if (const auto* layer = dynamic_cast<const UILayer*>(&parent)) {
        // Every widget of the layer in the order its search visits them:
        // each widget before the widgets under it.
        std::vector<const Widget*> todo{layer->getRootWidget().get()};
        while (!todo.empty()) {
            const Widget* w = todo.back();
            todo.pop_back();
            // The root widget is walked through but not indexed, so no name or tag matches it.
            if (w != layer->getRootWidget().get()) {
                index.widgetByTag.emplace(w->getTag(), w);
                index.widgetByName.emplace(w->getName(), w);
            }
            const auto& below = w->getChildren();
            // Pushed last to first, so the first child is popped next: with children A and B, and
            // C under A, the visits run A, C, B.
            for (auto it = below.rbegin(); it != below.rend(); ++it)
                if (const auto* c = dynamic_cast<const Widget*>(it->get())) todo.push_back(c);
        }
    }
    return index;
}

bool NodeUrlNamer::reaches(const Node& parent, const std::string& base, const std::string& segment, const Node& node) {
    const Index& index = indexOf(parent);
    auto is = [&](const std::unordered_map<int, const Node*>& byTag, int tag) {
        auto it = byTag.find(tag);
        return it != byTag.end() && it->second == &node;
    };
    const bool widget = dynamic_cast<const Widget*>(&parent) != nullptr;
    const bool layer = dynamic_cast<const UILayer*>(&parent) != nullptr;
    int tag = 0;
    if (tagSegment(segment, 2, tag) && segment.compare(0, 2, "##") == 0) return is(index.childByTag, tag);
    // Under a widget "#n" looks among the attached nodes, while "##n" above looks among the
    // children; the two indexes must not be swapped.
    if (tagSegment(segment, 1, tag) && segment[0] == '#') return is(widget ? index.attachedByTag : index.childByTag, tag);
    if (tagSegment(segment, 1, tag) && segment[0] == ':') return (widget || layer) && is(index.widgetByTag, tag);
    // Compared before names are tried, so a widget named "2" that also sits at position 2 is
    // accepted. At another position the name reads as an index and goes to the resolver below.
    if (auto at = index.position.find(&node); at != index.position.end() && segment == std::to_string(at->second))
        return true;
    if (plainName(segment)) {
        if (!widget && !layer) return false;
        auto it = index.widgetByName.find(segment);
        return it != index.widgetByName.end() && it->second == &node;
    }
    // Left over are segments such as a name with a slash or a leading "#", which the resolver may
    // read as several steps or as a tag. Mode 0 creates nothing.
    std::string error;
    return handleNodeUrl(root, joined(base, segment), 0, error).get() == &node;
}
