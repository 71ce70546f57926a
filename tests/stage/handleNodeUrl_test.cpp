/*
 * Walks a scene tree by URL in both directions: handleNodeUrl turns a URL into a node, while
 * nodeUrlOf and NodeUrlNamer turn a node back into a URL. The fixture builds a fresh tree of
 * layers, widgets, an attached sprite and components for its tests, which resolve from root
 * through find. With mode 0 a lookup leaves the tree alone, while kNodeUrlCreate also builds
 * missing nodes. Failures are compared exactly with the GBK text that names the whole URL and the
 * segment that stopped it.
 */
#include "stage/handleNodeUrl.h"

#include "stage/NodeUrlNamer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/scene/Component.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderComponent.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/StageTexts.h"

using engine::Node;
using engine::NodePtr;
using engine::Widget;

namespace {

// The URL goes in first and the segment second. The URL is the one passed in, slashes included,
// while the segment stands without them: "##1//#2/" fails at "#2".
std::string text(const qn::QNText& t, const std::string& url, const std::string& segment) {
    return fillText(t.gbk, {url, segment});
}

// root
//   ##1 UILayer: panel (widget tag 5) > okBtn (widget tag 7), "12" (widget tag 8)
//                panel has the attached sprite #3
//   #3 node: #10, #11
//   #2 node with render component "hero" and a data component "data"
class NodeUrlTest : public testing::Test {
protected:
    NodeUrlTest() {
        root = engine::Layer::create();
        auto layer = engine::UILayer::create();
        ui = layer;
        ui->setTag(1);
        root->addChild(ui);
        panel = widget(5, "panel");
        layer->addWidget(panel);
        okBtn = widget(7, "okBtn");
        panel->addChild(okBtn);
        // A name made of digits cannot be used in a URL, since "12" reads as an index; tag 8
        // reaches this widget instead.
        digits = widget(8, "12");
        panel->addChild(digits);
        attached = engine::Sprite::create();
        attached->setTag(3);
        // addNode keeps the sprite apart from the panel's children. It shares tag 3 with the node
        // below, so "#3" must give one or the other depending on where the walk stands.
        panel->addNode(attached);

        three = tagged(3);
        root->addChild(three);
        ten = tagged(10);
        eleven = tagged(11);
        three->addChild(ten);
        three->addChild(eleven);

        two = tagged(2);
        root->addChild(two);
        hero = engine::Sprite::create();
        two->addChild(hero);
        // The render component carries a node, so "+hero" has something to return. The plain
        // component "data" exists but has no node, and "+data" fails like an unknown name.
        two->addComponent(std::make_shared<engine::RenderComponent>("hero", hero));
        two->addComponent(std::make_shared<engine::Component>("data", "data"));
    }

    static std::shared_ptr<Widget> widget(int tag, const std::string& name) {
        auto w = Widget::create();
        w->setTag(tag);
        w->setName(name);
        return w;
    }
    static NodePtr tagged(int tag) {
        NodePtr n = Node::create();
        n->setTag(tag);
        return n;
    }

    NodePtr find(const std::string& url, std::string& error, int mode = 0) {
        return handleNodeUrl(root, url, mode, error);
    }

    NodePtr root, ui, three, ten, eleven, two, hero, attached;
    std::shared_ptr<Widget> panel, okBtn, digits;
};

TEST_F(NodeUrlTest, SegmentsMoveThroughTheTree) {
    // Empty segments are skipped, so "///" stays at root. A plain number is a zero-based index:
    // the children of #3 are tags 10 and 11, so "#3/1" gives the node tagged 11. Tag numbers are
    // read leniently: "## 3" and "##3x" both mean 3.
    const struct {
        const char* url;
        NodePtr expected;
    } cases[] = {
        {"", root},
        {"///", root},
        {"##1", ui},
        {"/##1/", ui},
        {"#1", ui},
        {"#3", three},
        {"##3//#10", ten},
        {"#3/1", eleven},
        {"#3/0", ten},
        {"##2/+hero", hero},
        {"##1/:5/#3", attached},
        {"##1/panel/#3", attached},
        {"## 3", three},
        {"##3x", three},
    };
    for (const auto& c : cases) {
        // The preset text shows that a successful lookup does not write to error, not even to
        // clear it.
        std::string error = "untouched";
        EXPECT_EQ(find(c.url, error), c.expected) << c.url;
        EXPECT_EQ(error, "untouched") << c.url;
    }
}

// Each number would hit an existing node if it wrapped to 32 bits: 4294967297 is 2^32 + 1 and
// would become tag 1, the UI layer. Clamping turns it into 2147483647 instead, the tag of the node
// added here.
TEST_F(NodeUrlTest, TagsBeyondTheTagRangeStopAtItsEnds) {
    NodePtr highest = tagged(2147483647);
    // Written as a subtraction because the literal 2147483648 does not fit in an int.
    NodePtr lowest = tagged(-2147483647 - 1);
    root->addChild(highest);
    root->addChild(lowest);
    std::string error;
    EXPECT_EQ(find("##4294967297", error), highest);  // not tag 1
    EXPECT_EQ(find("#99999999999999999999", error), highest);
    EXPECT_EQ(find("##-4294967294", error), lowest);  // not tag 2
    EXPECT_EQ(find("##1/:4294967303", error), nullptr);  // not okBtn (tag 7)
}

TEST_F(NodeUrlTest, WidgetSegmentsFindWidgets) {
    std::string error;
    // The button hangs under the panel, not directly under the layer, yet both its tag and its
    // name find it from "##1" without the panel in between.
    EXPECT_EQ(find("##1/:5/okBtn", error), okBtn);
    EXPECT_EQ(find("##1/:7", error), okBtn);  // anywhere in the layer's tree
    EXPECT_EQ(find("##1/okBtn", error), okBtn);
    EXPECT_EQ(find("##1/panel/:8", error), digits);
    EXPECT_EQ(find("##1/:5/:7", error), okBtn);
}

TEST_F(NodeUrlTest, FailuresNameTheUrlAndTheSegment) {
    using namespace qn::texts;
    // The reported segment keeps a leading "#" or ":" but loses the "+": "##2/+data" names "data".
    // "0" is an index while "00" is taken as a widget name, so the two fail with different texts.
    const struct {
        const char* url;
        std::string error;
    } cases[] = {
        {"##9", text(kNodeMissing, "##9", "##9")},
        {"##1//#2/", text(kNodeMissing, "##1//#2/", "#2")},
        {"##1/:5/#4", text(kNodeMissing, "##1/:5/#4", "#4")},
        {"##2/+data", text(kComponentMissing, "##2/+data", "data")},
        {"##2/+nobody", text(kComponentMissing, "##2/+nobody", "nobody")},
        {"##1/:6", text(kControlMissing, "##1/:6", ":6")},
        {"#3/:10", text(kControlMissing, "#3/:10", ":10")},
        {"#3/okBtn", text(kControlMissing, "#3/okBtn", "okBtn")},
        {"##1/:5/okBtn/nope", text(kControlMissing, "##1/:5/okBtn/nope", "nope")},
        {"##1/:5/12", text(kIndexMissing, "##1/:5/12", "12")},  // digits are an index, never a name
        {"#3/2", text(kIndexMissing, "#3/2", "2")},
        {"#3/#10/0", text(kIndexMissing, "#3/#10/0", "0")},
        {"#3/#10/00", text(kControlMissing, "#3/#10/00", "00")},
        {"#3/+1", text(kComponentMissing, "#3/+1", "1")},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(find(c.url, error), nullptr) << c.url;
        EXPECT_EQ(error, c.error) << c.url;
    }
}

TEST_F(NodeUrlTest, CreateModeBuildsTheMissingPath) {
    std::string error;
    // The walk builds as it goes and does not roll back: "##4" makes a UI layer and "#2" a plain
    // node, then ":6" fails. Both new nodes stay in the tree, and the lines below inspect them.
    NodePtr made = find("##4/#2/:6", error, kNodeUrlCreate);
    EXPECT_EQ(made, nullptr);  // a colon segment under a plain node never creates
    NodePtr layer = root->getChildByTag(4);
    ASSERT_TRUE(engine::nodeAs<engine::UILayer>(layer));
    NodePtr plain = layer->getChildByTag(2);
    ASSERT_TRUE(plain);
    EXPECT_STREQ(plain->kind(), "Node");
    EXPECT_EQ(error, text(qn::texts::kControlMissing, "##4/#2/:6", ":6"));

    // A colon under a UI layer makes a top widget; under a widget a child
    // widget; a number sign under a widget an attached node.
    NodePtr node = find("##4/:6/:9/#3", error, kNodeUrlCreate);
    ASSERT_TRUE(node);
    // The layer from the first call is used again here, since "##4" now finds it rather than
    // making a second one.
    auto top = engine::nodeAs<engine::UILayer>(layer)->getWidgetByTag(6);
    ASSERT_TRUE(top);
    // A top widget's parent is the layer's root widget, not the layer itself.
    EXPECT_EQ(top->getParent(), engine::nodeAs<engine::UILayer>(layer)->getRootWidget().get());
    auto inner = top->getChildWidgetByTag(9);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->getNodeByTag(3), node);
    // The node made by "#3" must be among the attached nodes only, so the widget's list of
    // children stays empty.
    EXPECT_TRUE(inner->getChildren().empty());
    // The same URL now finds what it made.
    EXPECT_EQ(find("##4/:6/:9/#3", error), node);
    EXPECT_EQ(find("##4/:6/:9/#3", error, kNodeUrlCreate), node);
}

TEST_F(NodeUrlTest, CreateModeRefusesToBuildTooDeep) {
    // The root is the first level; a path of every level the engine allows
    // below it is built, one more is not.
    std::string url;
    // Starting at 2 gives kMaxDepth - 1 segments; a limit of 4 would give "#1/#1/#1/". The first
    // "#1" finds the fixture's UI layer, and the missing levels are built below it.
    for (int level = 2; level <= Node::kMaxDepth; ++level) url += "#1/";
    std::string error;
    NodePtr deepest = find(url, error, kNodeUrlCreate);
    ASSERT_TRUE(deepest);
    EXPECT_TRUE(error.empty());
    const std::string deeper = url + "##7";
    EXPECT_EQ(find(deeper, error, kNodeUrlCreate), nullptr);
    EXPECT_EQ(error, text(qn::texts::kNodeTooDeep, deeper, "##7"));
    // The depth is checked before anything is attached, so the refused segment leaves no node
    // behind.
    EXPECT_TRUE(deepest->getChildren().empty());
    // What was built stays and is found again.
    EXPECT_EQ(find(url, error), deepest);
}

TEST_F(NodeUrlTest, CreateModeNeverMakesIndexesNamesOrComponents) {
    for (const char* url : {"#3/5", "##1/nobody", "##2/+nope"}) {
        std::string error;
        const std::size_t before = root->getChildrenCount();
        EXPECT_EQ(find(url, error, kNodeUrlCreate), nullptr) << url;
        EXPECT_FALSE(error.empty()) << url;
        EXPECT_EQ(root->getChildrenCount(), before) << url;
    }
}

TEST_F(NodeUrlTest, LongUrlsAreReportedWhole) {
    // The message holds the URL and the segment, over 10000 bytes together, so formatting through
    // a small fixed buffer would cut it and fail the comparison.
    std::string url = "##1/" + std::string(5000, 'x');
    std::string error;
    EXPECT_EQ(find(url, error), nullptr);
    EXPECT_EQ(error, text(qn::texts::kControlMissing, url, std::string(5000, 'x')));
}

// attachNode puts a sprite among a widget's attached nodes but among a plain node's children.
// detachNode gets only the node, so it has to find the parent and the right list by itself.
TEST(NodeUrlRules, AttachAndDetachFollowTheParentKind) {
    auto w = Widget::create();
    NodePtr sprite = engine::Sprite::create();
    attachNode(*w, sprite);
    EXPECT_EQ(w->getNodes().size(), 1u);
    EXPECT_TRUE(w->getChildren().empty());
    auto childWidget = Widget::create();
    w->addChild(childWidget);

    detachNode(*sprite);
    EXPECT_TRUE(w->getNodes().empty());
    EXPECT_EQ(sprite->getParent(), nullptr);
    detachNode(*childWidget);
    EXPECT_TRUE(w->getChildren().empty());
    detachNode(*childWidget);  // no parent: left alone

    NodePtr plain = Node::create();
    NodePtr other = engine::Sprite::create();
    attachNode(*plain, other);
    EXPECT_EQ(plain->getChildrenCount(), 1u);
    detachNode(*other);
    EXPECT_EQ(plain->getChildrenCount(), 0u);
}

}  // namespace

TEST_F(NodeUrlTest, EveryNodeHasAUrlThatResolvesBackToIt) {
    // Two more children of #3 share the tag 10: the later one is reached by
    // its index.
    NodePtr twin = tagged(10);
    // The new node is the third child of #3. "#3/#10" stops at the first node with that tag, so
    // this one needs "#3/2".
    three->addChild(twin);
    const struct {
        NodePtr node;
        const char* url;
    } cases[] = {
        {root, ""},          {ui, "##1"},          {panel, "##1/panel"}, {okBtn, "##1/okBtn"},
        {digits, "##1/:8"},  {attached, "##1/panel/#3"}, {three, "#3"}, {ten, "#3/#10"},
        {eleven, "#3/#11"},  {twin, "#3/2"},       {two, "#2"},
    };
    for (const auto& c : cases) {
        // Root's URL is empty, so the preset text proves that nodeUrlOf really wrote the result.
        std::string url = "untouched";
        ASSERT_TRUE(nodeUrlOf(root, *c.node, url)) << c.url;
        EXPECT_EQ(url, c.url);
        std::string error;
        EXPECT_EQ(find(url, error), c.node) << url;
    }
    // Every node of the tree, attached ones too, is reached by its URL.
    std::vector<NodePtr> all{root};
    // The list grows while it is walked, which makes this a breadth-first visit. An index is
    // needed because push_back may move the elements and invalidate iterators.
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const NodePtr& child : all[i]->getChildren()) all.push_back(child);
        // Attached nodes are not in getChildren(), so widgets need this second pass.
        if (auto w = engine::nodeAs<Widget>(all[i]))
            for (const NodePtr& n : w->getNodes()) all.push_back(n);
    }
    // Keeps the loop below from passing on a nearly empty list.
    EXPECT_GT(all.size(), 10u);
    for (const NodePtr& node : all) {
        std::string url, error;
        ASSERT_TRUE(nodeUrlOf(root, *node, url)) << node->kind();
        EXPECT_EQ(find(url, error), node) << url;
    }
    std::string url;
    // A node outside the tree has no URL, and nodeUrlOf reports that by returning false.
    EXPECT_FALSE(nodeUrlOf(root, *tagged(4), url));
}

// nodeUrlOf serves as the reference: for each node the namer must return the same result and leave
// the same string, also where no URL leads to the node.
TEST_F(NodeUrlTest, TheNamerGivesEveryNodeTheUrlNodeUrlOfGives) {
    // Names and tags that the URL reader takes as something else, shared by
    // widgets at several depths, and nodes no URL reaches.
    auto inner = widget(7, "okBtn");  // found only after the first okBtn
    okBtn->addChild(inner);
    const char* names[] = {"3", "0", "a/b", "", "#5", ":7", "+hero", "##1", "panel", "12", "x", "x"};
    int tag = 20;
    for (const char* name : names) {
        // The tags run 20, 21, 22, then 0 to 8, so the last ones collide with the fixture's: the
        // second "panel" gets tag 5, and the two widgets named "x" get 7 and 8. The parent
        // alternates between panel and inner.
        auto w = widget(tag++ % 23, name);
        (tag % 2 ? panel : inner)->addChild(w);
        w->addNode(tagged(3));
        w->addChild(tagged(tag % 3));
    }
    auto layer2 = engine::UILayer::create();
    layer2->setTag(1);  // behind ##1: reached by its index
    root->addChild(layer2);
    layer2->addWidget(widget(5, "panel"));
    three->addChild(tagged(10));
    three->addChild(tagged(-1));

    std::vector<NodePtr> all{root};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (const NodePtr& child : all[i]->getChildren()) all.push_back(child);
        if (auto w = engine::nodeAs<Widget>(all[i]))
            for (const NodePtr& n : w->getNodes()) all.push_back(n);
    }
    // Made once the tree is complete, and then asked about every node, while nodeUrlOf is given
    // the root again on each call.
    NodeUrlNamer namer(root);
    int reached = 0;
    for (const NodePtr& node : all) {
        // Equal starting values let the strings be compared even when neither function finds a
        // URL.
        std::string expected = "none", got = "none";
        const bool expectedReached = nodeUrlOf(root, *node, expected);
        EXPECT_EQ(namer(*node, got), expectedReached) << expected;
        EXPECT_EQ(got, expected);
        reached += expectedReached;
    }
    // Without this the test could pass on nodes that both functions refuse.
    EXPECT_GT(reached, 40);
    std::string url;
    EXPECT_FALSE(namer(*tagged(4), url));
}
