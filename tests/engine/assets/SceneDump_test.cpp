/*
 * Builds small node trees, dumps them with SceneDump::toJson and compares what comes out, mainly
 * after parsing it back so that member order and spacing do not matter. The shared helper passes a
 * GBK to UTF-8 converter, because the engine's texts are GBK while JSON is UTF-8. Two tests also
 * read the raw text, one for its line layout and one to count nodes. The running-scene test goes
 * through the Director singleton and a file, and resets the Director before and after. The last
 * test dumps on a thread with a small stack.
 */
#include <pthread.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/assets/SceneDump.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "engine/scene/Layer.h"
#include "engine/scene/RenderComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UILayer.h"
#include "support/TempDir.h"
#include "util/QNCharset.h"

using namespace engine;
using nlohmann::json;

namespace {

// json::parse throws on malformed text, so a dump that is not valid JSON fails the calling test
// here, before any member is compared.
json dumped(const Node& node) { return json::parse(SceneDump::toJson(node, qn::gbkToUtf8)); }

TEST(SceneDump, NodesShowTheirCommonState) {
    auto node = Node::create();
    node->setTag(7);
    node->setLocalZOrder(3);
    node->setVisible(false);
    node->setPosition(1.5f, -2);
    node->setScale(2, 0.1f);
    node->setRotation(90);
    node->setAnchorPoint(Vec2(0.5f, 1));
    node->setContentSize(Size(30, 40));
    node->setColor(Color3B(1, 2, 3));
    json j = dumped(*node);
    EXPECT_EQ(j["kind"], "Node");
    EXPECT_EQ(j["tag"], 7);
    // Absence is asked with contains(): j is not const, so j["name"] on a missing key would insert
    // a null rather than show that it is missing.
    EXPECT_FALSE(j.contains("name")) << "a plain node without a name";
    EXPECT_EQ(j["zOrder"], 3);
    EXPECT_EQ(j["visible"], false);
    // nlohmann::json compares integers and floats by value, so this holds whether the dump writes
    // -2 or -2.0.
    EXPECT_EQ(j["position"], json::parse("[1.5, -2]"));
    EXPECT_EQ(j["scale"], json::parse("[2, 0.1]")) << "rounded, not 0.10000000149";
    EXPECT_EQ(j["rotation"], 90);
    EXPECT_EQ(j["anchor"], json::parse("[0.5, 1]"));
    EXPECT_EQ(j["size"], json::parse("[30, 40]"));
    EXPECT_EQ(j["color"], json::parse("[1, 2, 3]"));
    EXPECT_EQ(j["children"], json::array());
    EXPECT_FALSE(j.contains("nodes"));
}

TEST(SceneDump, WidgetsShowKindStateChildrenAndAttachedNodesApart) {
    auto panel = Widget::create();
    panel->setName("panel");
    panel->setEnabled(false);
    // The literal is UTF-8, so it is turned into GBK first; the dump's converter has to bring back
    // the same two characters.
    auto label = TextLabel::create(qn::utf8ToGbk("你好"));
    label->setName("title");
    panel->addChild(label);
    auto slider = Slider::create("bar.png");
    slider->setPercent(30);
    panel->addChild(slider);
    auto box = CheckBox::create();
    box->setSelected(true);
    panel->addChild(box);
    auto bar = LoadingBar::create("", 55);
    panel->addChild(bar);
    auto button = Button::create("b.png");
    button->setTitleText("ok");
    panel->addChild(button);
    auto sprite = Sprite::create("s.png");
    sprite->setTag(9);
    // addNode, unlike addChild, puts the sprite in the separate "nodes" list, which is why five
    // children are expected below and not six.
    panel->addNode(sprite);

    json j = dumped(*panel);
    EXPECT_EQ(j["name"], "panel");
    EXPECT_EQ(j["enabled"], false);
    // Disabling the panel does not dim it: enabled and bright are dumped as separate states.
    EXPECT_EQ(j["bright"], true);
    EXPECT_EQ(j["touchEnabled"], false);
    // This must stop the test when it fails: indexing a non-const json array past its end fills it
    // with nulls, and the lines below would then report misleading values.
    ASSERT_EQ(j["children"].size(), 5u);
    EXPECT_EQ(j["children"][0]["kind"], "TextLabel");
    EXPECT_EQ(j["children"][0]["name"], "title");
    EXPECT_EQ(j["children"][0]["text"], "你好") << "GBK shown as UTF-8";
    EXPECT_EQ(j["children"][1]["percent"], 30);
    EXPECT_EQ(j["children"][1]["image"], "bar.png");
    EXPECT_EQ(j["children"][2]["selected"], true);
    EXPECT_EQ(j["children"][3]["percent"], 55);
    EXPECT_EQ(j["children"][4]["text"], "ok");
    EXPECT_EQ(j["children"][4]["image"], "b.png");
    EXPECT_EQ(j["children"][4]["touchEnabled"], true);
    ASSERT_EQ(j["nodes"].size(), 1u);
    EXPECT_EQ(j["nodes"][0]["kind"], "Sprite");
    EXPECT_EQ(j["nodes"][0]["tag"], 9);
    EXPECT_EQ(j["nodes"][0]["image"], "s.png");
}

TEST(SceneDump, TextThatIsNotConvertibleIsReplacedNotDropped) {
    auto label = TextLabel::create("ok\xff\xfe");
    // No converter is passed here, so the bytes reach the JSON writer as they are. 0xff and 0xfe
    // never occur in UTF-8, and each becomes its own U+FFFD (ef bf bd).
    json j = json::parse(SceneDump::toJson(*label));
    EXPECT_EQ(j["text"], "ok\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(SceneDump, ScrollViewsStencilsAndComponents) {
    auto view = ScrollView::create();
    view->setContentSize(Size(100, 50));
    view->setInnerContainerSize(Size(100, 200));
    view->addChild(Sprite::create());
    auto clip = ClippingNode::create(Sprite::create());
    auto owner = Node::create();
    auto shown = Node::create();
    owner->addChild(shown);
    // The component points at a node that is also a child. The dump gives only the component's
    // name and type, so that node is not written twice.
    owner->addComponent(std::make_shared<RenderComponent>("hero", shown));
    owner->addChild(clip);
    owner->addChild(view);
    json j = dumped(*owner);
    EXPECT_EQ(j["components"], json::parse(R"([{"name":"hero","type":"render"}])"));
    EXPECT_EQ(j["children"][1]["stencil"]["kind"], "Sprite");
    const json& v = j["children"][2];
    EXPECT_EQ(v["innerSize"], json::parse("[100, 200]"));
    // The inner container starts aligned to the top of the view: 50 high minus 200 high puts its
    // lower edge at -150.
    EXPECT_EQ(v["innerPosition"], json::parse("[0, -150]"));
    ASSERT_EQ(v["children"].size(), 1u) << "the inner container's children";
    EXPECT_EQ(v["children"][0]["kind"], "Sprite");
}

TEST(SceneDump, DrawnShapesShowTheirPolygonsAndClippingItsMode) {
    auto shape = DrawShape::create();
    shape->drawPolygon({{0, 0}, {10, 0}, {10, 0.1f}}, Color4F(1, 0, 0, 0.5f), 0, Color4F(1, 0, 0, 0.5f));
    // A single point encloses no area, yet it is still listed, after the first polygon, in the
    // order drawn.
    shape->drawPolygon({{1, 1}}, Color4F(0, 0, 0, 1), 2, Color4F(1, 1, 1, 1));
    auto clip = ClippingNode::create(Node::create());
    clip->setInverted(true);
    clip->setAlphaThreshold(0.5f);
    clip->addChild(shape);
    json j = dumped(*clip);
    EXPECT_EQ(j["inverted"], true);
    EXPECT_EQ(j["alphaThreshold"], 0.5);
    EXPECT_EQ(j["stencil"]["kind"], "Node");
    const json& d = j["children"][0];
    EXPECT_EQ(d["kind"], "DrawShape");
    EXPECT_EQ(d["polygons"], json::parse(R"([
        {"points": [[0, 0], [10, 0], [10, 0.1]], "fill": [1, 0, 0, 0.5], "borderWidth": 0, "border": [1, 0, 0, 0.5]},
        {"points": [[1, 1]], "fill": [0, 0, 0, 1], "borderWidth": 2, "border": [1, 1, 1, 1]}
    ])"));
}

TEST(SceneDump, TheRunningSceneGoesToAFile) {
    auto& director = Director::getInstance();
    // The Director is shared by the whole process; without this a scene left by another test would
    // be dumped below.
    director.reset();
    qntest::TempDir dir;
    const std::string path = dir.path() + "/tree.json";
    ASSERT_TRUE(SceneDump::writeRunningScene(path));
    // With no running scene the write still succeeds, and the file holds a JSON null, which equals
    // a default-built json.
    EXPECT_EQ(json::parse(dir.readFile("tree.json")), json());
    auto view = GLView::create();
    view->setFrameSize(960, 640);
    director.setOpenGLView(view);
    auto scene = Scene::create();
    auto layer = UILayer::create();
    layer->setTag(99);
    scene->addChild(layer);
    director.runWithScene(scene);
    ASSERT_TRUE(SceneDump::writeRunningScene(path));
    json j = json::parse(dir.readFile("tree.json"));
    EXPECT_EQ(j["kind"], "Scene");
    // The scene was never given a size; it takes the view's frame size, so the view must be set
    // before the scene is created.
    EXPECT_EQ(j["size"], json::parse("[960, 640]"));
    EXPECT_EQ(j["children"][0]["kind"], "UILayer");
    EXPECT_EQ(j["children"][0]["tag"], 99);
    EXPECT_EQ(j["children"][0]["touchEnabled"], true);
    EXPECT_EQ(j["children"][0]["touchPriority"], UILayer::kTouchPriority);
    EXPECT_FALSE(SceneDump::writeRunningScene(dir.path() + "/no/such/dir/tree.json"));
    director.reset();
}

}  // namespace

namespace {

TEST(SceneDump, NodesCarryTheirWorldRectangleAndTheNameTheNamerGives) {
    auto parent = Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2, 2);
    auto child = Node::create();
    child->setTag(4);
    child->setPosition(10, 20);
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setContentSize(Size(30, 40));
    parent->addChild(child);
    // A namer reports through its return value whether it filled in the string. Comparing
    // addresses names the child alone, so the parent must come out without a "url".
    const SceneDump::NodeNamer urlOf = [&](const Node& n, std::string& url) {
        if (&n != child.get()) return false;
        url = "#4";
        return true;
    };
    const std::string text = SceneDump::toJson(*parent, qn::gbkToUtf8, urlOf);
    // Being const, j cannot gain members by being indexed, but a key must then exist before it is
    // read; hence contains() for the absent one.
    const json j = json::parse(text);
    EXPECT_FALSE(j.contains("url")) << "the namer gave none";
    const json& c = j["children"][0];
    EXPECT_EQ(c["url"], "#4");
    // Anchored at its centre (10, 20) in a parent at (100, 50) scaled twice.
    EXPECT_EQ(c["worldRect"], json::parse("[90, 50, 150, 130]"));
    // Plain arrays read on one line, objects one member a line.
    EXPECT_NE(text.find("\"worldRect\": [90.0, 50.0, 150.0, 130.0],\n"), std::string::npos) << text;
    // Parsing would hide these differences: the parent's list holds an object and breaks after its
    // bracket, while the child's empty list stays closed on one line.
    EXPECT_NE(text.find("\"children\": [\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"children\": []"), std::string::npos) << text;
}

}  // namespace

// A tree as deep as trees may go dumps on a small native stack: the dump
// keeps its own stack, so the tree's depth never decides the program's.
TEST(SceneDumpTest, TheDeepestTreeDumpsOnASmallStack) {
    auto root = engine::Node::create();
    engine::Node* leaf = root.get();
    // The root is already one level, so counting from 1 gives exactly kMaxDepth nodes.
    for (int level = 1; level < engine::Node::kMaxDepth; ++level) {
        auto child = engine::Node::create();
        // The parent has to keep the child alive from here on, since the local pointer goes at the
        // end of this pass and leaf is only a raw pointer.
        leaf->addChild(child);
        leaf = child.get();
    }
    // A thread function takes a single void*, so input and result travel together in this struct
    // on the test's own stack.
    struct Job {
        const engine::Node* root;
        std::string text;
    } job{root.get(), {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* j = static_cast<Job*>(arg);
                      j->text = engine::SceneDump::toJson(*j->root);
                      return nullptr;
                  },
                  &job),
              0);
    // The join comes before job.text is read: it ensures that the thread has finished writing and
    // that job outlives its use there.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // Each node writes one "kind" member, and these nodes carry no text that could contain the
    // word, so the matches count the nodes.
    std::size_t nodes = 0;
    for (std::size_t at = job.text.find("\"kind\""); at != std::string::npos; at = job.text.find("\"kind\"", at + 1))
        ++nodes;
    EXPECT_EQ(nodes, static_cast<std::size_t>(engine::Node::kMaxDepth));
}
