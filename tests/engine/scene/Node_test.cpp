/*
 * Checks the scene tree: who owns and parents whom, drawing order, transforms, and what happens to
 * schedules and actions when nodes leave the stage or die. Tests that involve time put a scene on
 * the director and step its main loop by hand, which drives the scheduler and the action manager;
 * the others build bare trees without a scene. Nodes are shared pointers, so several tests drop
 * their own pointer deliberately to make the tree the last owner. The closing tests cover links
 * outside the child list, namely attached widget nodes and stencils, and the limit on depth.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/ActionManager.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/DelayTime.h"
#include "engine/actions/MoveTo.h"
#include "engine/actions/Sequence.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Widget.h"

using namespace engine;

namespace {

// The director is shared by the whole process and holds the running scene, scheduler and action
// manager, so it is reset on both sides of each test.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { Director::getInstance().reset(); }
    void TearDown() override { Director::getInstance().reset(); }

    // A running scene to hang nodes under.
    std::shared_ptr<Scene> runScene() {
        auto scene = Scene::create();
        Director::getInstance().runWithScene(scene);
        return scene;
    }
    // Steps are 0.1 s unless a test says otherwise, so ten of them make one second. A callback
    // scheduled with interval 0 runs once per step.
    static void frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) Director::getInstance().mainLoop(dt);
    }
    // Tags in the order of the child list, which the sorting test compares with the expected
    // drawing order.
    static std::vector<int> tags(const Node& n) {
        std::vector<int> out;
        for (const auto& c : n.getChildren()) out.push_back(c->getTag());
        return out;
    }
};

// The second and third adds are ignored because the child already has a parent; it must be removed
// before it can move to another node. Adding a node to itself, adding null and adding an ancestor
// are ignored as well, so the count stays at 1.
TEST_F(NodeTest, ChildrenKnowTheirParentAndAreAddedOnce) {
    auto parent = Node::create();
    auto other = Node::create();
    auto child = Node::create();
    parent->addChild(child, 0, 5);
    EXPECT_EQ(child->getParent(), parent.get());
    EXPECT_EQ(child->getTag(), 5);
    other->addChild(child);
    parent->addChild(child);
    parent->addChild(parent);
    parent->addChild(nullptr);
    child->addChild(parent);
    EXPECT_EQ(child->getChildrenCount(), 0u) << "an ancestor would make a loop";
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    child->removeFromParent();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    other->addChild(child);
    EXPECT_EQ(child->getParent(), other.get());
    // Drops the last pointer to other, which destroys it while the child lives on through the
    // test's own pointer. The child's parent link must be cleared or it would dangle.
    other.reset();
    EXPECT_EQ(child->getParent(), nullptr) << "a parent that dies lets go of its children";
}

// Both the first child, at z 5, and front, at z -1, carry tag 1. The lookup goes by z order and
// finds front although it was added later. Removal by tag takes that one match and leaves the node
// at z 5; an unknown tag removes nothing.
TEST_F(NodeTest, TagLookupFindsTheFirstInDrawingOrder) {
    auto parent = Node::create();
    parent->addChild(Node::create(), 5, 1);
    auto front = Node::create();
    parent->addChild(front, -1, 1);
    parent->addChild(Node::create(), 0, 2);
    EXPECT_EQ(parent->getChildByTag(1), front);
    EXPECT_EQ(parent->getChildByTag(3), nullptr);
    parent->removeChildByTag(1);
    EXPECT_EQ(parent->getChildByTag(1)->getLocalZOrder(), 5);
    parent->removeChildByTag(42);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
}

TEST_F(NodeTest, ChildrenAreSortedByZOrderThenByArrival) {
    // The reorderings are applied after all children are added, so they act on a complete list.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> added;  // tag, z
        std::vector<std::pair<int, int>> reordered;
        std::vector<int> expected;
    };
    // Setting a z order counts as a new arrival even when the value is unchanged: giving tag 1 its
    // old z of 0 again yields 2, 3, 1. In the last case tag 4 moves up to z 2 and lands behind tag
    // 2, which was there first.
    const std::vector<Case> cases = {
        {"equal z keep arrival", {{1, 0}, {2, 0}, {3, 0}}, {}, {1, 2, 3}},
        {"lower z first", {{1, 2}, {2, -1}, {3, 0}}, {}, {2, 3, 1}},
        {"a reordered node comes after its equals", {{1, 0}, {2, 0}, {3, 0}}, {{1, 0}}, {2, 3, 1}},
        {"moved back", {{1, 0}, {2, 1}, {3, 2}}, {{3, -5}}, {3, 1, 2}},
        {"negative and positive", {{1, -2}, {2, 2}, {3, -2}, {4, 0}}, {{4, 2}}, {1, 3, 2, 4}},
    };
    for (const Case& c : cases) {
        auto parent = Node::create();
        // The pairs hold the tag first, while addChild takes the z order first.
        for (auto [tag, z] : c.added) parent->addChild(Node::create(), z, tag);
        for (auto [tag, z] : c.reordered) parent->getChildByTag(tag)->setLocalZOrder(z);
        EXPECT_EQ(tags(*parent), c.expected) << c.what;
        // Neighbours with equal z must have rising arrival numbers; this is what makes the order
        // among equals definite.
        for (std::size_t i = 1; i < parent->getChildrenCount(); ++i) {
            if (parent->getChildren()[i - 1]->getLocalZOrder() == parent->getChildren()[i]->getLocalZOrder()) {
                EXPECT_LT(parent->getChildren()[i - 1]->getOrderOfArrival(),
                          parent->getChildren()[i]->getOrderOfArrival())
                    << c.what;
            }
        }
    }
}

// Clean-up reaches the whole subtree: removing the parent also drops the child's schedule and
// action. Adding the parent back starts the nodes running again but restores neither, so the tick
// count and the position stay put.
TEST_F(NodeTest, RemovalWithCleanupStopsTheSubtreesActionsAndSchedules) {
    auto scene = runScene();
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int ticks = 0;
    child->schedule([&](float) { ++ticks; }, 0, "tick");
    child->runAction(MoveTo::create(10, Vec2(100, 0)));
    parent->runAction(MoveTo::create(10, Vec2(0, 100)));
    frames(1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(child->getNumberOfRunningActions(), 1u);

    scene->removeChild(parent.get(), true);
    EXPECT_FALSE(parent->isRunning());
    EXPECT_FALSE(child->isRunning());
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(parent->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(Director::getInstance().getScheduler().isScheduled("tick", *child));
    // Taken after one step of the move, so an action that wrongly survived would shift the node
    // away from it.
    const Vec2 at = child->getPosition();
    scene->addChild(parent);
    frames(3);
    EXPECT_EQ(ticks, 1) << "cleaned-up schedules do not come back";
    EXPECT_EQ(child->getPosition(), at);
}

// Without clean-up the schedule and the action are kept but paused. One tick before the removal,
// none during the 5 steps away and 20 after the return make 21. The move has 0.9 s left when it
// resumes, which 20 steps more than cover.
TEST_F(NodeTest, RemovalWithoutCleanupPausesAndReAddingResumes) {
    auto scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0, "tick");
    node->runAction(MoveTo::create(1, Vec2(10, 0)));
    frames(1);
    scene->removeChild(node.get(), false);
    frames(5);
    EXPECT_EQ(ticks, 1) << "paused while off the stage";
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    scene->addChild(node);
    frames(20);
    EXPECT_EQ(ticks, 21);
    EXPECT_EQ(node->getPosition(), Vec2(10, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "a finished action is dropped";
}

// The move takes 0.5 s and the delay another 0.5 s, so after 5 steps the node has arrived but the
// call is still to come. After 11 steps, at 1.1 s, it has been made, and further steps do not
// repeat it.
TEST_F(NodeTest, SequencesRunInTurnAndCallAtTheirEnd) {
    auto scene = runScene();
    auto node = Node::create();
    scene->addChild(node);
    int called = 0;
    node->runAction(Sequence::create({MoveTo::create(0.5f, Vec2(50, 0)), DelayTime::create(0.5f),
                                      CallFunc::create([&] { ++called; })}));
    frames(5);
    EXPECT_NEAR(node->getPosition().x, 50, 1e-3);
    EXPECT_EQ(called, 0);
    frames(6);
    EXPECT_EQ(called, 1);
    frames(5);
    EXPECT_EQ(called, 1);
}

// The box is the axis-aligned rectangle around the transformed 40 by 20 content.
TEST_F(NodeTest, BoundingBoxIsInTheParentsSpace) {
    struct Case {
        const char* what;
        Vec2 position, anchor;
        float sx, sy, rotation;
        Rect expected;
    };
    // For the scaled case, the anchor lies 20 and 10 from the corner, which scale to 40 and 30;
    // the corner is then (60, 70) and the size 80 by 60. A mirrored node still has a positive
    // width, with the box reaching from -40 to 0. The clockwise quarter turn maps (x, y) to (y,
    // -x), so the sides swap and the box lies below the origin.
    const std::vector<Case> cases = {
        {"plain", {10, 20}, {0, 0}, 1, 1, 0, {10, 20, 40, 20}},
        {"centred anchor", {100, 100}, {0.5f, 0.5f}, 1, 1, 0, {80, 90, 40, 20}},
        {"scaled about the anchor", {100, 100}, {0.5f, 0.5f}, 2, 3, 0, {60, 70, 80, 60}},
        {"mirrored", {0, 0}, {0, 0}, -1, 1, 0, {-40, 0, 40, 20}},
        {"quarter turn clockwise", {0, 0}, {0, 0}, 1, 1, 90, {0, -40, 20, 40}},
        {"half turn about the centre", {50, 50}, {0.5f, 0.5f}, 1, 1, 180, {30, 40, 40, 20}},
    };
    for (const Case& c : cases) {
        auto node = Node::create();
        node->setContentSize(Size(40, 20));
        node->setPosition(c.position);
        node->setAnchorPoint(c.anchor);
        node->setScale(c.sx, c.sy);
        node->setRotation(c.rotation);
        Rect box = node->getBoundingBox();
        EXPECT_NEAR(box.minX(), c.expected.minX(), 1e-3) << c.what;
        EXPECT_NEAR(box.minY(), c.expected.minY(), 1e-3) << c.what;
        EXPECT_NEAR(box.size.width, c.expected.size.width, 1e-3) << c.what;
        EXPECT_NEAR(box.size.height, c.expected.size.height, 1e-3) << c.what;
    }
}

TEST_F(NodeTest, WorldConversionGoesThroughEveryAncestor) {
    auto root = Node::create();
    root->setPosition(100, 50);
    root->setScale(2);
    auto mid = Node::create();
    mid->setPosition(10, 10);
    mid->setRotation(90);
    auto leaf = Node::create();
    leaf->setPosition(5, 0);
    root->addChild(mid);
    mid->addChild(leaf);
    // leaf origin: (5,0) in mid; a clockwise quarter turn makes it (0,-5);
    // plus (10,10) is (10,5) in root; scaled by 2 and moved: (120, 60).
    Vec2 world = leaf->convertToWorldSpace(Vec2(0, 0));
    EXPECT_NEAR(world.x, 120, 1e-3);
    EXPECT_NEAR(world.y, 60, 1e-3);
    // Taking the world point back must undo the scale, turn and offset of every ancestor in
    // reverse.
    Vec2 back = leaf->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 0, 1e-3);
    EXPECT_NEAR(back.y, 0, 1e-3);
    Vec2 p = leaf->convertToNodeSpace(leaf->convertToWorldSpace(Vec2(3, -7)));
    EXPECT_NEAR(p.x, 3, 1e-3);
    EXPECT_NEAR(p.y, -7, 1e-3);
    // A scale of zero cannot be inverted, so the point comes back unchanged.
    leaf->setScale(0);
    EXPECT_EQ(leaf->convertToNodeSpace(Vec2(1, 1)), Vec2(1, 1)) << "a singular transform gives no NaN";
}

// The scheduler and action manager do not keep a node alive, and its death does not strike their
// entries at once. The counts are therefore still above zero just after the block, and fall to
// zero once later steps come across the entries.
TEST_F(NodeTest, ADestroyedNodeIsSkippedByTheSchedulerAndTheActions) {
    auto scene = runScene();
    Scheduler& scheduler = Director::getInstance().getScheduler();
    int ticks = 0;
    {
        // Kept by the scheduler and the action manager only weakly: when the
        // last owner lets go while both still list it, the node is gone.
        NodePtr node = Node::create();
        scene->addChild(node);
        node->schedule([&](float) { ++ticks; }, 0, "tick");
        node->scheduleUpdate();
        node->runAction(MoveTo::create(5, Vec2(1, 1)));
        frames(1);
        EXPECT_EQ(ticks, 1);
        // Taken away without clean-up: its schedules and actions stay listed.
        scene->removeChild(node.get(), false);
    }
    ActionManager& actions = Director::getInstance().getActionManager();
    EXPECT_GT(scheduler.entryCount(), 0u);
    EXPECT_EQ(actions.entryCount(), 1u);
    frames(3);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(scheduler.entryCount(), 0u) << "entries of gone nodes are dropped";
    EXPECT_EQ(actions.entryCount(), 0u);
}

TEST_F(NodeTest, ACallbackMayDestroyItsOwnNodeAndOthers) {
    auto scene = runScene();
    auto a = Node::create();
    auto b = Node::create();
    scene->addChild(a);
    scene->addChild(b);
    int aTicks = 0, bTicks = 0;
    Node* bRaw = b.get();
    a->schedule(
        [&](float) {
            ++aTicks;
            scene->removeAllChildren();
        },
        0, "kill");
    b->schedule([&](float) { ++bTicks; }, 0, "tick");
    // With the local pointers gone the scene is the last owner, so removeAllChildren() inside the
    // callback destroys both nodes, including the one whose callback is running. The callback uses
    // only locals of the test, which outlive it.
    a.reset();
    b.reset();
    // The second step shows that the first node does not tick again either.
    frames(2);
    EXPECT_EQ(aTicks, 1);
    EXPECT_EQ(bTicks, 0) << "removed in the same frame, before its turn";
    (void)bRaw;
}

// The arguments after the key are interval, repeat count and delay. The repeat count is the number
// of runs after the first, so 1 gives two calls and 0 gives one.
TEST_F(NodeTest, SchedulerOrderAndRepeats) {
    auto scene = runScene();
    Scheduler& scheduler = Director::getInstance().getScheduler();
    auto node = Node::create();
    scene->addChild(node);
    std::vector<std::string> calls;
    scheduler.schedule([&](float) { calls.push_back("every 0.25"); }, node, "slow", 0.25f);
    scheduler.schedule([&](float) { calls.push_back("twice"); }, node, "twice", 0, 1);
    scheduler.schedule([&](float) { calls.push_back("delayed"); }, node, "delayed", 1, 0, 0.3f);
    // The first two steps each call the zero-interval entry. At the third, 0.3 s, both the 0.25 s
    // interval and the 0.3 s delay are reached, and the two entries fire in the order in which
    // they were scheduled.
    frames(3, 0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{"twice", "twice", "every 0.25", "delayed"}));
    calls.clear();
    frames(20, 0.1f);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "delayed"), 0) << "repeat 0 fires once";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "twice"), 0);
    // Twenty steps make 2 s, or eight intervals. The bound of six also admits a timer that starts
    // from zero after each call and so fires on every third step.
    EXPECT_GE(std::count(calls.begin(), calls.end(), "every 0.25"), 6);
}

// Attached nodes have their own list and tag lookup, yet the widget is their parent and they run
// with it. That is why removeFromParent() on the sprite must search the attached list too.
TEST_F(NodeTest, WidgetsKeepAttachedNodesApartFromChildren) {
    auto scene = runScene();
    auto widget = Widget::create();
    scene->addChild(widget);
    auto sprite = Sprite::create();
    widget->addNode(sprite, 2, 7);
    auto child = Widget::create();
    widget->addChild(child, 0, 8);
    EXPECT_EQ(widget->getChildrenCount(), 1u);
    EXPECT_EQ(widget->getNodeByTag(7), sprite);
    EXPECT_EQ(widget->getChildByTag(7), nullptr);
    EXPECT_EQ(sprite->getParent(), widget.get());
    EXPECT_TRUE(sprite->isRunning());
    int ticks = 0;
    sprite->schedule([&](float) { ++ticks; }, 0, "t");
    sprite->removeFromParent();
    EXPECT_TRUE(widget->getNodes().empty());
    EXPECT_EQ(sprite->getParent(), nullptr);
    EXPECT_FALSE(sprite->isRunning());
    frames(2);
    EXPECT_EQ(ticks, 0);
    widget->addNode(scene);
    EXPECT_TRUE(widget->getNodes().empty()) << "an ancestor cannot be attached";
    widget->addNode(sprite);
    // The scene still owns the widget at this point, so it dies only with the next line. The
    // sprite survives through the local pointer.
    widget.reset();
    scene->removeAllChildren();
    EXPECT_EQ(sprite->getParent(), nullptr) << "a widget that dies lets go of its nodes";
}

// The stencil has the clipping node as its parent but is absent from the child list, so entering,
// leaving and clean-up must be passed on to it separately.
TEST_F(NodeTest, AStencilFollowsItsClippingNodeWithoutBeingAChild) {
    auto scene = runScene();
    auto stencil = Node::create();
    auto clip = ClippingNode::create(stencil);
    EXPECT_EQ(stencil->getParent(), clip.get());
    EXPECT_EQ(clip->getChildrenCount(), 0u);
    scene->addChild(clip);
    EXPECT_TRUE(stencil->isRunning());
    int ticks = 0;
    stencil->schedule([&](float) { ++ticks; }, 0, "t");
    scene->removeChild(clip.get(), true);
    EXPECT_FALSE(stencil->isRunning());
    frames(2);
    EXPECT_EQ(ticks, 0) << "cleaned up with its clipping node";
    auto placed = Node::create();
    scene->addChild(placed);
    // The refused node does not displace the present stencil.
    clip->setStencil(placed);
    EXPECT_EQ(clip->getStencil(), stencil) << "a node with a parent is refused";
    auto lone = ClippingNode::create();
    auto holder = Node::create();
    holder->addChild(lone);
    // The holder has no parent of its own, so it is the ancestor rule alone that refuses it here.
    lone->setStencil(holder);
    EXPECT_EQ(lone->getStencil(), nullptr) << "an ancestor is refused";
    clip.reset();
    EXPECT_EQ(stencil->getParent(), nullptr);
}

}  // namespace

TEST_F(NodeTest, TreesDeeperThanTheLimitAreRefusedWhereNodesAreAdded) {
    // A chain of the deepest tree allowed: every add is taken.
    NodePtr root = Node::create();
    NodePtr deepest = root;
    // The root is level 1, so the loop starts at 2 and ends with deepest on level kMaxDepth. The
    // assertion stops at the first add that is refused.
    for (int level = 2; level <= Node::kMaxDepth; ++level) {
        NodePtr next = Node::create();
        deepest->addChild(next);
        ASSERT_EQ(next->getParent(), deepest.get()) << level;
        deepest = next;
    }
    NodePtr tooDeep = Node::create();
    deepest->addChild(tooDeep);
    EXPECT_EQ(tooDeep->getParent(), nullptr);
    EXPECT_TRUE(deepest->getChildren().empty());

    // A subtree counts with all its levels, attached widget nodes too.
    auto branch = Widget::create();
    branch->addNode(Node::create());  // two levels
    // Raw pointers are enough while the root owns the chain: above is on level kMaxDepth - 1 and
    // twoAbove on kMaxDepth - 2.
    Node* above = deepest->getParent();
    Node* twoAbove = above->getParent();
    // Makes room on the last level, so the branch is refused for its own two levels and not
    // because of what was there.
    above->removeChild(deepest.get());
    above->addChild(branch);  // would end one level too deep
    EXPECT_EQ(branch->getParent(), nullptr);
    // The tree was the only owner of the node behind above, so that pointer must not be used from
    // here on. One level higher, the branch's attached node ends exactly on level kMaxDepth and
    // the add is taken.
    twoAbove->removeAllChildren();
    twoAbove->addChild(branch);
    EXPECT_NE(branch->getParent(), nullptr);
}
