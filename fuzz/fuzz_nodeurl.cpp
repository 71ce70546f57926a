// Builds a small tree of every node kind the resolver tells apart from the
// first bytes, then resolves each following line as a node URL, alternately
// looking up and creating, and sometimes detaches what it found. Resolution
// must either return a node and leave the error alone, or return nothing
// and leave an error text.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzBytes.h"
#include "engine/scene/Component.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderComponent.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/handleNodeUrl.h"

namespace {

const char* const kNames[] = {"", "a", "okBtn", "12", "0", "hero", "#1", "00"};

engine::NodePtr makeNode(uint8_t kind) {
    switch (kind % 6) {
    case 0: return engine::Node::create();
    case 1: return engine::Layer::create();
    case 2: return engine::UILayer::create();
    case 3: return engine::Widget::create();
    case 4: return engine::ScrollView::create();
    default: return engine::Sprite::create();
    }
}

void place(const engine::NodePtr& parent, const engine::NodePtr& node) {
    auto layer = engine::nodeAs<engine::UILayer>(parent);
    auto widget = engine::nodeAs<engine::Widget>(node);
    if (layer && widget)
        layer->addWidget(widget);
    else if (engine::nodeAs<engine::Widget>(parent) && widget)
        parent->addChild(node);
    else
        attachNode(*parent, node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    auto root = engine::Layer::create();
    std::vector<engine::NodePtr> nodes{root};
    const int count = in.next() % 24;
    for (int i = 0; i < count; ++i) {
        const uint8_t kind = in.next();
        const uint8_t parentPick = in.next();
        const uint8_t tag = in.next();
        const uint8_t extra = in.next();
        engine::NodePtr node = makeNode(kind);
        node->setTag(static_cast<int8_t>(tag) % 8);
        node->setName(kNames[extra % 8]);
        engine::NodePtr parent = nodes[parentPick % nodes.size()];
        place(parent, node);
        // Some nodes show another through a component.
        if (extra & 0x80) {
            auto shown = engine::Sprite::create();
            parent->addChild(shown);
            parent->addComponent(std::make_shared<engine::RenderComponent>(kNames[(extra >> 3) % 8], shown));
        }
        if (extra & 0x40) parent->addComponent(std::make_shared<engine::Component>(kNames[extra % 8], "data"));
        nodes.push_back(node);
    }

    const std::string urls = in.rest();
    std::size_t start = 0;
    for (int line = 0; start <= urls.size() && line < 64; ++line) {
        std::size_t end = urls.find('\n', start);
        if (end == std::string::npos) end = urls.size();
        const std::string url = urls.substr(start, end - start);
        start = end + 1;
        std::string error;
        engine::NodePtr found = handleNodeUrl(root, url, line % 2 == 1 ? kNodeUrlCreate : 0, error);
        if (found ? !error.empty() : error.empty()) std::abort();
        // Now and then take the node away (never the root, which the tree
        // hangs on) to exercise the detach rule on every kind of parent.
        if (found && found != root && line % 3 == 2) detachNode(*found);
    }
    return 0;
}
