/*
 * Sends touches through the engine's dispatcher and checks the byte messages that GameTouchLayer
 * puts into the queues of script processes. A test places nodes on the stage, starts a process
 * whose script registers them, sends touches and then drains that process's queue. The nodes have
 * to come first, because the script registers them by URL and the list keeps weak references. From
 * a begin to its end the layer holds one node and one process, and moves go to that pair.
 * Locations are relative to the layer's parent, except in the begin message of an armature, which
 * carries the world location.
 */
#include "stage/GameTouchLayer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/scene/Armature.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "stage/GameLayer.h"
#include "stage/HandleNodeFunc.h"
#include "support/BufBytes.h"
#include "support/ProbeLayer.h"
#include "support/StageEnv.h"

using engine::NodePtr;

using qntest::ProbeLayer;

namespace {

using Bytes = std::vector<uint8_t>;

// The message of a touch on a node that is no armature.
Bytes nodeMessage(double phase, int tag, double x, double y) {
    // The leading 2 marks a plain node, where an armature has 1. The phase is 0 for begin, 1 for
    // move and 2 for end or cancel. A plain node is identified by its tag.
    qn::container::QNBuf b;
    b.writeDouble(2);
    b.writeDouble(phase);
    b.writeDouble(tag);
    b.writeDouble(x);
    b.writeDouble(y);
    return qntest::bufBytes(b);
}

// The message of a touch on an armature.
Bytes armatureMessage(double phase, const std::string& name, double x, double y) {
    qn::container::QNBuf b;
    b.writeDouble(1);
    b.writeDouble(phase);
    // The length counts the closing zero byte, so "hero" is stored as 5 followed by five bytes.
    // The field order must match what the layer writes, since whole messages are compared byte for
    // byte.
    b.writeUint32(static_cast<uint32_t>(name.size() + 1));
    b.write(name.c_str(), static_cast<uint32_t>(name.size() + 1));
    b.writeDouble(x);
    b.writeDouble(y);
    return qntest::bufBytes(b);
}

// A stage with a touch layer (tag 3) under the plain node #2, which sits at
// (100, 50): messages carry locations relative to it.
class TouchLayerTest : public testing::Test {
protected:
    void SetUp() override { stage(true); }

    void stage(bool unlock) {
        // No order here creates #2 separately, yet it exists once the script has run; its position
        // is set afterwards. With it at (100, 50), a touch at (210, 220) is reported as (110,
        // 170).
        env.call(std::string("v r\nv holder s \"#2\"\nv tag n 3\nv zero n 0\no createStage r\n"
                             "o createTouchLayer r holder tag\n") +
                 (unlock ? "o lockTouchLayer r zero\n" : ""));
        game = GameLayer::find();
        game->getChildByTag(2)->setPosition(100, 50);
        layer = engine::nodeAs<GameTouchLayer>(game->getChildByTag(2)->getChildByTag(3));
        // ASSERT_NE returns from the function it stands in, so stage() has to return void. A fatal
        // failure during SetUp also keeps the test body from running.
        ASSERT_NE(layer, nullptr);
    }

    // A node of w x h with its lower left corner at (x, y) of the game layer.
    template <class T = engine::Node>
    std::shared_ptr<T> box(std::shared_ptr<T> node, int tag, float x, float y, float w = 40, float h = 40) {
        node->setTag(tag);
        // The anchor at the corner makes the position the lower left corner: a default box at
        // (200, 200) reaches to 240 on both axes.
        node->setAnchorPoint(engine::Vec2(0, 0));
        node->setPosition(x, y);
        node->setContentSize(engine::Size(w, h));
        game->addChild(node);
        return node;
    }
    NodePtr box(int tag, float x, float y, float w = 40, float h = 40) {
        return box(engine::Node::create(), tag, x, y, w, h);
    }

    // A process whose main script puts the nodes at `urls` into its touch
    // list with `order`, then spins without reading its queue.
    qn::QNProcess* holder(const std::vector<std::string>& urls, const std::string& order = "nodeSetTouchEvent") {
        // For the single URL "#5" the script declares u0 and has two orders: order 0 registers the
        // node, order 1 is the goto. Jump targets count orders and not declarations, so spin
        // equals the number of URLs.
        std::string listing = "v r\nv one n 1\n";
        for (std::size_t i = 0; i < urls.size(); ++i) listing += "v u" + std::to_string(i) + " s \"" + urls[i] + "\"\n";
        for (std::size_t i = 0; i < urls.size(); ++i) listing += "o " + order + " r u" + std::to_string(i) + " one\n";
        // The last order jumps to itself.
        listing += "v spin n " + std::to_string(urls.size()) + "\no goto r spin\n";
        // The counter gives each holder its own script file, so several processes can run side by
        // side with different nodes.
        const std::string url = "test/holder" + std::to_string(++holders) + ".qns";
        env.write(url, listing);
        qn::QNProcess* p = MyGame::getSingleton().createProcess(url, nullptr);
        // One frame lets the script register its nodes. After that it spins, which keeps the
        // process alive and leaves its messages in the queue for the test to read.
        env.frames(1);
        return p;
    }
    static HandleNodeFunc& library(qn::QNProcess* p) {
        // The cast to a reference throws std::bad_cast if the handler has another type, so a
        // mismatch fails the test at once.
        return dynamic_cast<HandleNodeFunc&>(*p->getScript().getHandler("HandleNodeFunc"));
    }

    // Every message queued for the process, in order; all must come from
    // the engine side.
    static std::vector<Bytes> messages(qn::QNProcess* p) {
        std::vector<Bytes> out;
        qn::container::QNBuf b;
        // Starts at a value other than 0, so a recv that left the sender unset would fail the
        // check below. Reading empties the queue, and a later call returns just the newer
        // messages.
        uint32_t sender = 99;
        while (p->recv(b, sender)) {
            EXPECT_EQ(sender, 0u);
            out.push_back(qntest::bufBytes(b));
        }
        return out;
    }

    engine::TouchDispatcher& touches() { return engine::Director::getInstance().getTouchDispatcher(); }

    qntest::StageEnv env;
    std::shared_ptr<GameLayer> game;
    std::shared_ptr<GameTouchLayer> layer;
    int holders = 0;
};

TEST_F(TouchLayerTest, NodeGetsBeginMoveAndEndRelativeToTheLayersParent) {
    box(5, 200, 200);
    qn::QNProcess* p = holder({"#5"});
    touches().touchBegan(1, {210, 220});
    EXPECT_EQ(layer->getTouchNode(), game->getChildByTag(5));
    EXPECT_EQ(layer->getTouchProcess(), p);
    touches().touchMoved(1, {215, 225});
    // Moves and the end go to the node held, wherever the finger is.
    touches().touchMoved(1, {400, 400});
    touches().touchEnded(1, {390, 380});
    // Each location is the touch minus (100, 50): (400, 400) becomes (300, 350), although it lies
    // far outside the box.
    EXPECT_EQ(messages(p), (std::vector<Bytes>{nodeMessage(0, 5, 110, 170), nodeMessage(1, 5, 115, 175),
                                               nodeMessage(1, 5, 300, 350), nodeMessage(2, 5, 290, 330)}));
    EXPECT_EQ(layer->getTouchNode(), nullptr);
    EXPECT_EQ(layer->getTouchProcess(), nullptr);
}

TEST_F(TouchLayerTest, ArmatureBeginCarriesTheWorldLocationAndItsName) {
    box(engine::Armature::create("hero"), 6, 200, 200);
    qn::QNProcess* p = holder({"#6"}, "aniSetTouchEvent");
    touches().touchBegan(1, {210, 220});
    touches().touchMoved(1, {212, 222});
    touches().touchCancelled(1, {214, 224});
    const std::vector<Bytes> got = messages(p);
    ASSERT_EQ(got.size(), 3u);
    // The begin keeps (210, 220) as it is, while the move at (212, 222) is reported as (112, 172).
    // A script that compares the two has to allow for the offset.
    EXPECT_EQ(got[0], armatureMessage(0, "hero", 210, 220));
    // double 1, double 0, then 5 and "hero" with its zero byte.
    EXPECT_EQ(Bytes(got[0].begin() + 16, got[0].begin() + 25), (Bytes{5, 0, 0, 0, 'h', 'e', 'r', 'o', 0}));
    EXPECT_EQ(got[1], armatureMessage(1, "hero", 112, 172));
    // A cancelled touch ends like any other.
    EXPECT_EQ(got[2], armatureMessage(2, "hero", 114, 174));
}

TEST_F(TouchLayerTest, TheLowerOfTwoOverlappingNodesWins) {
    // Node 7 covers y from 100 to 160 and node 8 from 50 to 110, so the touch at y 105 hits both.
    // Node 8 wins although it was registered second.
    box(7, 200, 100, 60, 60);
    box(8, 200, 50, 60, 60);
    qn::QNProcess* p = holder({"#7", "#8"});
    touches().touchBegan(1, {220, 105});
    touches().touchEnded(1, {220, 105});
    EXPECT_EQ(messages(p), (std::vector<Bytes>{nodeMessage(0, 8, 120, 55), nodeMessage(2, 8, 120, 55)}));
    // Sorted by y for the hit test.
    std::vector<NodePtr> order;
    for (const auto& ref : library(p).touchNodes) order.push_back(ref.lock());
    EXPECT_EQ(order, (std::vector<NodePtr>{game->getChildByTag(8), game->getChildByTag(7)}));
}

TEST_F(TouchLayerTest, EveryProcessHitGetsABeginAndTheLastKeepsTheTouch) {
    box(5, 200, 200);
    box(6, 210, 210);
    box(9, 600, 600);
    qn::QNProcess* first = holder({"#5"});
    qn::QNProcess* second = holder({"#6"});
    qn::QNProcess* missed = holder({"#9"});
    // The point lies in #5 and #6, so both processes get a begin. The first then hears nothing
    // more, so a script cannot count on an end for every begin.
    touches().touchBegan(1, {220, 220});
    touches().touchMoved(1, {221, 221});
    touches().touchEnded(1, {222, 222});
    EXPECT_EQ(messages(first), (std::vector<Bytes>{nodeMessage(0, 5, 120, 170)}));
    EXPECT_EQ(messages(second), (std::vector<Bytes>{nodeMessage(0, 6, 120, 170), nodeMessage(1, 6, 121, 171),
                                                    nodeMessage(2, 6, 122, 172)}));
    EXPECT_TRUE(messages(missed).empty());
}

TEST_F(TouchLayerTest, ATouchOnNothingIsClaimedWithoutAMessage) {
    box(5, 200, 200);
    qn::QNProcess* p = holder({"#5"});
    auto probe = ProbeLayer::create(10);
    game->addChild(probe);
    touches().touchBegan(1, {10, 10});
    // This point is inside #5, but the touch began on nothing and so holds no node; moving onto
    // one later does not start a touch.
    touches().touchMoved(1, {210, 210});
    touches().touchEnded(1, {210, 210});
    EXPECT_TRUE(messages(p).empty());
    EXPECT_EQ(probe->began, 0);
}

TEST_F(TouchLayerTest, ADestroyedTouchNodeIsSkippedAndDropped) {
    NodePtr gone = box(5, 200, 200);
    box(6, 200, 200);
    qn::QNProcess* p = holder({"#5", "#6"});
    game->removeChild(gone.get());
    // Drops the last owning reference, as the touch list holds the node weakly. The next begin
    // passes over the dead entry to #6 and removes it from the list.
    gone.reset();
    touches().touchBegan(1, {210, 210});
    touches().touchEnded(1, {210, 210});
    EXPECT_EQ(messages(p), (std::vector<Bytes>{nodeMessage(0, 6, 110, 160), nodeMessage(2, 6, 110, 160)}));
    EXPECT_EQ(library(p).touchNodes.size(), 1u);

    // The held node goes during the touch: its move and end are dropped.
    touches().touchBegan(2, {210, 210});
    // Only the stage owned this node, so removing it destroys it while the touch is still held.
    game->removeChildByTag(6);
    touches().touchMoved(2, {211, 211});
    touches().touchEnded(2, {212, 212});
    EXPECT_EQ(messages(p), (std::vector<Bytes>{nodeMessage(0, 6, 110, 160)}));
    EXPECT_EQ(layer->getTouchNode(), nullptr);
}

TEST_F(TouchLayerTest, AProcessThatEndsWhileHoldingTheTouchGetsNothingMore) {
    box(5, 200, 200);
    qn::QNProcess* p = holder({"#5"});
    touches().touchBegan(1, {210, 210});
    EXPECT_EQ(messages(p).size(), 1u);
    // The layer must let go of the process by the next frame, or the move below would go to one
    // that no longer exists.
    MyGame::getSingleton().destroyProcess(p);
    env.frames(1);
    EXPECT_EQ(layer->getTouchProcess(), nullptr);
    touches().touchMoved(1, {211, 211});
    touches().touchEnded(1, {212, 212});
    EXPECT_EQ(layer->getTouchNode(), nullptr);
}

TEST_F(TouchLayerTest, OneTouchIsHeldWhateverTheFinger) {
    box(5, 200, 200);
    box(6, 300, 200);
    qn::QNProcess* p = holder({"#5", "#6"});
    touches().touchBegan(1, {210, 210});
    touches().touchBegan(2, {310, 210});
    // The first finger's move is reported for the node the second took.
    touches().touchMoved(1, {212, 212});
    touches().touchEnded(2, {310, 210});
    touches().touchMoved(1, {213, 213});
    EXPECT_EQ(messages(p), (std::vector<Bytes>{nodeMessage(0, 5, 110, 160), nodeMessage(0, 6, 210, 160),
                                               nodeMessage(1, 6, 112, 162), nodeMessage(2, 6, 210, 160)}));
}

TEST_F(TouchLayerTest, TheListIsTheMainScriptsEvenFromACalledFunction) {
    box(engine::Armature::create("hero"), 6, 200, 200);
    env.write("test/reg.qns", "v r\nv u s \"#6\"\nv one n 1\no aniSetTouchEvent r u one\n");
    // The registration happens inside a function started by exec, but it must land in the list of
    // the main script, which is the one library() reads. The goto is order 2, after func and exec,
    // so spin is 2.
    env.write("test/caller.qns", "v r\nv f\nv fu s \"test/reg.qns\"\nv spin n 2\no func f fu\no exec r f\no goto r spin\n");
    qn::QNProcess* p = MyGame::getSingleton().createProcess("test/caller.qns", nullptr);
    env.frames(1);
    EXPECT_EQ(library(p).touchNodes.size(), 1u);
    touches().touchBegan(1, {210, 210});
    EXPECT_EQ(messages(p), (std::vector<Bytes>{armatureMessage(0, "hero", 210, 210)}));
}

// Repeats the setup without the lockTouchLayer order, leaving the touch layer in the locked state
// it starts in.
class LockedTouchLayerTest : public TouchLayerTest {
protected:
    void SetUp() override { stage(false); }
};

TEST_F(LockedTouchLayerTest, WithoutLockTouchLayerNothingIsClaimedOrSent) {
    box(5, 200, 200);
    qn::QNProcess* p = holder({"#5"});
    auto probe = ProbeLayer::create(10);
    game->addChild(probe);
    touches().touchBegan(1, {210, 210});
    touches().touchEnded(1, {210, 210});
    EXPECT_TRUE(messages(p).empty());
    // The node under the finger is registered, yet the locked layer lets the touch pass on to the
    // probe.
    EXPECT_EQ(probe->began, 1);
}

}  // namespace
