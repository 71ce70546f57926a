/*
 * Runs short generated scripts against the orders of the node library and checks three things: the
 * lines they log, the engine nodes they leave behind and the reports of calls that fail. A Calls
 * object collects order calls and turns them into a listing. The fixture runs that listing in its
 * environment, and the tests then look at the log or walk the node tree below the game layer. Log
 * and tree live in the fixture and are shared by its helpers, so run() clears the log first and
 * its result covers one listing. Later fixtures add widgets that touches can hit and a loaded
 * animation file. Work that is due over time happens only when a test advances frames.
 */
#include "stage/HandleNodeFunc.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/actions/Action.h"
#include "engine/actions/MoveTo.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/base/Director.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFontLabel.h"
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
#include "engine/ui/UILayer.h"
#include "engine/ui/Widget.h"
#include "stage/GameLayer.h"
#include "stage/GameTouchLayer.h"
#include "runtime/QNBuf.h"
#include "stage/StageTexts.h"
#include "stage/handleNodeUrl.h"
#include "support/BufBytes.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/StageEnv.h"
#include "util/QNCharset.h"

using engine::Node;
using engine::NodePtr;
using engine::Widget;

namespace {

// An input of an order call: a literal number or text, or a variable.
struct Arg {
    // Needed beside the std::string constructor: a literal in a braced argument list may go
    // through one user-defined conversion only, and const char* to std::string to Arg would be
    // two.
    Arg(const char* text) : value(text) {}
    Arg(const std::string& text) : value(text) {}
    // The stream's default format gives six significant digits and no trailing zeros, so 3.0
    // becomes "3" and 0.42 stays "0.42". Write whole numbers as 0.0 or 1.0: a bare 0 converts
    // equally well to const char* and to double, which is ambiguous.
    Arg(double number) : number(true) {
        std::ostringstream out;
        out << number;
        value = out.str();
    }
    // Names a script variable instead of giving a value. Orders that write their outputs into
    // arguments need this, such as nodeGetPos with x and y, because the test has to trace the same
    // name afterwards.
    static Arg var(const std::string& name) {
        Arg a(name);
        a.variable = true;
        return a;
    }
    // For a variable this is its name; for a literal it is the text that goes into the
    // declaration.
    std::string value;
    bool number = false;
    bool variable = false;
};

// Builds a listing of order calls; literals become variables of their own.
class Calls {
public:
    // Adds one order line and whatever declarations it needs. On a fresh object, nodeShow with
    // "#5/:2" and 1.0 adds the declarations v r, v k0 s "#5/:2" and v k1 n 1, then the order o
    // nodeShow r k0 k1. Texts go between the quotes as they stand, without escaping. It returns
    // the object itself so that calls can be chained.
    Calls& call(const std::string& order, const std::vector<Arg>& args, const std::string& result = "r") {
        declare(result);
        std::string line = "o " + order + " " + result;
        for (const Arg& a : args) {
            std::string name = a.value;
            if (!a.variable) {
                // Each literal gets a fresh name, even when its value repeats, so these
                // declarations bypass the set of declared names. Variables named by a test must
                // therefore not look like k0 or k1.
                name = "k" + std::to_string(count++);
                vars += "v " + name + (a.number ? " n " + a.value : " s \"" + a.value + "\"") + "\n";
            } else {
                declare(name);
            }
            line += " " + name;
        }
        orders += line + "\n";
        return *this;
    }
    // Traces the text of a variable.
    Calls& trace(const std::string& var) { return call("trace", {Arg::var(var)}, "t"); }
    // Declarations come before the first order, however the calls were mixed while the listing was
    // built. This is why the two parts are collected in separate strings.
    std::string text() const { return vars + orders; }

private:
    // insert() reports true only for a name not seen before, so r, t or a traced variable is
    // declared once even if many calls use it.
    void declare(const std::string& name) {
        if (declared.insert(name).second) vars += "v " + name + "\n";
    }
    std::string vars;
    std::string orders;
    std::set<std::string> declared;
    // Runs on over all calls of one listing and is not reset between them, which keeps the literal
    // names unique.
    int count = 0;
};

// Base fixture: each test starts with a stage already created and an environment of its own, since
// the test framework builds a new fixture object per test. Its helpers run listings, pick out
// failure reports and build node trees directly, without going through the orders being tested.
class HandleNodeFuncTest : public testing::Test {
protected:
    // The stage has to exist before a test body runs, because game() and the node URLs start from
    // the game layer that createStage sets up.
    void SetUp() override { env.call("v r\no createStage r\n"); }

    std::shared_ptr<GameLayer> game() { return GameLayer::find(); }
    // Runs the calls as a one-shot script; the log lines it wrote.
    std::vector<std::string> run(const Calls& calls) {
        // Without this, lines from an earlier run or from advanced frames would show up in the
        // result. The log is returned by value, so a test may clear env.log later and keep its
        // copy.
        env.log.clear();
        env.call(calls.text());
        return env.log;
    }
    // Runs one call that must fail; its report without the call text.
    std::string failure(const std::string& order, const std::vector<Arg>& args) {
        // Engine loaders may log their own line first.
        for (const std::string& line : run(Calls().call(order, args)))
            if (line.compare(0, 18, "test/main.qns api ") == 0) return line.substr(0, line.find("    "));
        return "<no report>";
    }
    // Builds the expected counterpart of what failure() returns: for nodeShow and a text T the
    // result is "test/main.qns api nodeShow() T". The prefix here and the one failure() searches
    // for must stay the same.
    static std::string report(const std::string& order, const std::string& text) {
        return "test/main.qns api " + order + "() " + text;
    }
    template <class T>
    std::shared_ptr<T> add(const NodePtr& parent, std::shared_ptr<T> node, int tag) {
        node->setTag(tag);
        // A widget keeps two lists: child widgets, and other nodes attached through addNode. A
        // sprite put under a widget is therefore found with getNodeByTag, not among getChildren.
        // Every other pairing, including a widget under a plain node, uses addChild.
        if (auto w = engine::nodeAs<Widget>(parent); w && !engine::nodeAs<Widget>(node))
            w->addNode(node);
        else
            parent->addChild(node);
        return node;
    }
    // The height matters to the tests that sort children by y; the others leave it at 0.
    NodePtr plain(const NodePtr& parent, int tag, float y = 0) {
        auto n = add(parent, Node::create(), tag);
        n->setPosition(0, y);
        return n;
    }

    qntest::StageEnv env;
};

// The URL names two steps that do not exist yet, and createLayer has to make both: a UI layer for
// ##1 and a plain node for #2. nodeExist answers for a missing node with 0 in its result variable
// and writes no report, so the log holds just the two traced values.
TEST_F(HandleNodeFuncTest, CreateLayerBuildsThePathThatNodeExistThenFinds) {
    std::vector<std::string> log = run(Calls()
                                           .call("createLayer", {"##1/#2"})
                                           .call("nodeExist", {"##1/#2"}, "a")
                                           .call("nodeExist", {"##9"}, "b")
                                           .trace("a")
                                           .trace("b"));
    EXPECT_EQ(log, (std::vector<std::string>{"1", "0"}));
    auto layer = engine::nodeAs<engine::UILayer>(game()->getChildByTag(1));
    ASSERT_TRUE(layer);
    NodePtr node = layer->getChildByTag(2);
    ASSERT_TRUE(node);
    // Compares the exact kind, because a successful getChildByTag alone would also accept some
    // derived node type.
    EXPECT_STREQ(node->kind(), "Node");
}

// Each row ends in a segment that cannot be found, and the form of that segment decides the text:
// # or ## gives the missing node text, + the component text, a colon or a name the control text,
// and 0 the index text. The texts are filled with the whole URL as written and then with the part
// that failed. In "##1//#3/" the empty segments are passed over, so the part is "#3".
TEST_F(HandleNodeFuncTest, UnresolvedUrlsReportTheResolverText) {
    auto ui = add(game(), engine::UILayer::create(), 1);
    // add() serves here to set tag 5. The widget it is put under is a temporary that ends with
    // this statement.
    ui->addWidget(add(Widget::create(), Widget::create(), 5));
    auto withParts = plain(game(), 2);
    const struct {
        const char* url;
        std::string text;
    } rows[] = {
        {"##9", fillText(qn::texts::kNodeMissing.gbk, {"##9", "##9"})},
        {"##1//#3/", fillText(qn::texts::kNodeMissing.gbk, {"##1//#3/", "#3"})},
        {"##2/+hero", fillText(qn::texts::kComponentMissing.gbk, {"##2/+hero", "hero"})},
        {"##1/:6", fillText(qn::texts::kControlMissing.gbk, {"##1/:6", ":6"})},
        {"##2/:6", fillText(qn::texts::kControlMissing.gbk, {"##2/:6", ":6"})},
        {"##1/okBtn", fillText(qn::texts::kControlMissing.gbk, {"##1/okBtn", "okBtn"})},
        {"##2/0", fillText(qn::texts::kIndexMissing.gbk, {"##2/0", "0"})},
        {"##2/00", fillText(qn::texts::kControlMissing.gbk, {"##2/00", "00"})},
    };
    // nodeShow needs its node before it can do anything, so the report shows the resolver's text
    // directly. The URL is printed on a mismatch because the rows share this one line.
    for (const auto& row : rows) EXPECT_EQ(failure("nodeShow", {row.url, 1.0}), report("nodeShow", row.text)) << row.url;
}

// An empty URL normally means the game layer. With the singleton destroyed and the director reset
// there is none, so nodeShow must report the missing stage, while nodeExist still just answers 0.
TEST_F(HandleNodeFuncTest, OrdersBeforeTheStageFailWithoutCrashing) {
    MyGame::destroySingleton();
    engine::Director::getInstance().reset();
    EXPECT_EQ(failure("nodeShow", {"", 1.0}), report("nodeShow", qn::texts::kNoStage.gbk));
    EXPECT_EQ(run(Calls().call("nodeExist", {""}, "a").trace("a")), (std::vector<std::string>{"0"}));
}

// The order takes nine inputs and gets eight; the height is left out. The child count afterwards
// shows that the check comes before any node is made, so a refused call leaves nothing half built.
TEST_F(HandleNodeFuncTest, TooFewInputsFailTheCountCheck) {
    plain(game(), 1);
    EXPECT_EQ(failure("nodeCreateSprite9", {"#1", 3.0, "a.png", 1.0, 1.0, 2.0, 2.0, 10.0}),
              report("nodeCreateSprite9", qntest::tooFew("nodeCreateSprite9")));
    EXPECT_EQ(game()->getChildByTag(1)->getChildrenCount(), 0u);
}

// Node #4 does not exist beforehand, so the order has to create it as well as the touch layer
// below it. A second call with tag 7 is refused and must not add another child. The lock is
// already on at this point; 0 takes it off, and 2 puts it back on, which shows that a value other
// than 1 counts as locked too.
TEST_F(HandleNodeFuncTest, TouchLayersAreCreatedOncePerTagAndLockedTogether) {
    EXPECT_TRUE(run(Calls().call("createTouchLayer", {"#4", 7.0})).empty());
    auto touch = engine::nodeAs<GameTouchLayer>(game()->getChildByTag(4)->getChildByTag(7));
    ASSERT_TRUE(touch);
    EXPECT_TRUE(touch->isTouchEnabled());
    EXPECT_EQ(failure("createTouchLayer", {"#4", 7.0}),
              report("createTouchLayer", fillText(qn::texts::kNodeTagExists.gbk, {"7"})));
    EXPECT_EQ(game()->getChildByTag(4)->getChildrenCount(), 1u);

    EXPECT_TRUE(MyGame::getSingleton().isTouchLayerLocked());
    run(Calls().call("lockTouchLayer", {0.0}));
    EXPECT_FALSE(MyGame::getSingleton().isTouchLayerLocked());
    run(Calls().call("lockTouchLayer", {2.0}));
    EXPECT_TRUE(MyGame::getSingleton().isTouchLayerLocked());
}

// The same order has to choose its way of attaching by the kind of parent: below widget #5 the
// sprite goes to the attached nodes and getChildren stays empty, below plain node #6 it is an
// ordinary child.
TEST_F(HandleNodeFuncTest, SpritesAttachToWidgetsAndJoinOtherNodes) {
    auto panel = add(game(), Widget::create(), 5);
    plain(game(), 6);
    std::vector<std::string> log = run(Calls()
                                           .call("nodeCreateSprite", {"#5", 1.0, "missing.png"})
                                           .call("nodeCreateSprite", {"#6", 2.0, "missing.png"})
                                           .call("nodeCreateSprite9", {"#5", 3.0, "box.png", 4.0, 5.0, 6.0, 7.0, 80.0, 40.0}));
    auto sprite = engine::nodeAs<engine::Sprite>(panel->getNodeByTag(1));
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(panel->getChildren().empty());
    EXPECT_EQ(sprite->getImageFile(), "missing.png");
    EXPECT_EQ(sprite->getContentSize(), engine::Size(0, 0));  // missing image: size 0, no failure
    EXPECT_TRUE(engine::nodeAs<engine::Sprite>(game()->getChildByTag(6)->getChildByTag(2)));
    auto nine = engine::nodeAs<engine::NinePatchSprite>(panel->getNodeByTag(3));
    ASSERT_TRUE(nine);
    // The four numbers after the file name are the cap insets as x, y, width and height, here 4,
    // 5, 6, 7. The last two, 80 and 40, are the size of the finished sprite.
    EXPECT_EQ(nine->getCapInsets().origin, engine::Vec2(4, 5));
    EXPECT_EQ(nine->getCapInsets().size, engine::Size(6, 7));
    EXPECT_EQ(nine->getContentSize(), engine::Size(80, 40));
    // An empty log cannot be demanded here, as loading a missing image may write a line of its
    // own. Only order reports count as failures.
    for (const std::string& line : log) EXPECT_EQ(line.find("api"), std::string::npos) << line;
}

// Hiding goes first and then one child is shown again, so the traces tell the two orders apart: :1
// stays hidden and :2 is back. nodeShowChildren must reach child widgets as well as the attached
// sprite, and must leave the visibility of the parent itself alone.
TEST_F(HandleNodeFuncTest, VisibilityOfNodesAndOfAllChildren) {
    auto panel = add(game(), Widget::create(), 5);
    for (int tag : {1, 2, 3}) add(panel, Widget::create(), tag);
    auto attached = add(panel, engine::Sprite::create(), 9);
    std::vector<std::string> log = run(Calls()
                                           .call("nodeShowChildren", {"#5", 0.0})
                                           .call("nodeShow", {"#5/:2", 1.0})
                                           .call("nodeIsShow", {"#5/:1"}, "a")
                                           .call("nodeIsShow", {"#5/:2"}, "b")
                                           .trace("a")
                                           .trace("b"));
    EXPECT_EQ(log, (std::vector<std::string>{"0", "1"}));
    EXPECT_FALSE(panel->getChildWidgetByTag(3)->isVisible());
    EXPECT_FALSE(attached->isVisible());
    EXPECT_TRUE(panel->isVisible());
}

// Three kinds of node mark the limits. Widget #5 accepts every switch, layer #6 accepts the touch
// switch but not enable or bright, and plain node #7 accepts none. The two error texts follow that
// split: one asks for a widget, the other for a layer or a widget.
TEST_F(HandleNodeFuncTest, WidgetSwitchesAndTheirErrors) {
    auto button = add(game(), Widget::create(), 5);
    auto layer = add(game(), engine::Layer::create(), 6);
    plain(game(), 7);
    std::vector<std::string> log = run(Calls()
                                           .call("nodeSetEnable", {"#5", 0.0})
                                           .call("nodeSetBright", {"#5", 0.0})
                                           .call("nodeSetTouch", {"#5", 1.0})
                                           .call("nodeSetTouch", {"#6", 1.0})
                                           .call("nodeGetEnable", {"#5"}, "a")
                                           .call("nodeGetBright", {"#5"}, "b")
                                           .call("nodeGetTouch", {"#5"}, "c")
                                           .call("nodeGetTouch", {"#6"}, "d")
                                           .trace("a")
                                           .trace("b")
                                           .trace("c")
                                           .trace("d"));
    EXPECT_EQ(log, (std::vector<std::string>{"0", "0", "1", "1"}));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isBright());
    EXPECT_TRUE(button->isTouchEnabled());
    EXPECT_TRUE(layer->isTouchEnabled());

    const std::string notWidget = qn::texts::kNotWidget.gbk;
    const std::string notLayer = qn::texts::kNotLayerOrWidget.gbk;
    EXPECT_EQ(failure("nodeSetEnable", {"#6", 1.0}), report("nodeSetEnable", notWidget));
    EXPECT_EQ(failure("nodeGetEnable", {"#7"}), report("nodeGetEnable", notWidget));
    EXPECT_EQ(failure("nodeSetBright", {"#7", 1.0}), report("nodeSetBright", notWidget));
    EXPECT_EQ(failure("nodeGetBright", {"#6"}), report("nodeGetBright", notWidget));
    EXPECT_EQ(failure("nodeGetTouch", {"#7"}), report("nodeGetTouch", notLayer));
    EXPECT_EQ(failure("nodeSetTouch", {"#7", 0.0}), report("nodeSetTouch", notLayer));
}

// Heights 10, 30 and 20 belong to tags 1, 2 and 4. Sorting puts the highest first, giving tags 2,
// 4, 1. Index segments follow the new order, so "#3/0" is at y 30 and "#3/2" at y 10.
TEST_F(HandleNodeFuncTest, SortFromYReordersChildrenAndIndexSegments) {
    auto parent = plain(game(), 3);
    plain(parent, 1, 10);
    plain(parent, 2, 30);
    plain(parent, 4, 20);
    std::vector<std::string> log = run(Calls()
                                           .call("nodeChildrenSortFromY", {"#3"})
                                           .call("nodeGetPos", {"#3/0", Arg::var("x"), Arg::var("y0")})
                                           .call("nodeGetPos", {"#3/2", Arg::var("x"), Arg::var("y2")})
                                           .call("nodeGetChildenCount", {"#3"}, "n")
                                           .trace("y0")
                                           .trace("y2")
                                           .trace("n"));
    EXPECT_EQ(log, (std::vector<std::string>{"30", "10", "3"}));
    const auto& children = parent->getChildren();
    ASSERT_EQ(children.size(), 3u);
    const int tags[] = {2, 4, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(children[i]->getTag(), tags[i]);
        // Each child's z-order is set to its new position. That makes the sorted order hold when
        // the engine next sorts children by z.
        EXPECT_EQ(children[i]->getLocalZOrder(), i);
    }
}

// The z values are 10 minus the tag, so the drawing order is the reverse of the order of
// insertion. Clearing must set every z to 0 and still keep the order 4, 2, 1; falling back to
// insertion order would give 1, 2, 4.
TEST_F(HandleNodeFuncTest, ZOrdersAreClearedAndSet) {
    auto parent = plain(game(), 3);
    for (int tag : {1, 2, 4}) plain(parent, tag)->setLocalZOrder(10 - tag);
    // Children by z: 4 (6), 2 (8), 1 (9).
    run(Calls().call("nodeChildrenZOrderClear", {"#3"}));
    std::vector<int> order;
    for (const NodePtr& c : parent->getChildren()) {
        EXPECT_EQ(c->getLocalZOrder(), 0);
        order.push_back(c->getTag());
    }
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1}));

    // Fractions are cut towards zero: 2.7 becomes 2 and -1.5 becomes -1, not -2. With tag 1 still
    // at 0, the children then stand as 2, 1, 4.
    run(Calls().call("nodeSetZOrder", {"#3/#4", 2.7}).call("nodeSetZOrder", {"#3/#2", -1.5}));
    EXPECT_EQ(parent->getChildByTag(4)->getLocalZOrder(), 2);
    EXPECT_EQ(parent->getChildByTag(2)->getLocalZOrder(), -1);
    EXPECT_EQ(parent->getChildren().front()->getTag(), 2);
    EXPECT_EQ(parent->getChildren().back()->getTag(), 4);
}

TEST_F(HandleNodeFuncTest, TopMovesANodeLastAmongItsEquals) {
    auto parent = plain(game(), 3);
    for (int tag : {1, 2, 4}) plain(parent, tag);
    // The move lasts far longer than the test, so it is still running when nodeTop has finished.
    // Moving the node by a removal with clean-up would stop it, and the action count checked
    // further down would be 0.
    parent->getChildByTag(1)->runAction(engine::MoveTo::create(10, engine::Vec2(100, 100)));
    auto panel = add(game(), Widget::create(), 5);
    add(panel, engine::Sprite::create(), 1);
    add(panel, engine::Sprite::create(), 2);
    add(panel, Widget::create(), 7);
    add(panel, Widget::create(), 8);
    // A plain child of a widget (a loaded scene, say) stays a child.
    NodePtr sceneRoot = Node::create();
    sceneRoot->setTag(9);
    panel->addChild(sceneRoot, -1);
    // One call per way a node can hang: a child of a plain node, an attached node, a child widget,
    // and a plain child of a widget reached by index. "#5/0" counts among the children, where
    // sceneRoot is first because of its z-order -1. Taken among the attached nodes it would move
    // tag 2 to the end again.
    EXPECT_TRUE(run(Calls()
                        .call("nodeTop", {"#3/#1"})
                        .call("nodeTop", {"#5/#1"})
                        .call("nodeTop", {"#5/:7"})
                        .call("nodeTop", {"#5/0"}))
                    .empty());
    std::vector<int> order;
    for (const NodePtr& c : parent->getChildren()) order.push_back(c->getTag());
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1}));
    EXPECT_EQ(panel->getNodes().back()->getTag(), 1);
    EXPECT_EQ(panel->getNodes().size(), 2u);
    EXPECT_EQ(panel->getChildren().back()->getTag(), 7);
    EXPECT_EQ(panel->getChildren().size(), 3u);
    EXPECT_EQ(panel->getChildren().front(), sceneRoot);  // z-order -1 keeps it first
    EXPECT_EQ(sceneRoot->getLocalZOrder(), -1);
    // Moving keeps what runs on the node: its actions, and for the game
    // layer its frame callback that drives the scripts.
    EXPECT_EQ(parent->getChildByTag(1)->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(run(Calls().call("nodeTop", {""})).empty());
    EXPECT_EQ(GameLayer::find(), game());
    // The script logs one line when it runs. It gets to run only if the game layer still receives
    // its frame callback after being moved to the top, so the single "tick" shows that the
    // callback survived.
    env.write("test/tick.qns", "v r\nv w s \"tick\"\no trace r w\n");
    run(Calls().call("runScript", {"test/tick.qns"}));
    env.log.clear();
    env.frames(2);
    EXPECT_EQ(env.log, (std::vector<std::string>{"tick"}));
}

// Tags count from 1. Among 1, 2 and 4 the first gap is 3, not the 5 after the largest; a node
// without children gives 1.
TEST_F(HandleNodeFuncTest, FreeTagIsTheSmallestUnused) {
    auto parent = plain(game(), 3);
    for (int tag : {1, 2, 4}) plain(parent, tag);
    EXPECT_EQ(run(Calls().call("nodeGetFreeTag", {"#3"}, "a").call("nodeGetFreeTag", {"#3/#4"}, "b").trace("a").trace("b")),
              (std::vector<std::string>{"3", "1"}));
}

// Three ways of hanging again: child widget, attached sprite, plain child. The test holds shared
// pointers to the nodes, so they outlive their removal and their parent can still be asked for.
// The long action on #6 must be gone afterwards, unlike with nodeTop, which moves a node and keeps
// its actions.
TEST_F(HandleNodeFuncTest, RemovalFollowsTheDetachRuleWithCleanUp) {
    auto panel = add(game(), Widget::create(), 5);
    auto childWidget = add(panel, Widget::create(), 1);
    auto attached = add(panel, engine::Sprite::create(), 2);
    auto loose = plain(game(), 6);
    loose->runAction(engine::MoveTo::create(10, engine::Vec2(100, 100)));
    ASSERT_EQ(loose->getNumberOfRunningActions(), 1u);
    EXPECT_TRUE(run(Calls().call("nodeRemove", {"#5/:1"}).call("nodeRemove", {"#5/#2"}).call("nodeRemove", {"#6"})).empty());
    EXPECT_EQ(childWidget->getParent(), nullptr);
    EXPECT_EQ(attached->getParent(), nullptr);
    EXPECT_TRUE(panel->getChildren().empty());
    EXPECT_TRUE(panel->getNodes().empty());
    EXPECT_EQ(loose->getParent(), nullptr);
    EXPECT_EQ(loose->getNumberOfRunningActions(), 0u);
}

TEST_F(HandleNodeFuncTest, RemoveChildrenEmptiesChildrenAndAttachedNodes) {
    auto panel = add(game(), Widget::create(), 5);
    for (int tag : {1, 2, 3}) add(panel, Widget::create(), tag);
    for (int tag : {4, 5}) add(panel, engine::Sprite::create(), tag);
    // Sits two levels below the emptied panel, attached to a child widget. Its action count at the
    // end shows that the clean-up goes down the whole branch and does not stop at the direct
    // children.
    auto grandChild = plain(panel->getChildWidgetByTag(1), 9);
    grandChild->runAction(engine::MoveTo::create(10, engine::Vec2(100, 100)));
    auto parent = plain(game(), 6);
    for (int tag : {1, 2}) plain(parent, tag);
    EXPECT_TRUE(run(Calls().call("nodeRemoveChildren", {"#5"}).call("nodeRemoveChildren", {"#6"})).empty());
    EXPECT_TRUE(panel->getChildren().empty());
    EXPECT_TRUE(panel->getNodes().empty());
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(grandChild->getNumberOfRunningActions(), 0u);
}

// A UI layer has a root widget among its own children, and loadUI puts new widgets below it.
// Emptying the layer must leave it with a root widget that is still attached; otherwise a layout
// loaded later would hang on a widget outside the tree and never be shown.
TEST_F(HandleNodeFuncTest, ClearedUiLayerStillShowsWhatIsLoadedAfter) {
    env.temp.writeFile("ui/w.json", R"({"type": "ui-layout", "version": 1, "root": {"kind": "Widget"}})");
    run(Calls().call("createLayer", {"##1/:5"}).call("createLayer", {"##1/#2"}));
    auto layer = engine::nodeAs<engine::UILayer>(game()->getChildByTag(1));
    ASSERT_TRUE(layer);
    // The two children are the root widget, which holds :5, and the plain node #2 beside it.
    ASSERT_EQ(layer->getChildrenCount(), 2u);
    EXPECT_TRUE(run(Calls().call("nodeRemoveChildren", {"##1"}).call("loadUI", {"##1", "again", "ui/w.json"})).empty());
    // Only the root widget is left, and it holds the newly loaded widget.
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    EXPECT_EQ(layer->getChildren().front(), layer->getRootWidget());
    EXPECT_EQ(layer->getRootWidget()->getChildrenCount(), 1u);
    EXPECT_TRUE(layer->getRootWidget()->getChildWidgetByName("again"));
    EXPECT_FALSE(layer->getWidgetByTag(5));
}

// node2Part records a URL and a delay, and the frame sweep looks the URL up when the time has
// come. The doubled slash in "#3//#1" must work at both moments. The node may have gone by then:
// #3/#2 is removed by the script first, its entry lapses without a report, and the record count
// still ends at 0.
TEST_F(HandleNodeFuncTest, TimedRemovalsComeByUrlWhenDue) {
    auto parent = plain(game(), 3);
    plain(parent, 1);
    plain(parent, 2);
    EXPECT_TRUE(run(Calls().call("node2Part", {"#3//#1", 500.0}).call("node2Part", {"#3/#2", 100.0})).empty());
    // Registering leaves the nodes alone.
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    // A node the script removed first: its entry goes quietly.
    run(Calls().call("nodeRemove", {"#3/#2"}));
    env.frames(12);  // 200 ms
    EXPECT_TRUE(parent->getChildByTag(1));
    // Together with the 12 frames before, this makes 31 frames at 60 per second, about 517 ms.
    env.frames(19);  // past 500 ms
    EXPECT_EQ(parent->getChildByTag(1), nullptr);
    EXPECT_EQ(game()->particleRemovalCount(), 0u);

    // The URL must resolve when registered.
    EXPECT_EQ(failure("node2Part", {"#3/#1", 10.0}),
              report("node2Part", fillText(qn::texts::kNodeMissing.gbk, {"#3/#1", "#1"})));
    EXPECT_EQ(game()->particleRemovalCount(), 0u);
}

// A delay of 0 is due at the next sweep, so one frame is enough. The sweep has to follow the same
// rule as nodeRemove for widgets: :1 leaves the children and #2 leaves the attached nodes.
TEST_F(HandleNodeFuncTest, TimedRemovalDetachesFromWidgets) {
    auto panel = add(game(), Widget::create(), 5);
    auto child = add(panel, Widget::create(), 1);
    auto attached = add(panel, engine::Sprite::create(), 2);
    run(Calls().call("node2Part", {"#5/:1", 0.0}).call("node2Part", {"#5/#2", 0.0}));
    env.frames(1);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(attached->getParent(), nullptr);
}

TEST_F(HandleNodeFuncTest, TransformsAreSetAndRead) {
    plain(game(), 3);
    // Traced numbers come out without decimals when whole and with six otherwise, hence "-4"
    // beside "12.500000". nodeGetRotation writes the angle into its second input and puts 1 in its
    // result variable, which is why both angle and rot are traced.
    std::vector<std::string> log = run(Calls()
                                           .call("nodeSetPos", {"#3", 12.5, -4.0})
                                           .call("nodeSetScale", {"#3", 2.0, 0.5})
                                           .call("nodeSetRotation", {"#3", 30.0})
                                           .call("nodeSetA", {"#3", 0.5, 1.0})
                                           .call("nodeGetPos", {"#3", Arg::var("x"), Arg::var("y")})
                                           .call("nodeGetScale", {"#3", Arg::var("sx"), Arg::var("sy")})
                                           .call("nodeGetRotation", {"#3", Arg::var("angle")}, "rot")
                                           .call("nodeGetA", {"#3", Arg::var("ax"), Arg::var("ay")})
                                           .trace("x")
                                           .trace("y")
                                           .trace("sx")
                                           .trace("sy")
                                           .trace("angle")
                                           .trace("rot")
                                           .trace("ax")
                                           .trace("ay"));
    // The anchor takes whole values only: 0.5 becomes 0.
    EXPECT_EQ(log, (std::vector<std::string>{"12.500000", "-4", "2", "0.500000", "30", "1", "0", "1"}));
    // Sets fractions through the engine, past nodeSetA. Reading them back unchanged shows that the
    // cut to whole values happens when the order sets the anchor, not when nodeGetA reads it.
    game()->getChildByTag(3)->setAnchorPoint(engine::Vec2(0.25f, 0.75f));
    EXPECT_EQ(run(Calls().call("nodeGetA", {"#3", Arg::var("ax"), Arg::var("ay")}).trace("ax").trace("ay")),
              (std::vector<std::string>{"0.250000", "0.750000"}));
}

// Any value other than 0 flips, so 0.5 is enough for x. On a node that is no sprite the order does
// nothing and writes no report, unlike the widget switches.
TEST_F(HandleNodeFuncTest, FlipTouchesSpritesOnly) {
    auto sprite = add(game(), engine::Sprite::create(), 1);
    auto other = plain(game(), 2);
    EXPECT_TRUE(run(Calls().call("nodeSetFlip", {"#1", 0.5, 0.0}).call("nodeSetFlip", {"#2", 1.0, 1.0})).empty());
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_FALSE(sprite->isFlippedY());
}

// Text inputs and text fields have a separate placeholder colour, and the order must set both;
// otherwise an empty field would keep its old look. Other kinds take their plain colour.
// Components keep their low 8 bits, so 269 becomes 13. A plain node has no colour and is the one
// case that reports.
TEST_F(HandleNodeFuncTest, ColourGoesWhereTheKindKeepsIt) {
    auto input = add(game(), engine::TextInput::create("type", "", 20), 1);
    auto field = add(game(), engine::TextField::create("type"), 2);
    auto widget = add(game(), Widget::create(), 3);
    auto sprite = add(game(), engine::Sprite::create(), 4);
    plain(game(), 5);
    EXPECT_TRUE(run(Calls()
                        .call("nodeSetColor", {"#1", 10.0, 20.0, 30.0})
                        .call("nodeSetColor", {"#2", 11.0, 21.0, 31.0})
                        .call("nodeSetColor", {"#3", 12.0, 22.0, 32.0})
                        .call("nodeSetColor", {"#4", 256.0 + 13, 23.0, 33.0}))
                    .empty());
    EXPECT_EQ(input->getColor(), engine::Color3B(10, 20, 30));
    EXPECT_EQ(input->getPlaceholderColor(), engine::Color3B(10, 20, 30));
    EXPECT_EQ(field->getTextColor(), engine::Color3B(11, 21, 31));
    EXPECT_EQ(field->getPlaceholderColor(), engine::Color3B(11, 21, 31));
    EXPECT_EQ(widget->getColor(), engine::Color3B(12, 22, 32));
    EXPECT_EQ(sprite->getColor(), engine::Color3B(13, 23, 33));  // low 8 bits
    EXPECT_EQ(failure("nodeSetColor", {"#5", 1.0, 2.0, 3.0}), report("nodeSetColor", qn::texts::kNoColor.gbk));
}

// For a scroll view the order changes the area that scrolls and leaves the visible window at 100 x
// 100. For other nodes it sets the content size, cut to whole values: 30.9 becomes 30.
TEST_F(HandleNodeFuncTest, ContentSizeOfScrollViewsIsTheirInnerSize) {
    auto scroll = add(game(), engine::ScrollView::create(), 1);
    scroll->setContentSize(engine::Size(100, 100));
    auto node = plain(game(), 2);
    EXPECT_TRUE(run(Calls().call("nodeSetContentSize", {"#1", 300.0, 400.0}).call("nodeSetContentSize", {"#2", 30.9, 40.0}))
                    .empty());
    EXPECT_EQ(scroll->getInnerContainerSize(), engine::Size(300, 400));
    EXPECT_EQ(scroll->getContentSize(), engine::Size(100, 100));
    EXPECT_EQ(node->getContentSize(), engine::Size(30, 40));
}

TEST_F(HandleNodeFuncTest, ScrollMovesScrollViewsOverTime) {
    auto scroll = add(game(), engine::ScrollView::create(), 1);
    scroll->setContentSize(engine::Size(100, 100));
    scroll->setInnerContainerSize(engine::Size(100, 500));
    // The place a 50 % jump goes, from a twin of the view.
    auto twin = engine::ScrollView::create();
    twin->setContentSize(engine::Size(100, 100));
    twin->setInnerContainerSize(engine::Size(100, 500));
    twin->jumpToPercentVertical(50);
    const engine::Vec2 target = twin->getInnerContainer()->getPosition();
    // Without this, a target equal to the starting place would let the final comparison pass even
    // if nothing had scrolled.
    ASSERT_NE(target, scroll->getInnerContainer()->getPosition());

    EXPECT_TRUE(run(Calls().call("nodeScroll", {"#1", 50.0, 0.0, 1.0, 1.0})).empty());
    EXPECT_TRUE(scroll->isAutoScrolling());
    env.frames(2);  // 0.01 s passes within the first frame
    EXPECT_FALSE(scroll->isAutoScrolling());
    EXPECT_EQ(scroll->getInnerContainer()->getPosition(), target);

    plain(game(), 2);
    EXPECT_EQ(failure("nodeScroll", {"#2", 50.0, 0.0, 1.0, 1.0}), report("nodeScroll", qn::texts::kNotScrollView.gbk));
}

TEST(HandleNodeFuncTexts, EveryTextReadsAsItsMeaning) {
    qntest::expectReadable(HandleNodeFunc());
}

}  // namespace

namespace {

TEST_F(HandleNodeFuncTest, SceneFilesLoadUnderANodeWithTheirComponents) {
    // Each entry stands for one case. hero is a component with a node and can be reached by URL,
    // spawn is a marker without one and so answers 0, and #4 is an ordinary child. The file gives
    // its root tag 1, which the tag passed to loadScene has to replace.
    env.temp.writeFile("scene/s.json", R"({"type": "scene", "version": 1, "root": {"kind": "Node", "tag": 1,
        "children": [{"kind": "Sprite", "tag": 4}],
        "components": [{"name": "hero", "node": {"kind": "Sprite", "tag": 10}}, {"name": "spawn", "type": "marker"}]}})");
    plain(game(), 3);
    std::vector<std::string> log = run(Calls()
                                           .call("loadScene", {"#3", 8.0, "scene/s.json"})
                                           .call("nodeExist", {"#3/#8/+hero"}, "a")
                                           .call("nodeExist", {"#3/#8/+spawn"}, "b")
                                           .call("nodeExist", {"#3/#8/#4"}, "c")
                                           .trace("a")
                                           .trace("b")
                                           .trace("c"));
    EXPECT_EQ(log, (std::vector<std::string>{"1", "0", "1"}));
    NodePtr root = game()->getChildByTag(3)->getChildByTag(8);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getTag(), 8);  // the file's own tag gives way

    // A missing file and a file with an unknown node kind end in the same report. Neither may
    // leave anything behind, so #3 still has the one child from the successful load.
    EXPECT_EQ(failure("loadScene", {"#3", 9.0, "scene/none.json"}),
              report("loadScene", fillText(qn::texts::kSceneFileMissing.gbk, {"scene/none.json"})));
    env.temp.writeFile("scene/bad.json", R"({"type": "scene", "version": 1, "root": {"kind": "Nothing"}})");
    EXPECT_EQ(failure("loadScene", {"#3", 9.0, "scene/bad.json"}),
              report("loadScene", fillText(qn::texts::kSceneFileMissing.gbk, {"scene/bad.json"})));
    EXPECT_EQ(game()->getChildByTag(3)->getChildrenCount(), 1u);
}

TEST_F(HandleNodeFuncTest, LayoutFilesLoadIntoUiLayersAndWidgets) {
    // The root is named "file" here, but the loaded widget goes by the name given to loadUI. That
    // lets the same file be loaded twice, once as main in the layer and once as inner below main,
    // and still be told apart by URL.
    env.temp.writeFile("ui/panel.json", R"({"type": "ui-layout", "version": 1, "root": {"kind": "Widget", "name": "file",
        "children": [{"kind": "TextLabel", "name": "okBtn", "tag": 7, "text": "确定"}]}})");
    std::vector<std::string> log = run(Calls()
                                           .call("createLayer", {"##1"})
                                           .call("loadUI", {"##1", "main", "ui/panel.json"})
                                           .call("loadUI", {"##1/main", "inner", "ui/panel.json"})
                                           .call("nodeExist", {"##1/main/okBtn"}, "a")
                                           .call("nodeExist", {"##1/main/inner/:7"}, "b")
                                           .trace("a")
                                           .trace("b"));
    EXPECT_EQ(log, (std::vector<std::string>{"1", "1"}));
    auto layer = engine::nodeAs<engine::UILayer>(game()->getChildByTag(1));
    ASSERT_TRUE(layer);
    auto main = layer->getRootWidget()->getChildWidgetByName("main");
    ASSERT_TRUE(main);
    auto label = engine::nodeAs<engine::TextLabel>(main->getChildWidgetByName("okBtn"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getString(), qn::utf8ToGbk("确定"));  // texts reach the game as GBK
    EXPECT_TRUE(main->getChildWidgetByName("inner"));

    plain(game(), 3);
    // A plain node cannot take a layout. It is refused with the path text even though #3 exists,
    // and nothing is added to it.
    EXPECT_EQ(failure("loadUI", {"#3", "x", "ui/panel.json"}), report("loadUI", qn::texts::kBadNodePath.gbk));
    EXPECT_EQ(failure("loadUI", {"##1", "x", "ui/none.json"}),
              report("loadUI", fillText(qn::texts::kUiLoadFailed.gbk, {"ui/none.json"})));
    EXPECT_EQ(game()->getChildByTag(3)->getChildrenCount(), 0u);
}

// The library's orders in the order they are registered.
const char* const kRegistrationOrder[] = {
    "createLayer", "createTouchLayer", "lockTouchLayer", "nodeCreateSprite", "nodeCreateSprite9", "loadScene",
    "loadUI", "nodeTop", "nodeExist", "nodeShow", "nodeShowChildren", "nodeIsShow", "nodeSetEnable",
    "nodeGetEnable", "nodeSetBright", "nodeGetBright", "nodeGetTouch", "nodeSetTouch", "nodeGetChildenCount",
    "nodeSetTouchEvent", "nodeChildrenSortFromY", "nodeChildrenZOrderClear", "nodeSetZOrder", "nodeGetFreeTag",
    "nodeRemove", "nodeRemoveChildren", "node2Part", "nodeDrawMap", "nodeSetPos", "nodeGetPos", "nodeSetScale",
    "nodeGetScale", "nodeSetFlip", "nodeSetRotation", "nodeGetRotation", "nodeSetA", "nodeGetA", "nodeSetColor",
    "nodeSetContentSize", "nodeScroll", "ctrlBind", "ctrlGetVal", "ctrlSetVal", "ctrlGetTouchStartPos",
    "ctrlGetTouchCurPos", "ctrlGetTouchEndPos", "ctrlCreateLabel", "ctrlCreateFnt", "ctrlCreateLoadingBar",
    "ctrlCreateButton", "ctrlCreateEmptyButton", "ctrlCreateInputText", "ctrlCreateEditBox", "aniLoad",
    "aniUnload", "aniAutoUnloadBegin", "aniAutoUnloadEnd", "aniCreate", "aniSetAction", "aniIsPlayComplete",
    "aniSetTouchEvent", "aniSetPos", "aniGetPos", "aniSetScale", "aniGetScale", "aniSetRotation",
    "aniGetRotation", "aniCreatePart", "maskReset", "maskRect", "maskCircle", "maskCreate", "nodeCreateRect",
    "nodeCreateCircle",
};

// Compares names and positions of the whole table at once. Adding, removing or moving an order in
// the library needs the same change in the list above.
TEST(HandleNodeFuncTable, OrdersStandInTheirPlaces) {
    const std::vector<std::string> expected(std::begin(kRegistrationOrder), std::end(kRegistrationOrder));
    EXPECT_EQ(qntest::orderNames(HandleNodeFunc()), expected);
}

// Traces every byte of the script's input buffer: "b0,b1,...,".
const char* const kTraceInputBytes = R"(
    v r
    v b
    v n
    v i n 0
    v byte
    v more
    v line s ""
    v sep s ","
    v loop n 2
    v done n 10
    o in b
    o bufSize n b
    o < more i n
    o ! more more
    o if_goto r more done
    o bufReadUint8 byte b
    o + line line byte
    o + line line sep
    o ++ i i
    o goto r loop
    o trace r line
)";

// Writes bytes in the form the tracing script uses: decimal values, each followed by a comma.
// Bytes 1 and 0 give "1,0,", and an empty buffer gives an empty line.
std::string byteLine(const qn::container::QNBuf& buf) {
    std::string line;
    for (uint8_t byte : qntest::bufBytes(buf)) line += std::to_string(byte) + ",";
    return line;
}

// The widget-event argument as the game layer lays it out.
std::string widgetEvent(uint32_t kind, uint32_t tag, const std::string& url, const std::string& name,
                        const std::string& msg) {
    qn::container::QNBuf b;
    b.writeUint32(kind);
    b.writeUint32(tag);
    for (const std::string* text : {&url, &name, &msg}) {
        // The length counts the closing zero byte, which is written as well. "hi" therefore
        // becomes 3,0,0,0,104,105,0, and an empty text still takes five bytes: the length 1 and a
        // zero.
        b.writeUint32(static_cast<uint32_t>(text->size() + 1));
        b.write(text->c_str(), static_cast<uint32_t>(text->size() + 1));
    }
    return byteLine(b);
}

// Adds what the control orders need: a UI layer with widgets at known places, taps sent through
// the real touch dispatcher, and a check that tolerates loader lines in the log.
class ControlTest : public HandleNodeFuncTest {
protected:
    // A UI layer ##1 holding widgets the dispatcher can reach.
    std::shared_ptr<engine::UILayer> ui() {
        // Made at the first call and found again by its tag after that, so widgets placed one
        // after the other share a layer and can be addressed below ##1.
        auto layer = engine::nodeAs<engine::UILayer>(game()->getChildByTag(1));
        if (!layer) layer = add(game(), engine::UILayer::create(), 1);
        return layer;
    }
    template <class T>
    std::shared_ptr<T> placed(std::shared_ptr<T> w, int tag, const std::string& name, float x, float y) {
        w->setTag(tag);
        w->setName(name);
        // Gives the widget an area that a touch can hit without loading an image. Tests that place
        // two widgets put them further apart than this width.
        w->setContentSize(engine::Size(100, 40));
        w->setPosition(x, y);
        ui()->addWidget(w);
        return w;
    }
    // Engine loaders may log missing files; no order may fail.
    static void expectNoReport(const std::vector<std::string>& log) {
        for (const std::string& line : log) EXPECT_EQ(line.find(" api "), std::string::npos) << line;
    }
    // Began and ended carry the same touch id so that they belong to one touch. No frame passes
    // here: scripts bound to the widget are requested, and they run when the test advances frames.
    void tap(float x, float y) {
        auto& touches = engine::Director::getInstance().getTouchDispatcher();
        touches.touchBegan(1, {x, y});
        touches.touchEnded(1, {x, y});
    }
    // Reads a file of the source tree below QN_SOURCE_DIR, or below the working directory if that
    // is not set. Binary mode keeps image bytes unchanged. A file that cannot be opened yields an
    // empty string, not an error.
    std::string sourceFile(const std::string& path) {
        const char* root = std::getenv("QN_SOURCE_DIR");
        std::ifstream in(std::string(root ? root : ".") + "/" + path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

// Follows an event from the touch to the script: ctrlBind records script, URL and message, the tap
// requests the script twice, and the script logs its input buffer byte by byte. The second button
// has no name and is bound by tag, so its event carries an empty name and the message "hi".
TEST_F(ControlTest, ATapOnABoundButtonRequestsItsScriptForBeganThenEnded) {
    placed(engine::Button::create(), 3, "okBtn", 200, 200);
    placed(engine::Button::create(), 4, "", 400, 200);
    env.write("test/ev.qns", kTraceInputBytes);
    EXPECT_TRUE(run(Calls()
                        .call("ctrlBind", {"test/ev.qns", "##1/okBtn"})
                        .call("ctrlBind", {"test/ev.qns", "##1/:4", "hi"}))
                    .empty());
    tap(200, 200);
    tap(400, 200);
    env.log.clear();
    env.frames(4);
    // The first number is the kind of event, 0 for began and 2 for ended. The line for okBtn
    // begins 0,0,0,0,3,0,0,0,10,0,0,0 because "##1/okBtn" has nine characters plus the closing
    // zero.
    EXPECT_EQ(env.log, (std::vector<std::string>{widgetEvent(0, 3, "##1/okBtn", "okBtn", ""),
                                                 widgetEvent(2, 3, "##1/okBtn", "okBtn", ""),
                                                 widgetEvent(0, 4, "##1/:4", "", "hi"),
                                                 widgetEvent(2, 4, "##1/:4", "", "hi")}));
    // The message left out: its length 1, then its zero byte.
    EXPECT_EQ(env.log[0].substr(env.log[0].size() - 10), "1,0,0,0,0,");
}

// The three refusals are a node that is no widget, a missing node and a missing input. The count
// at the end shows that none of them left a binding behind.
TEST_F(ControlTest, BindingNeedsAWidget) {
    plain(game(), 5);
    EXPECT_EQ(failure("ctrlBind", {"a.qns", "#5"}), report("ctrlBind", fillText(qn::texts::kNoControlIn.gbk, {"#5"})));
    EXPECT_EQ(failure("ctrlBind", {"a.qns", "#6"}),
              report("ctrlBind", fillText(qn::texts::kNodeMissing.gbk, {"#6", "#6"})));
    EXPECT_EQ(failure("ctrlBind", {"a.qns"}), report("ctrlBind", qntest::tooFew("ctrlBind")));
    EXPECT_EQ(game()->touchCtrlEventCount(), 0u);
}

TEST_F(ControlTest, ValuesByWidgetKind) {
    // One widget kind per row: the value handed to ctrlSetVal and the text ctrlGetVal must then
    // trace. val is an Arg so that a row can give either a text or a number.
    struct Row {
        const char* what;
        NodePtr node;
        Arg val;
        const char* got;
    };
    const Row rows[] = {
        {"text label", engine::TextLabel::create(), "abc", "abc"},
        {"text field", engine::TextField::create(), "abc", "abc"},
        {"text input", engine::TextInput::create("", "", 20), "abc", "abc"},
        {"edit box", engine::EditBox::create(engine::Size(10, 10), ""), "abc", "abc"},
        {"atlas widget", engine::AtlasLabelWidget::create(), "123", "123"},
        {"atlas node", engine::AtlasLabel::create("", "", 8, 8, '0'), "123", "123"},
        {"button", engine::Button::create(), "go", "go"},
        {"slider over", engine::Slider::create(), 1.5, "1"},
        {"slider", engine::Slider::create(), 0.42, "0.420000"},
        {"loading bar", engine::LoadingBar::create(), 0.42, "0.420000"},
        {"loading bar below", engine::LoadingBar::create(), -3.0, "0"},
        {"check box", engine::CheckBox::create(), 1.0, "1"},
        {"check box by unsigned", engine::CheckBox::create(), 0.5, "0"},
        {"fnt widget", engine::BitmapFontWidget::create(), "x", "x"},
        {"fnt node", engine::BitmapFontLabel::create("", ""), "x", "x"},
    };
    for (const Row& row : rows) {
        // Each node takes tag 5 in turn and is removed at the end of its round, so "#5" names
        // exactly one node. The rows keep their nodes alive, which the checks after the loop rely
        // on.
        add(game(), row.node, 5);
        EXPECT_EQ(run(Calls().call("ctrlSetVal", {"#5", row.val}).call("ctrlGetVal", {"#5"}, "v").trace("v")),
                  (std::vector<std::string>{row.got}))
            << row.what;
        game()->removeChild(row.node.get());
    }
    // Sliders and loading bars hold a percentage, while scripts use 0 to 1: 0.42 is kept as 42,
    // and 1.5 is held at 100, which reads back as 1. The check box cuts to a whole number, so 0.5
    // leaves it unchecked. These indexes count rows of the table, so a row inserted above them
    // shifts both.
    EXPECT_EQ(engine::nodeAs<engine::Slider>(rows[7].node)->getPercent(), 100);
    EXPECT_EQ(engine::nodeAs<engine::Slider>(rows[8].node)->getPercent(), 42);

    const std::string noProperty = qn::texts::kNoSuchProperty.gbk;
    // An image view is one-sided: its value can be set, which changes the image file, but not read
    // back. A plain node supports neither.
    auto image = add(game(), engine::ImageView::create(), 6);
    expectNoReport(run(Calls().call("ctrlSetVal", {"#6", "images/a.png"})));
    EXPECT_EQ(image->getImageFile(), "images/a.png");
    EXPECT_EQ(failure("ctrlGetVal", {"#6"}), report("ctrlGetVal", noProperty));
    plain(game(), 7);
    EXPECT_EQ(failure("ctrlGetVal", {"#7"}), report("ctrlGetVal", noProperty));
    EXPECT_EQ(failure("ctrlSetVal", {"#7", 1.0}), report("ctrlSetVal", noProperty));
}

TEST_F(ControlTest, TouchPositionsAreRelativeToTheGameLayer) {
    // Moving the layer makes screen and layer positions differ by (10, 20), so the touch at (210,
    // 220) must read as (200, 200). The current position keeps the last move, 205, and does not
    // take over the point where the touch ended, 202.
    game()->setPosition(10, 20);
    placed(engine::Button::create(), 3, "okBtn", 200, 200);
    auto& touches = engine::Director::getInstance().getTouchDispatcher();
    touches.touchBegan(1, {210, 220});
    touches.touchMoved(1, {215, 225});
    touches.touchEnded(1, {212, 222});
    EXPECT_EQ(run(Calls()
                      .call("ctrlGetTouchStartPos", {"##1/okBtn", Arg::var("x1"), Arg::var("y1")})
                      .call("ctrlGetTouchCurPos", {"##1/okBtn", Arg::var("x2"), Arg::var("y2")})
                      .call("ctrlGetTouchEndPos", {"##1/okBtn", Arg::var("x3"), Arg::var("y3")})
                      .trace("x1")
                      .trace("y1")
                      .trace("x2")
                      .trace("y2")
                      .trace("x3")
                      .trace("y3")),
              (std::vector<std::string>{"200", "200", "205", "205", "202", "202"}));
    plain(game(), 5);
    EXPECT_EQ(failure("ctrlGetTouchEndPos", {"#5", Arg::var("x"), Arg::var("y")}),
              report("ctrlGetTouchEndPos", qn::texts::kNotWidget.gbk));
}

// Labels, bars and buttons are made below plain node #5, the two text fields below widget #6. Most
// of the named files do not exist; the orders must still succeed, and the file names are checked
// on the nodes.
TEST_F(ControlTest, CreateOrdersMakeTheirKindsUnderTheNode) {
    NodePtr parent = plain(game(), 5);
    auto panel = add(game(), Widget::create(), 6);
    expectNoReport(run(Calls()
                        .call("ctrlCreateLabel", {"#5", 1.0, "digits.png", "A", 12.0, 20.0})
                        .call("ctrlCreateFnt", {"#5", 2.0, "fonts/a.fnt"})
                        .call("ctrlCreateLoadingBar", {"#5", 3.0, "bar.png"})
                        .call("ctrlCreateButton", {"#5", 4.0, "n.png", "s.png", "d.png"})
                        .call("ctrlCreateInputText", {"#6", 8.0, "Thonburi", 24.0, "name"})
                        .call("ctrlCreateEditBox",
                              {"#6", 9.0, "Thonburi", 22.0, "pw", "box.png", 200.0, 40.0, 2.0, 0.0})));
    auto atlas = engine::nodeAs<engine::AtlasLabel>(parent->getChildByTag(1));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->getString(), "");
    EXPECT_EQ(atlas->getCharMapFile(), "digits.png");
    EXPECT_EQ(atlas->getItemWidth(), 12);
    EXPECT_EQ(atlas->getItemHeight(), 20);
    EXPECT_EQ(atlas->getStartChar(), 'A');
    auto fnt = engine::nodeAs<engine::BitmapFontWidget>(parent->getChildByTag(2));
    ASSERT_TRUE(fnt);
    EXPECT_EQ(fnt->getFntFile(), "fonts/a.fnt");
    auto bar = engine::nodeAs<engine::LoadingBar>(parent->getChildByTag(3));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->getImageFile(), "bar.png");
    auto button = engine::nodeAs<engine::Button>(parent->getChildByTag(4));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getNormalFile(), "n.png");
    EXPECT_EQ(button->getPressedFile(), "s.png");
    EXPECT_EQ(button->getDisabledFile(), "d.png");
    EXPECT_TRUE(button->isTouchEnabled());

    // Text fields go under a widget as attached nodes.
    EXPECT_TRUE(panel->getChildren().empty());
    auto input = engine::nodeAs<engine::TextInput>(panel->getNodeByTag(8));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->getPlaceholder(), "name");
    EXPECT_EQ(input->getFontName(), "Thonburi");
    EXPECT_EQ(input->getFontSize(), 24);
    auto box = engine::nodeAs<engine::EditBox>(panel->getNodeByTag(9));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getContentSize(), engine::Size(200, 40));
    EXPECT_EQ(box->getBackgroundFile(), "box.png");
    EXPECT_EQ(box->getPlaceholder(), "pw");
    EXPECT_EQ(box->getFontName(), "Thonburi");
    EXPECT_EQ(box->getFontSize(), 22);
    // Mode and flag are the last two inputs of the call, 2 and 0. The return type is not an input,
    // so Done is what the order sets by itself.
    EXPECT_EQ(box->getInputMode(), engine::EditBox::Numeric);
    EXPECT_EQ(box->getInputFlag(), engine::EditBox::Password);
    EXPECT_EQ(box->getReturnType(), engine::EditBox::Done);
    EXPECT_TRUE(box->isTouchEnabled());
    // The game layer is its delegate, which logs.
    env.log.clear();
    // Opening the keyboard calls the delegate at once, without a frame. The log was cleared just
    // before, so the one line in it comes from that call.
    box->openKeyboard();
    ASSERT_EQ(env.log.size(), 1u);
    EXPECT_NE(env.log[0].find("DidBegin !"), std::string::npos);

    // A label's first glyph is the first byte; an empty text gives 0.
    run(Calls().call("ctrlCreateLabel", {"#5", 10.0, "digits.png", "", 12.0, 20.0}));
    EXPECT_EQ(engine::nodeAs<engine::AtlasLabel>(parent->getChildByTag(10))->getStartChar(), 0);
}

// 7 and 5 are just out of range for mode and flag. When both are wrong, the mode is the one
// reported. The call with 6 and 4 gets the missing node text and no range text. No refused call
// may leave a child in #5.
TEST_F(ControlTest, EditBoxModeAndFlagAreCheckedBeforeAnythingIsMade) {
    plain(game(), 5);
    const struct {
        double mode, flag;
        const char* text;
    } rows[] = {{7, 0, "inputMode error"}, {0, 5, "inputFlag error"}, {9, 9, "inputMode error"}};
    for (const auto& row : rows)
        EXPECT_EQ(failure("ctrlCreateEditBox", {"#5", 9.0, "Thonburi", 22.0, "pw", "box.png", 200.0, 40.0, row.mode,
                                                row.flag}),
                  report("ctrlCreateEditBox", row.text));
    EXPECT_EQ(failure("ctrlCreateEditBox", {"#9", 9.0, "Thonburi", 22.0, "pw", "box.png", 200.0, 40.0, 6.0, 4.0}),
              report("ctrlCreateEditBox", fillText(qn::texts::kNodeMissing.gbk, {"#9", "#9"})));
    EXPECT_EQ(game()->getChildByTag(5)->getChildrenCount(), 0u);
}

// The button reaches the wanted size by scaling its image: 320 x 112 over 160 x 56 gives 2 in both
// directions. It is made invisible through opacity 0, not through its visible flag, so it still
// takes touches. The tap at (150, 50) lies outside the unscaled image, which reaches only 80 and
// 28 from the middle, so it also shows that the scale counts for hits.
TEST_F(ControlTest, AnInvisibleButtonCoversItsSizeAndStillTakesTaps) {
    env.temp.writeFile("images/button.png", sourceFile("examples/hello/images/button_normal.png"));  // 160 x 56
    auto panel = placed(Widget::create(), 5, "panel", 0, 0);
    panel->setAnchorPoint(engine::Vec2(0, 0));
    // Reads just the first number of the event, its kind, so the log shows 0 for began and 2 for
    // ended.
    env.write("test/ev.qns", "v r\nv b\nv kind\no in b\no bufReadUint32 kind b\no trace r kind\n");
    EXPECT_TRUE(run(Calls()
                        .call("ctrlCreateEmptyButton", {"##1/:5", 7.0, 320.0, 112.0, "images/button.png"})
                        .call("ctrlBind", {"test/ev.qns", "##1/:5/:7"}))
                    .empty());
    auto button = engine::nodeAs<engine::Button>(ui()->getWidgetByTag(7));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getScaleX(), 2);
    EXPECT_EQ(button->getScaleY(), 2);
    EXPECT_EQ(button->getOpacity(), 0);
    // At (0, 0) with its anchor in the middle: it covers -160..160 x -56..56.
    tap(150, 50);
    env.log.clear();
    env.frames(2);
    EXPECT_EQ(env.log, (std::vector<std::string>{"0", "2"}));

    // Without an image it covers w x h unscaled.
    expectNoReport(run(Calls().call("ctrlCreateEmptyButton", {"##1/:5", 8.0, 50.0, 30.0, "images/none.png"})));
    auto bare = ui()->getWidgetByTag(8);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->getContentSize(), engine::Size(50, 30));
    EXPECT_EQ(bare->getScaleX(), 1);
}

TEST_F(ControlTest, AniSetTouchEventNeedsAnArmature) {
    plain(game(), 5);
    EXPECT_EQ(failure("aniSetTouchEvent", {"#5", 1.0}), report("aniSetTouchEvent", qn::texts::kNotArmature.gbk));
    EXPECT_EQ(failure("aniSetTouchEvent", {"#6", 1.0}),
              report("aniSetTouchEvent", fillText(qn::texts::kNodeMissing.gbk, {"#6", "#6"})));
    EXPECT_EQ(failure("nodeSetTouchEvent", {"#6", 1.0}),
              report("nodeSetTouchEvent", fillText(qn::texts::kNodeMissing.gbk, {"#6", "#6"})));
}

// Adding a node that is already listed changes nothing, and deleting one that is not listed is
// harmless. After b is deleted and added again the list reads a, c, b; the sort by rising y gives
// b (10), c (20), a (30).
TEST(HandleNodeFuncTouchList, HoldsEachNodeOnceInOrderAndSortsByHeight) {
    HandleNodeFunc library;
    NodePtr a = Node::create(), b = Node::create(), c = Node::create();
    a->setPosition(0, 30);
    b->setPosition(0, 10);
    c->setPosition(0, 20);
    for (const NodePtr& n : {a, b, a, c}) library.addTouchNode(n);
    ASSERT_EQ(library.touchNodes.size(), 3u);
    EXPECT_NE(library.findTouchNode(c.get()), library.touchNodes.end());
    library.delTouchNode(b.get());
    library.delTouchNode(b.get());
    EXPECT_EQ(library.findTouchNode(b.get()), library.touchNodes.end());
    library.addTouchNode(b);
    {
        // The list holds weak references, so this node ends with its block while its entry
        // remains. Sorting must cope with that entry and drop it; the order compared below has
        // three nodes, not four.
        NodePtr gone = Node::create();
        library.addTouchNode(gone);
    }
    library.sortTouchNodeArray();
    std::vector<NodePtr> order;
    for (const auto& ref : library.touchNodes) order.push_back(ref.lock());
    EXPECT_EQ(order, (std::vector<NodePtr>{b, c, a}));
    library.reset();
    EXPECT_TRUE(library.touchNodes.empty());
}

}  // namespace

namespace {

// Name and type must both match: the sprite called hero comes first and is passed over, and of two
// armatures with that name the first wins. Below a widget the search covers the attached nodes, so
// the child widget called hero does not count and the armature attached later does.
TEST_F(HandleNodeFuncTest, FindArmatureLooksAmongChildrenOrAWidgetsAttachedNodes) {
    NodePtr holder = plain(game(), 1);
    add(holder, engine::Sprite::create(), 1)->setName("hero");
    auto first = add(holder, engine::Armature::create("hero"), 2);
    add(holder, engine::Armature::create("hero"), 3);
    EXPECT_EQ(HandleNodeFunc::findArmature("hero", *holder), first) << "a sprite of the name is no armature";
    EXPECT_EQ(HandleNodeFunc::findArmature("girl", *holder), nullptr);

    auto widget = add(game(), Widget::create(), 2);
    add(widget, Widget::create(), 1)->setName("hero");
    EXPECT_EQ(HandleNodeFunc::findArmature("hero", *widget), nullptr);
    auto attached = add(widget, engine::Armature::create("hero"), 4);
    EXPECT_EQ(HandleNodeFunc::findArmature("hero", *widget), attached);
}

}  // namespace

namespace {

// "run" lasts 6 frames at 60 fps (0.1 s), "jump" 12 (0.2 s).
const char* kHeroAnimation = R"({"type": "animation", "version": 1, "armatures": [{"name": "hero",
    "bones": [{"name": "body", "displays": [{"frame": "hero_body"}]}],
    "movements": [{"name": "run", "frames": 6}, {"name": "jump", "frames": 12}, {"name": "idle", "frames": 1}]}]})";

// Starts each test with the hero file loaded, so armatures can be created by that name, and offers
// direct access to armatures and to the recorded parts.
class HandleNodeFuncAniTest : public HandleNodeFuncTest {
protected:
    // The base SetUp has to come first, since aniLoad is itself run as a script on the stage. An
    // empty log means the file was read without complaint.
    void SetUp() override {
        HandleNodeFuncTest::SetUp();
        env.temp.writeFile("ani/hero.json", kHeroAnimation);
        EXPECT_TRUE(run(Calls().call("aniLoad", {"ani/hero.json"})).empty());
    }
    // The armature data belongs to a singleton that outlives the fixture. Without clearing it,
    // files loaded by one test would still count as loaded in the next.
    void TearDown() override { engine::ArmatureDataManager::getInstance().clear(); }
    // Resolves the URL directly, without an order, and drops the error text. The result is null
    // both when nothing is found and when the node is no armature.
    std::shared_ptr<engine::Armature> armatureAt(const std::string& url) {
        std::string ignored;
        return engine::nodeAs<engine::Armature>(handleNodeUrl(url, 0, ignored));
    }
    std::vector<std::string> partUrls() {
        std::vector<std::string> out;
        for (const auto& info : game()->getAniPartRemovals()) out.push_back(info->nodeUrl);
        return out;
    }
};

// aniSetTouchEvent is left out here; its place is covered by the check of the whole table.
TEST_F(HandleNodeFuncAniTest, TheAnimationOrdersSitInTheirPlaces) {
    std::vector<std::string> ani;
    for (const std::string& name : qntest::orderNames(HandleNodeFunc()))
        if (name.compare(0, 3, "ani") == 0 && name != "aniSetTouchEvent") ani.push_back(name);
    EXPECT_EQ(ani, (std::vector<std::string>{"aniLoad", "aniUnload", "aniAutoUnloadBegin", "aniAutoUnloadEnd",
                                             "aniCreate", "aniSetAction", "aniIsPlayComplete", "aniSetPos",
                                             "aniGetPos", "aniSetScale", "aniGetScale", "aniSetRotation",
                                             "aniGetRotation", "aniCreatePart"}));
}

// The loop flag is the optional fourth input: left out, the movement repeats, and 0 plays it once.
// Ten frames are more than the six of "run", so the single run has completed while the looping one
// never does.
TEST_F(HandleNodeFuncAniTest, CreatedArmaturesPlayTheirFirstMovementUnderTheirNode) {
    auto panel = add(game(), Widget::create(), 2);
    plain(game(), 1);
    EXPECT_TRUE(run(Calls()
                        .call("aniCreate", {5.0, "#1", "hero"})
                        .call("aniCreate", {6.0, "#1", "hero", 0.0})
                        .call("aniCreate", {7.0, "#2", "hero"}))
                    .empty());
    auto looping = armatureAt("#1/#5");
    auto once = armatureAt("#1/#6");
    ASSERT_TRUE(looping && once);
    EXPECT_EQ(looping->getCurrentMovementName(), "run");
    EXPECT_TRUE(looping->isLooping());
    EXPECT_FALSE(once->isLooping());
    ASSERT_EQ(panel->getNodes().size(), 1u) << "on a widget an armature is an attached node";
    EXPECT_EQ(panel->getNodes()[0]->getTag(), 7);
    EXPECT_EQ(HandleNodeFunc::findArmature("hero", *panel), panel->getNodes()[0]);
    env.frames(10);
    EXPECT_FALSE(looping->isComplete());
    EXPECT_TRUE(once->isComplete());
}

TEST_F(HandleNodeFuncAniTest, ActionsPlayAListOnceOrTheFirstMovementForAnEmptyName) {
    plain(game(), 1);
    // The list plays run (6 frames) and then jump (12). After 7 frames jump is on and the order
    // still answers 0; after 19 frames the 18 of both have passed and it answers 1.
    run(Calls().call("aniCreate", {5.0, "#1", "hero"}).call("aniSetAction", {"#1/#5", "run,jump", 0.0}));
    auto hero = armatureAt("#1/#5");
    ASSERT_TRUE(hero);
    EXPECT_EQ(hero->getCurrentMovementName(), "run");
    const auto complete = [&] {
        return run(Calls().call("aniIsPlayComplete", {"#1/#5"}, "done").trace("done"));
    };
    env.frames(7);
    EXPECT_EQ(hero->getCurrentMovementName(), "jump");
    EXPECT_EQ(complete(), std::vector<std::string>{"0"});
    env.frames(12);
    EXPECT_EQ(complete(), std::vector<std::string>{"1"});

    // The empty name picks the first movement of the armature, not the one that was playing, so
    // jump gives way to run. Thirty frames are five rounds of run, yet a looping movement does not
    // count as complete.
    run(Calls().call("aniSetAction", {"#1/#5", "jump"}).call("aniSetAction", {"#1/#5", ""}));
    EXPECT_EQ(hero->getCurrentMovementName(), "run");
    EXPECT_TRUE(hero->isLooping()) << "looping unless isLoop is given and 0";
    env.frames(30);
    EXPECT_EQ(complete(), std::vector<std::string>{"0"});
}

// The getters differ in how they answer. aniGetScale writes into its variables and puts 1 in its
// result, while aniGetRotation takes no variable and returns the angle itself as the result,
// unlike nodeGetRotation.
TEST_F(HandleNodeFuncAniTest, TransformsOfArmaturesAndTheirResultConventions) {
    plain(game(), 1);
    add(game(), engine::Sprite::create(), 2);
    std::vector<std::string> log = run(Calls()
                                           .call("aniCreate", {5.0, "#1", "hero"})
                                           .call("aniSetPos", {"#1/#5", 12.5, -4.0})
                                           .call("aniSetScale", {"#1/#5", 2.0, 0.5})
                                           .call("aniSetRotation", {"#1/#5", 30.0})
                                           .call("aniGetPos", {"#1/#5", Arg::var("x"), Arg::var("y")})
                                           .call("aniGetScale", {"#1/#5", Arg::var("sx"), Arg::var("sy")}, "scaled")
                                           .call("aniGetRotation", {"#1/#5"}, "angle")
                                           .trace("x")
                                           .trace("y")
                                           .trace("sx")
                                           .trace("sy")
                                           .trace("scaled")
                                           .trace("angle"));
    EXPECT_EQ(log, (std::vector<std::string>{"12.500000", "-4", "2", "0.500000", "1", "30"}));

    const std::string notArmature = report("aniSetPos", qn::texts::kNotArmature.gbk);
    EXPECT_EQ(failure("aniSetPos", {"#2", 1.0, 1.0}), notArmature);
    // The refused aniSetPos must leave the sprite where it was.
    EXPECT_EQ(game()->getChildByTag(2)->getPosition(), engine::Vec2());
    EXPECT_EQ(failure("aniGetRotation", {"#1"}), report("aniGetRotation", qn::texts::kNotArmature.gbk));
    EXPECT_EQ(failure("aniIsPlayComplete", {"#1/#6"}),
              report("aniIsPlayComplete", fillText(qn::texts::kNodeMissing.gbk, {"#1/#6", "#6"})));
    EXPECT_EQ(failure("aniSetAction", {"#1/#5"}), report("aniSetAction", qntest::tooFew("aniSetAction")));
}

TEST_F(HandleNodeFuncAniTest, PartUrlsAreTheParentsAsWrittenThenTheFreeTag) {
    auto layer = add(game(), engine::UILayer::create(), 1);
    plain(layer, 1);
    plain(layer, 2);
    plain(game(), 2);
    plain(game(), 3);  // with 1 the UI layer: the game layer's free tag is 4
    EXPECT_TRUE(run(Calls()
                        .call("aniCreatePart", {10.0, 20.0, "##1/", "hero", 500.0, 1.0})
                        .call("aniCreatePart", {0.0, 0.0, "##1", "hero", 500.0, 1.0, 2.0})
                        .call("aniCreatePart", {0.0, 0.0, "", "hero", -1.0, 0.0, 2.0, 3.0}))
                    .empty());
    // The recorded URL is the parent's text as given, a slash if it does not end in one, then #
    // and the free tag. "##1/" gets no second slash, and the empty URL of the game layer becomes
    // "/#4". The UI layer already has tags 1 and 2, so its parts take 3 and then 4.
    EXPECT_EQ(partUrls(), (std::vector<std::string>{"##1/#3", "##1/#4", "/#4"}));
    auto first = armatureAt("##1/#3");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getPosition(), engine::Vec2(10, 20));
    EXPECT_EQ(first->getScaleX(), 1);
    EXPECT_TRUE(first->isLooping());
    EXPECT_EQ(armatureAt("##1/#4")->getScaleY(), 1) << "sy defaults to 1 on its own";
    EXPECT_EQ(armatureAt("##1/#4")->getScaleX(), 2);
    auto last = armatureAt("/#4");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getScaleY(), 3);
    EXPECT_FALSE(last->isLooping());

    EXPECT_EQ(failure("aniCreatePart", {0.0, 0.0, "##7", "hero", 5.0, 1.0}),
              report("aniCreatePart", fillText(qn::texts::kNodeMissing.gbk, {"##7", "##7"})));
    EXPECT_EQ(partUrls().size(), 3u);
}

// The sprite attached to the panel already has tag 1. Looking for a free tag among the panel's
// children, of which there are none, would give 1 again and make the part's URL ambiguous; the
// attached nodes give 2 and then 3.
TEST_F(HandleNodeFuncAniTest, PartsOnAWidgetTakeATagFreeAmongItsAttachedNodes) {
    auto panel = add(game(), Widget::create(), 1);
    add(panel, engine::Sprite::create(), 1);
    run(Calls()
            .call("aniCreatePart", {0.0, 0.0, "#1", "hero", 500.0, 1.0})
            .call("aniCreatePart", {0.0, 0.0, "#1", "hero", 500.0, 1.0}));
    EXPECT_EQ(partUrls(), (std::vector<std::string>{"#1/#2", "#1/#3"}));
    EXPECT_EQ(panel->getNodes().size(), 3u);
}

// Frames last 10 ms here. The part that runs once for 100 ms is still there after 50 ms and gone
// after 110 ms. The part with a 500 ms limit is there at 490 ms and gone at 510 ms although it
// loops. A limit of -1 means removal on completion, which a looping part never reaches, so the
// third one stays.
TEST_F(HandleNodeFuncAniTest, TheSweepRemovesTimedPartsWhenDueAndOthersWhenComplete) {
    plain(game(), 1);
    run(Calls()
            .call("aniCreatePart", {0.0, 0.0, "#1", "hero", 500.0, 1.0})    // #1/#1, looping
            .call("aniCreatePart", {0.0, 0.0, "#1", "hero", -1.0, 0.0})     // #1/#2, 0.1 s once
            .call("aniCreatePart", {0.0, 0.0, "#1", "hero", -1.0, 1.0}));  // #1/#3, looping
    NodePtr holder = game()->getChildByTag(1);
    env.frames(5, 10);
    EXPECT_TRUE(holder->getChildByTag(2)) << "run has not finished";
    env.frames(6, 10);
    EXPECT_FALSE(holder->getChildByTag(2)) << "removed once complete";
    env.frames(38, 10);  // 490 ms
    EXPECT_TRUE(holder->getChildByTag(1));
    env.frames(2, 10);
    EXPECT_FALSE(holder->getChildByTag(1));
    env.frames(100, 10);
    EXPECT_TRUE(holder->getChildByTag(3)) << "a looping part with dt -1 stays";
    EXPECT_EQ(partUrls(), std::vector<std::string>{"#1/#3"});
}

TEST_F(HandleNodeFuncAniTest, AutoUnloadUnloadsEachRecordedFileOnce) {
    auto& store = engine::ArmatureDataManager::getInstance();
    env.temp.writeFile("ani/a.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "a"}]})");
    env.temp.writeFile("ani/b.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "b"}]})");
    EXPECT_TRUE(run(Calls()
                        .call("aniAutoUnloadBegin", {})
                        .call("aniLoad", {"ani/b.json"})
                        .call("aniLoad", {"ani/a.json"})
                        .call("aniLoad", {"ani/b.json"})
                        .call("aniUnload", {"ani/b.json"}))
                    .empty());
    // The record is a map by file name: b.json was loaded twice and has one entry, and the entries
    // come out sorted, not in the order of loading.
    EXPECT_EQ(game()->getAutoUnloadFiles(), (std::map<std::string, unsigned>{{"ani/a.json", 0}, {"ani/b.json", 0}}));
    EXPECT_FALSE(store.isFileLoaded("ani/b.json")) << "aniUnload leaves the record alone";
    // b.json is loaded again so that the end of the stretch has something to unload. a.json is
    // unloaded by aniAutoUnloadEnd and then loaded afresh, which must not be undone later, because
    // recording has stopped.
    run(Calls().call("aniLoad", {"ani/b.json"}).call("aniAutoUnloadEnd", {}).call("aniLoad", {"ani/a.json"}));
    EXPECT_FALSE(store.isFileLoaded("ani/b.json"));
    EXPECT_TRUE(store.isFileLoaded("ani/a.json")) << "loaded after the stretch";
    EXPECT_TRUE(store.isFileLoaded("ani/hero.json")) << "loaded before it";
    EXPECT_TRUE(game()->getAutoUnloadFiles().empty());
}

TEST_F(HandleNodeFuncAniTest, ThreeFileLoadsMakeTheirFramesKnownToSprites) {
    env.temp.writeFile("ani/hero.plist", R"(<plist><dict><key>frames</key><dict><key>hero_body</key><dict>
        <key>frame</key><string>{{0,0},{30,40}}</string><key>offset</key><string>{0,0}</string>
        <key>sourceSize</key><string>{32,48}</string></dict></dict></dict></plist>)");
    env.temp.writeFile("ani/girl.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "girl"}]})");
    plain(game(), 1);
    EXPECT_TRUE(run(Calls()
                        .call("aniLoad", {"ani/girl.json", "ani/hero.png", "ani/hero.plist"})
                        .call("nodeCreateSprite", {"#1", 2.0, "hero_body"}))
                    .empty());
    // The size is the sourceSize of the plist, 32 x 48, not the 30 x 40 of the frame's rectangle.
    // No image file is written here, so the size can only come from the plist.
    EXPECT_EQ(game()->getChildByTag(1)->getChildByTag(2)->getContentSize(), engine::Size(32, 48));
}

// A file that fails to load gives a plain log line and no order report, and the result of aniLoad
// is still 1. aniCreate with the unknown name still makes a node, and that node counts as complete
// at once, so a script waiting for the end of its animation does not hang.
TEST_F(HandleNodeFuncAniTest, AFileThatDoesNotLoadIsALogLineAndItsArmaturesHaveCompleted) {
    env.temp.writeFile("ani/bad.json", R"({"type": "animation", "version": 1, "armatures": [{"name": 3}]})");
    plain(game(), 1);
    std::vector<std::string> log = run(Calls()
                                           .call("aniLoad", {"ani/bad.json"}, "loaded")
                                           .call("aniLoad", {"ani/none.json"})
                                           .call("aniCreate", {5.0, "#1", "bad"})
                                           .call("aniIsPlayComplete", {"#1/#5"}, "done")
                                           .trace("loaded")
                                           .trace("done"));
    EXPECT_EQ(log, (std::vector<std::string>{"animation file ani/bad.json: armatures/0: name must be a text",
                                             "animation file not found: ani/none.json", "1", "1"}));
    EXPECT_FALSE(engine::ArmatureDataManager::getInstance().isFileLoaded("ani/bad.json"));
}

}  // namespace
