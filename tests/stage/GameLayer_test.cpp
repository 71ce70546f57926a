/*
 * Exercises the root layer of a stage: how it is built, how it drives the game frame, and how it
 * routes keys, touches and widget events. The tests create a stage by running script orders
 * through env.call and read the layer back with GameLayer::find(). Scripts report by tracing text
 * into env.log, and a queued request runs only when env.frames steps the engine, so a script has
 * to be written before the frame that serves its request. The second fixture covers timed removal
 * of nodes, where the frame count and frame length given to env.frames act as the clock.
 */
#include "stage/GameLayer.h"

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/assets/ArmatureDataManager.h"
#include "engine/base/Director.h"
#include "engine/base/KeypadDispatcher.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/scene/Armature.h"
#include "engine/scene/Scene.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Widget.h"
#include "runtime/QNBuf.h"
#include "stage/GameTouchLayer.h"
#include "stage/GuideLayer.h"
#include "stage/LockScreenLayer.h"
#include "support/ProbeLayer.h"
#include "support/StageEnv.h"

using qntest::ProbeLayer;

namespace {

// The word is put between the quotes unescaped, so it must not contain a quote itself. A run of
// the resulting script adds one entry to env.log, so counting entries counts runs.
std::string tracer(const std::string& word) { return "v r\nv w s \"" + word + "\"\no trace r w\n"; }

class GameLayerTest : public testing::Test {
protected:
    void stage() { env.call("v r\no createStage r\n"); }
    engine::Director& director() { return engine::Director::getInstance(); }

    // Google Test builds a new fixture object for every test, so the log starts afresh each time,
    // while the Director behind director() is a singleton.
    qntest::StageEnv env;
};

}  // namespace

TEST(GameLayerFreeTag, SmallestTagNoChildCarries) {
    struct Row {
        std::vector<int> tags;
        unsigned free;
    };
    // The order of the tags must not matter, and tags below 1 take no slot: {0, -1, 7} still gives
    // 1. With {2, 2, 3} an answer derived from the child count would be 4, but 1 is free.
    const Row rows[] = {
        {{}, 1},
        {{1, 2, 4}, 3},
        {{4, 2, 1}, 3},
        {{1, 2, 3}, 4},
        {{0, -1, 7}, 1},
        {{2, 2, 3}, 1},
    };
    for (const Row& row : rows) {
        engine::NodePtr parent = engine::Node::create();
        for (int t : row.tags) {
            engine::NodePtr child = engine::Node::create();
            child->setTag(t);
            parent->addChild(child);
        }
        EXPECT_EQ(GameLayer::getFreeTag(*parent), row.free) << ::testing::PrintToString(row.tags);
    }
}

TEST_F(GameLayerTest, CreateStageBuildsTheFixedShapeAndRunsIt) {
    EXPECT_EQ(GameLayer::find(), nullptr);
    stage();
    std::shared_ptr<engine::Scene> scene = MyGame::getSingleton().getStageScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(director().getRunningScene(), scene);
    std::shared_ptr<GameLayer> game = GameLayer::find();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->getParent(), scene.get());
    // The numbers 99, 999 and 998 are fixed parts of the stage's shape; the two child layers are
    // looked up by them below.
    EXPECT_EQ(game->getTag(), 99);
    auto lock = engine::nodeAs<LockScreenLayer>(game->getChildByTag(999));
    auto guide = engine::nodeAs<GuideLayer>(game->getChildByTag(998));
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(GuideLayer::find(), guide);
    EXPECT_TRUE(lock->isTouchEnabled());
    EXPECT_TRUE(guide->isTouchEnabled());
    EXPECT_TRUE(game->isKeypadEnabled());
    // Asked first the lock layer, then the guide layer.
    auto handlers = director().getTouchDispatcher().handlersInOrder();
    // A lower priority number is asked first, so -129 puts the lock layer ahead of the guide layer
    // at -64, and both ahead of a layer at 0.
    ASSERT_EQ(handlers.size(), 2u);
    EXPECT_EQ(handlers[0], lock);
    EXPECT_EQ(handlers[0]->getTouchPriority(), -129);
    EXPECT_EQ(handlers[1], guide);
    EXPECT_EQ(handlers[1]->getTouchPriority(), -64);
}

TEST_F(GameLayerTest, SecondStageIsPushedAndTakesOverTheFrames) {
    stage();
    std::shared_ptr<GameLayer> first = GameLayer::find();
    stage();
    std::shared_ptr<GameLayer> second = GameLayer::find();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The first scene stays on the director's stack below the new one but stops running, so both
    // conditions are checked.
    EXPECT_EQ(director().getSceneCount(), 2u);
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());

    // Only the running stage drives the game frame: one update per frame.
    env.write("tick.qns", tracer("tick"));
    // Queued twice because one update serves one request. If the paused first stage updated the
    // game as well, both entries would appear after a single frame.
    MyGame::getSingleton().requestScript("tick.qns", nullptr, false);
    MyGame::getSingleton().requestScript("tick.qns", nullptr, false);
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"tick"}));
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"tick", "tick"}));
}

TEST_F(GameLayerTest, FramesDriveTheGameOnlyWhileTheAnimationRuns) {
    env.write("tick.qns", tracer("tick"));
    // Updates are stopped before the request is queued, so three frames leave it waiting. It is
    // not lost: once activeGame gets 1, the same request runs on the next frame.
    env.call("v r\nv zero n 0\no createStage r\no activeGame r zero\n");
    MyGame::getSingleton().requestScript("tick.qns", nullptr, false);
    env.frames(3);
    EXPECT_TRUE(env.log.empty());
    env.call("v r\nv one n 1\no activeGame r one\n");
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"tick"}));
}

TEST_F(GameLayerTest, KeysRequestTheirScriptsOnALaterFrame) {
    env.write("back.qns", tracer("back"));
    env.write("menu.qns", tracer("menu"));
    env.call(R"(
        v r
        v back s "back"
        v menu s "menu"
        v bu s "back.qns"
        v mu s "menu.qns"
        o createStage r
        o setKeyCallback r back bu
        o setKeyCallback r menu mu
    )");
    auto& keys = director().getKeypadDispatcher();
    // Dispatching a key only queues the script request, so the log stays empty until a frame
    // serves it.
    keys.dispatch(engine::Key::Back);
    EXPECT_TRUE(env.log.empty());
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"back"}));
    keys.dispatch(engine::Key::Menu);
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"back", "menu"}));
}

TEST_F(GameLayerTest, KeyCallbackMatchesExactlyAndAnEmptyUrlSwitchesItOff) {
    env.write("back.qns", tracer("back"));
    env.call(R"(
        v r
        v back s "back"
        v upper s "BACK"
        v bu s "back.qns"
        v none s ""
        o createStage r
        o setKeyCallback r back bu
        o setKeyCallback r upper none
    )");
    // "BACK" matches no key name, so its empty URL must leave the binding of "back" alone.
    EXPECT_EQ(MyGame::getSingleton().getBackKeyScript(), "back.qns");
    EXPECT_EQ(MyGame::getSingleton().getMenuKeyScript(), "");
    env.call("v r\nv back s \"back\"\nv none s \"\"\no setKeyCallback r back none\n");
    director().getKeypadDispatcher().dispatch(engine::Key::Back);
    // The queue size is checked as well as the log, because a request still waiting would not show
    // up in the log.
    env.frames(2);
    EXPECT_TRUE(env.log.empty());
    EXPECT_EQ(MyGame::getSingleton().requestQueueSize(), 0u);
}

TEST_F(GameLayerTest, LockLayerSwallowsTouchesOnlyWhileTheScreenIsLocked) {
    stage();
    auto probe = ProbeLayer::create(0);
    GameLayer::find()->addChild(probe);
    auto& touches = director().getTouchDispatcher();
    // Baseline: the lock layer is asked first, but with the screen unlocked it lets the touch pass
    // on to the probe.
    touches.touchBegan(1, {10, 10});
    touches.touchEnded(1, {10, 10});
    EXPECT_EQ(probe->began, 1);

    // Once locked, the lock layer claims the touch before the probe is asked, so the count stays
    // at 1. Unlocking with 0 lets the third touch through and the count reaches 2.
    env.call("v r\nv one n 1\no lockScreen r one\n");
    EXPECT_TRUE(MyGame::getSingleton().isScreenLocked());
    touches.touchBegan(2, {10, 10});
    touches.touchEnded(2, {10, 10});
    EXPECT_EQ(probe->began, 1);

    env.call("v r\nv zero n 0\no lockScreen r zero\n");
    touches.touchBegan(3, {10, 10});
    touches.touchEnded(3, {10, 10});
    EXPECT_EQ(probe->began, 2);
}

TEST_F(GameLayerTest, GuideLayerTakesEveryTouchWhileAGuideWaits) {
    stage();
    auto probe = ProbeLayer::create(0);
    GameLayer::find()->addChild(probe);
    auto& touches = director().getTouchDispatcher();
    MyGame::getSingleton().setGuideActive(true);
    touches.touchBegan(1, {10, 10});
    EXPECT_EQ(probe->began, 0);
    MyGame::getSingleton().setGuideActive(false);
    // The first touch is never ended, so this one uses another finger id and counts as a touch of
    // its own.
    touches.touchBegan(2, {10, 10});
    EXPECT_EQ(probe->began, 1);
}

TEST_F(GameLayerTest, TouchLayerClaimsTouchesOnlyOnceUnlocked) {
    env.call("v r\nv root s \"\"\nv tag n 3\no createStage r\no createTouchLayer r root tag\n");
    auto touchLayer = engine::nodeAs<GameTouchLayer>(GameLayer::find()->getChildByTag(3));
    ASSERT_NE(touchLayer, nullptr);
    EXPECT_EQ(touchLayer->getTouchPriority(), 0);
    // Asked after the touch layer.
    auto probe = ProbeLayer::create(0);
    // Priority 1 comes after the touch layer's 0, so the probe counts the touches which that layer
    // declines.
    probe->setTouchPriority(1);
    GameLayer::find()->addChild(probe);
    auto& touches = director().getTouchDispatcher();
    touches.touchBegan(1, {10, 10});
    touches.touchEnded(1, {10, 10});
    EXPECT_EQ(probe->began, 1);
    // A new touch layer starts out locked, which is why the first touch reached the probe. After
    // this order it claims a touch even though no script has registered a node, so the probe stays
    // at 1 and no node or process is held.
    env.call("v r\nv zero n 0\no lockTouchLayer r zero\n");
    touches.touchBegan(2, {10, 10});
    touches.touchEnded(2, {10, 10});
    EXPECT_EQ(probe->began, 1);
    EXPECT_EQ(touchLayer->getTouchNode(), nullptr);
    EXPECT_EQ(touchLayer->getTouchProcess(), nullptr);
}

TEST_F(GameLayerTest, BoundWidgetEventBecomesARequestWithTheEventRecord) {
    stage();
    std::shared_ptr<GameLayer> game = GameLayer::find();
    engine::WidgetPtr widget = engine::Widget::create();
    widget->setTag(7);
    widget->setName("ok");
    // Binding also installs the widget's touch listener. The test then calls onTouchCtrl directly
    // instead of sending a touch through the dispatcher.
    game->addTouchCtrlEvent("##1/:7", widget, "ev.qns", "");
    EXPECT_TRUE(widget->hasTouchEventListener());
    // The script traces the record's size, kind, tag and its three texts,
    // each stored with its zero byte.
    env.write("ev.qns", R"(
        v r
        v b
        v n
        v t
        o in b
        o bufSize n b
        o trace r n
        o bufReadUint32 n b
        o trace r n
        o bufReadUint32 n b
        o trace r n
        o bufReadUint32String t b
        o trace r t
        o bufReadUint32String t b
        o trace r t
        o bufReadUint32String t b
        o trace r t
    )");
    game->onTouchCtrl(*widget, engine::TouchEventType::Ended);
    engine::WidgetPtr unbound = engine::Widget::create();
    // A widget without a binding is ignored, so two events leave one request in the queue.
    game->onTouchCtrl(*unbound, engine::TouchEventType::Began);
    EXPECT_EQ(MyGame::getSingleton().requestQueueSize(), 1u);
    env.frames(1);
    // The size is traced before the first read and covers the whole record: 4 bytes for the kind,
    // 4 for the tag, then three texts, each a 4-byte length, the characters and a zero byte. That
    // makes 8 + (4 + 7) + (4 + 3) + (4 + 1) = 31. The Ended event is reported as kind 2.
    EXPECT_EQ(env.log, (std::vector<std::string>{"31", "2", "7", "##1/:7", "ok", ""}));
}

TEST_F(GameLayerTest, BindingsOfGoneWidgetsAreDroppedAndABindingIsReplaced) {
    stage();
    std::shared_ptr<GameLayer> game = GameLayer::find();
    engine::WidgetPtr kept = engine::Widget::create();
    game->addTouchCtrlEvent("a", kept, "a.qns", "");
    // A second binding for the same widget replaces the first one entirely, so the count stays at
    // 1 and the touch at the end runs b.qns, not a.qns.
    game->addTouchCtrlEvent("b", kept, "b.qns", "msg");
    EXPECT_EQ(game->touchCtrlEventCount(), 1u);
    {
        // The binding must not keep its widget alive: this one is destroyed at the closing brace.
        engine::WidgetPtr gone = engine::Widget::create();
        game->addTouchCtrlEvent("c", gone, "c.qns", "");
        EXPECT_EQ(game->touchCtrlEventCount(), 2u);
    }
    engine::WidgetPtr fresh = engine::Widget::create();
    // This widget has not been bound yet, so its event must queue nothing, even if the binding of
    // the destroyed widget is still on record.
    game->onTouchCtrl(*fresh, engine::TouchEventType::Began);
    EXPECT_EQ(MyGame::getSingleton().requestQueueSize(), 0u);
    game->addTouchCtrlEvent("d", fresh, "d.qns", "");
    // These are the bindings of kept and fresh. Had the one for the destroyed widget survived, the
    // count would be 3.
    EXPECT_EQ(game->touchCtrlEventCount(), 2u);
    env.write("b.qns", tracer("b"));
    game->onTouchCtrl(*kept, engine::TouchEventType::Began);
    env.frames(1);
    EXPECT_EQ(env.log, (std::vector<std::string>{"b"}));
}

TEST_F(GameLayerTest, EditBoxNotificationsOnlyLog) {
    stage();
    std::shared_ptr<GameLayer> game = GameLayer::find();
    auto box = engine::EditBox::create(engine::Size(100, 30), "");
    char address[32];
    // The text that %p produces depends on the platform, so the expected lines are built at run
    // time from the same address.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(box.get()));
    const std::string p = address;
    game->editBoxEditingDidBegin(*box);
    game->editBoxEditingDidEnd(*box);
    game->editBoxTextChanged(*box, "abc");
    game->editBoxReturn(*box);
    EXPECT_EQ(env.log, (std::vector<std::string>{"editBox " + p + " DidBegin !", "editBox " + p + " DidEnd !",
                                                 "editBox " + p + " TextChanged, text: abc ",
                                                 "editBox " + p + " was returned !"}));
}

namespace {

// Sets up a stage with one loaded armature for the tests of timed removal. Its movement has 30
// frames at 60 fps, so one pass lasts 500 ms, the figure the timings below are built around.
class GameLayerSweepTest : public GameLayerTest {
protected:
    void SetUp() override {
        stage();
        game = GameLayer::find();
        env.temp.writeFile("ani/hero.json",
                           R"({"type": "animation", "version": 1,
                               "armatures": [{"name": "hero", "movements": [{"name": "run", "frames": 30, "fps": 60}]}]})");
        // Loaded before a test can call aniAutoUnloadBegin, so this file stays outside the
        // auto-unload record. hero() also relies on it, as it creates its armature from this data.
        game->aniLoad("ani/hero.json");
    }
    // The returned pointer shares ownership, so a test can still ask the node for its parent after
    // the layer has removed it.
    engine::NodePtr tagged(engine::Node& parent, int tag) {
        engine::NodePtr node = engine::Node::create();
        node->setTag(tag);
        parent.addChild(node);
        return node;
    }
    // The armature comes back already playing movement 0 but without a parent; the caller has to
    // attach it. With loop set it never completes.
    std::shared_ptr<engine::Armature> hero(int tag, bool loop) {
        auto armature = engine::Armature::create("hero");
        armature->setTag(tag);
        armature->playWithIndex(0, loop);
        return armature;
    }

    std::shared_ptr<GameLayer> game;
};

}  // namespace

TEST_F(GameLayerSweepTest, ParticleNodeGoesOnTheFirstFrameItIsDue) {
    engine::NodePtr holder = tagged(*game, 1);
    engine::NodePtr spark = tagged(*holder, 5);
    game->addParticleNode("#1/#5", 500);
    // 49 frames of 10 ms end at 490 ms, just short of the 500 ms asked for, and two more reach 510
    // ms. The entry has to disappear together with the node.
    env.frames(49, 10);
    EXPECT_EQ(spark->getParent(), holder.get());
    EXPECT_EQ(game->particleRemovalCount(), 1u);
    env.frames(2, 10);
    EXPECT_EQ(spark->getParent(), nullptr);
    EXPECT_EQ(holder->getChildrenCount(), 0u);
    EXPECT_EQ(game->particleRemovalCount(), 0u);
}

TEST_F(GameLayerSweepTest, DueParticleEntryWhoseNodeIsGoneIsDroppedSilently) {
    engine::NodePtr spark = tagged(*game, 5);
    game->addParticleNode("#5", 100);
    game->removeChild(spark.get());
    // Ten default frames are about 167 ms, past the 100 ms limit. A URL that leads nowhere is an
    // ordinary case here, so nothing may be logged.
    env.frames(10);
    EXPECT_EQ(game->particleRemovalCount(), 0u);
    EXPECT_TRUE(env.log.empty());
}

TEST_F(GameLayerSweepTest, ParticleEntryRemovesWhateverNodeHoldsTheUrlWhenDue) {
    engine::NodePtr first = tagged(*game, 5);
    game->addParticleNode("#5", 100);
    game->removeChild(first.get());
    // The entry stores the URL rather than the node and resolves it when due, so a node that takes
    // over tag 5 in the meantime is removed in place of the first. Scripts that reuse tags are
    // affected by this.
    engine::NodePtr second = tagged(*game, 5);
    env.frames(10);
    EXPECT_EQ(second->getParent(), nullptr);
}

TEST_F(GameLayerSweepTest, ParticleOnAWidgetIsTakenFromItsAttachedNodes) {
    engine::WidgetPtr widget = engine::Widget::create();
    widget->setTag(3);
    game->addChild(widget);
    engine::NodePtr spark = engine::Node::create();
    spark->setTag(4);
    // Attached nodes are kept in a list of their own, read with getNodes(), so the removal has to
    // look there too when a step of the URL is a widget. A delay of 0 makes the entry due on the
    // next frame.
    widget->addNode(spark);
    game->addParticleNode("#3/#4", 0);
    env.frames(1);
    EXPECT_EQ(widget->getNodes().size(), 0u);
    EXPECT_EQ(spark->getParent(), nullptr);
}

TEST_F(GameLayerSweepTest, PartUntilCompleteStaysUntilItsAnimationHasPlayed) {
    auto looping = hero(7, true);
    game->addChild(looping);
    auto once = hero(8, false);
    game->addChild(once);
    // A looping armature never completes, so its entry waits for good and is the one left at the
    // end. The other goes between frame 20 and frame 35, which is about 583 ms.
    game->addAniPartRemoval("#7", QNAniPartInfo::kUntilComplete);
    game->addAniPartRemoval("#8", QNAniPartInfo::kUntilComplete);
    env.frames(20);  // 333 ms of a 500 ms movement
    EXPECT_EQ(once->getParent(), game.get());
    env.frames(15);
    EXPECT_EQ(once->getParent(), nullptr);
    EXPECT_EQ(looping->getParent(), game.get());
    EXPECT_EQ(game->aniPartRemovalCount(), 1u);
}

TEST_F(GameLayerSweepTest, TimedPartWaitsForAnArmatureAtItsUrl) {
    game->addAniPartRemoval("#9", 500);
    engine::NodePtr plain = tagged(*game, 9);
    env.frames(40);
    // Due, but the URL names no armature: tried again every frame.
    EXPECT_EQ(plain->getParent(), game.get());
    EXPECT_EQ(game->aniPartRemovalCount(), 1u);
    game->removeChild(plain.get());
    engine::WidgetPtr widget = engine::Widget::create();
    widget->setTag(9);
    game->addChild(widget);
    auto part = hero(1, true);
    // The entry is added before the part is attached, which works because the URL is looked up
    // later. The part loops, so its removal can only come from the 500 ms limit, not from a
    // finished animation.
    game->addAniPartRemoval("#9/#1", 500);
    widget->addNode(part);
    env.frames(49, 10);
    EXPECT_EQ(part->getParent(), widget.get());
    env.frames(2, 10);
    EXPECT_EQ(part->getParent(), nullptr);
    EXPECT_TRUE(widget->getNodes().empty());
    EXPECT_EQ(game->aniPartRemovalCount(), 1u);  // the #9 entry still waits
}

TEST_F(GameLayerSweepTest, AutoUnloadUnloadsOnlyWhatWasRecorded) {
    auto& store = engine::ArmatureDataManager::getInstance();
    env.temp.writeFile("ani/a.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "a"}]})");
    env.temp.writeFile("ani/b.json", R"({"type": "animation", "version": 1, "armatures": [{"name": "b"}]})");
    game->aniAutoUnloadBegin();
    game->aniLoad("ani/a.json");
    game->aniLoad("ani/a.json");
    // Loading a.json twice records it once, and this overload adds one entry for b.json and none
    // for the image or the plist, hence the count of 2.
    game->aniLoad("i.png", "i.plist", "ani/b.json");
    EXPECT_EQ(game->getAutoUnloadFiles().size(), 2u);
    game->aniAutoUnloadEnd();
    EXPECT_FALSE(game->isAutoUnloadActive());
    EXPECT_FALSE(store.isFileLoaded("ani/a.json"));
    EXPECT_FALSE(store.isFileLoaded("ani/b.json"));
    EXPECT_TRUE(store.isFileLoaded("ani/hero.json"));
}
