/*
 * Drives touches and keys through the director's dispatchers and compares what the handlers heard
 * with an expected journal. Layers register by being touch-enabled and on the stage, or by hand; a
 * touch begins by asking them in priority order, and those that claim it get its later events. A
 * UI layer is one such handler, which passes the touch on to a widget. The tests share one journal
 * and the one director, both cleared before each test.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/base/KeypadDispatcher.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/UILayer.h"

using namespace engine;

namespace {

// Shared by the layers and widget listeners of a test, so that the order between different
// handlers shows as well.
std::vector<std::string> journal;

// A layer that writes what it hears into the journal under its name.
class RecordingLayer : public Layer {
public:
    // Priority and swallowing are set before touch is enabled, so the layer never becomes a touch
    // handler with default values. Registration itself waits for the stage: a layer that is
    // enabled but never added is not asked.
    static std::shared_ptr<RecordingLayer> create(std::string name, int priority, bool claims, bool swallows) {
        std::shared_ptr<RecordingLayer> layer(new RecordingLayer());
        layer->name = std::move(name);
        layer->claims = claims;
        layer->setTouchPriority(priority);
        layer->setSwallowsTouches(swallows);
        layer->setTouchEnabled(true);
        return layer;
    }
    // The return value is the claim. A layer that returns false here hears nothing more of this
    // touch, and its swallow setting has no effect on it.
    bool onTouchBegan(const Touch&) override {
        journal.push_back(name + " began");
        return claims;
    }
    void onTouchMoved(const Touch&) override { journal.push_back(name + " moved"); }
    void onTouchEnded(const Touch&) override { journal.push_back(name + " ended"); }
    void onTouchCancelled(const Touch&) override { journal.push_back(name + " cancelled"); }
    void onKeyBack() override { journal.push_back(name + " back"); }
    void onKeyMenu() override { journal.push_back(name + " menu"); }

    std::string name;
    bool claims = false;
};

// Each test gets a fresh director with a 960 x 640 view and a running, empty scene, so layers
// added to the scene are on the stage at once.
class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal.clear();
        Director& d = Director::getInstance();
        d.reset();
        auto view = GLView::create();
        view->setFrameSize(960, 640);
        d.setOpenGLView(view);
        scene = Scene::create();
        d.runWithScene(scene);
    }
    void TearDown() override { Director::getInstance().reset(); }
    TouchDispatcher& touches() { return Director::getInstance().getTouchDispatcher(); }
    // Began and ended carry the same touch id, which is how the dispatcher finds the handlers that
    // claimed the touch.
    void tap(float x, float y) {
        touches().touchBegan(0, Vec2(x, y));
        touches().touchEnded(0, Vec2(x, y));
    }

    std::shared_ptr<Scene> scene;
};

TEST_F(TouchTest, HandlersAreAskedByPriorityAndASwallowerHidesTheTouch) {
    auto touch = RecordingLayer::create("touch", 0, true, false);
    auto guide = RecordingLayer::create("guide", -64, false, true);
    auto lock = RecordingLayer::create("lock", -129, true, true);
    scene->addChild(touch);
    scene->addChild(guide);
    scene->addChild(lock);
    // Lower numbers are asked first: -129, -64, 0. The layers were added in the opposite order, so
    // the result comes from the priorities.
    auto order = touches().handlersInOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], lock);
    EXPECT_EQ(order[1], guide);
    EXPECT_EQ(order[2], touch);

    tap(10, 10);
    EXPECT_EQ(journal, (std::vector<std::string>{"lock began", "lock ended"}));

    journal.clear();
    // Claims is read at each began, so the change takes effect without registering again. Now
    // neither lock nor guide claims, and although both are set to swallow, the touch reaches the
    // last layer.
    lock->claims = false;
    touches().touchBegan(0, Vec2(10, 10));
    touches().touchMoved(0, Vec2(12, 10));
    touches().touchEnded(0, Vec2(12, 10));
    EXPECT_EQ(journal, (std::vector<std::string>{"lock began", "guide began", "touch began", "touch moved",
                                                 "touch ended"}))
        << "only the layer that claimed hears the rest";
}

TEST_F(TouchTest, AClaimThatDoesNotSwallowLetsLaterHandlersClaimToo) {
    auto first = RecordingLayer::create("first", -10, true, false);
    auto second = RecordingLayer::create("second", 0, true, true);
    scene->addChild(first);
    scene->addChild(second);
    // Both layers claim touch 3 because the first does not swallow. The cancel then goes to both
    // claimants, in the order in which they were asked.
    touches().touchBegan(3, Vec2(1, 1));
    touches().touchCancelled(3, Vec2(1, 1));
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first began", "second began", "first cancelled", "second cancelled"}));
}

TEST_F(TouchTest, HiddenOrDetachedLayersAreNotAskedAndEqualPrioritiesGoTopFirst) {
    auto below = RecordingLayer::create("below", 0, false, true);
    auto above = RecordingLayer::create("above", 0, false, true);
    auto hidden = RecordingLayer::create("hidden", 0, true, true);
    auto holder = Node::create();
    holder->addChild(hidden);
    holder->setVisible(false);
    // With equal priorities the z order decides: 5 is asked before 1. The hidden layer sits in an
    // invisible holder at z 9 and would come first if a parent's visibility were ignored.
    scene->addChild(above, 5);
    scene->addChild(below, 1);
    scene->addChild(holder, 9);
    // Its priority would put it ahead of the others, but it never joins the scene.
    auto offStage = RecordingLayer::create("off stage", -500, true, true);
    tap(1, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"above began", "below began"}));

    journal.clear();
    // Two ways out are covered: leaving the stage takes the handler away, and turning touch off
    // silences a layer that stays in the scene.
    scene->removeChild(above.get());
    EXPECT_FALSE(touches().hasHandler(*above));
    below->setTouchEnabled(false);
    tap(1, 1);
    EXPECT_TRUE(journal.empty());
}

TEST_F(TouchTest, ALayerDestroyedDuringATouchIsSkipped) {
    auto keeper = RecordingLayer::create("keeper", 0, true, false);
    scene->addChild(keeper);
    {
        // Registered by hand and then released without ever leaving: the
        // dispatcher is left holding a handler whose layer is gone.
        auto doomed = RecordingLayer::create("doomed", -1, true, false);
        touches().addTargetedHandler(doomed, -1, false);
        // Both layers claim the touch, so the dispatcher has doomed among the claimants when the
        // brace below releases the last reference. The later events must pass over it and still
        // reach keeper.
        touches().touchBegan(1, Vec2(5, 5));
    }
    touches().touchMoved(1, Vec2(6, 6));
    touches().touchEnded(1, Vec2(6, 6));
    EXPECT_EQ(journal, (std::vector<std::string>{"doomed began", "keeper began", "keeper moved", "keeper ended"}));
}

TEST_F(TouchTest, AUILayerHandsTouchesToTheTopmostTouchableWidget) {
    auto ui = UILayer::create();
    auto lower = RecordingLayer::create("touch layer", 0, true, true);
    scene->addChild(lower);
    scene->addChild(ui);
    // Two overlapping 100 x 40 buttons without images: sized by hand.
    auto back = Button::create();
    back->setContentSize(Size(100, 40));
    back->setPosition(200, 200);
    auto front = Button::create();
    front->setContentSize(Size(100, 40));
    front->setPosition(220, 200);
    ui->addWidget(back);
    ui->addWidget(front);
    // The listener turns the event type into a word by using it as an index, so the names must
    // stay in the enum's order. The captured pointer is to a string literal, which outlives the
    // listener.
    auto record = [](const char* who) {
        return [who](Widget&, TouchEventType type) {
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            journal.push_back(std::string(who) + " " + names[static_cast<int>(type)]);
        };
    };
    back->addTouchEventListener(record("back"));
    front->addTouchEventListener(record("front"));

    // Positions are the buttons' middles, so back covers x 150 to 250 and front 170 to 270. At 210
    // both are hit, and front wins because it was added later; the touch layer hears nothing.
    tap(210, 200);
    EXPECT_EQ(journal, (std::vector<std::string>{"front began", "front ended"}));

    journal.clear();
    // At 160 only back is hit. It keeps the touch after the finger leaves it, and the release at
    // (500, 500), outside its area, is reported as cancelled instead of ended.
    touches().touchBegan(0, Vec2(160, 200));
    touches().touchMoved(0, Vec2(500, 500));
    touches().touchEnded(0, Vec2(500, 500));
    EXPECT_EQ(journal, (std::vector<std::string>{"back began", "back moved", "back cancelled"}))
        << "released away from the button";
    EXPECT_EQ(back->getTouchStartPos(), Vec2(160, 200));
    EXPECT_EQ(back->getTouchEndPos(), Vec2(500, 500));

    journal.clear();
    // Either switch takes a widget out of the search: front is disabled as a whole, back just for
    // touches.
    front->setEnabled(false);
    back->setTouchEnabled(false);
    tap(210, 200);
    EXPECT_EQ(journal, (std::vector<std::string>{"touch layer began", "touch layer ended"}))
        << "no widget takes it, so the UI layer lets it pass";
}

TEST_F(TouchTest, AWidgetRemovedByItsOwnListenerIsNotTouchedAgain) {
    auto ui = UILayer::create();
    scene->addChild(ui);
    auto button = Button::create();
    button->setContentSize(Size(50, 50));
    button->setPosition(100, 100);
    ui->addWidget(button);
    int events = 0;
    button->addTouchEventListener([&](Widget& w, TouchEventType) {
        ++events;
        w.removeFromParent();
    });
    Widget* raw = button.get();
    // Drops the test's own reference, so the UI layer's is the one left. The listener removes the
    // button during began, while its event is still being delivered; moved and ended must then
    // find no one to call.
    button.reset();
    touches().touchBegan(0, Vec2(100, 100));
    touches().touchMoved(0, Vec2(101, 100));
    touches().touchEnded(0, Vec2(101, 100));
    EXPECT_EQ(events, 1);
    (void)raw;
}

TEST_F(TouchTest, KeysReachKeypadLayersThatAreStillAlive) {
    auto a = RecordingLayer::create("a", 0, false, false);
    a->setKeypadEnabled(true);
    scene->addChild(a);
    {
        auto b = RecordingLayer::create("b", 0, false, false);
        // Registered by hand and never put in the scene, so the block's end destroys it. The first
        // key reaches a and b in order of registration, the second only a.
        Director::getInstance().getKeypadDispatcher().addHandler(b);
        Director::getInstance().getKeypadDispatcher().dispatch(Key::Back);
    }
    Director::getInstance().getKeypadDispatcher().dispatch(Key::Menu);
    // On the stage but never enabled for keys, so the last Back reaches a alone.
    auto quiet = RecordingLayer::create("quiet", 0, false, false);
    scene->addChild(quiet);
    Director::getInstance().getKeypadDispatcher().dispatch(Key::Back);
    EXPECT_EQ(journal, (std::vector<std::string>{"a back", "b back", "a menu", "a back"}));
}

}  // namespace
