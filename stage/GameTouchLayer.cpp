/*
 * Turns touches into messages queued for the processes' scripts. A touch's begin walks the
 * processes of the game frame, hit-tests the touch nodes of each one's HandleNodeFunc library and
 * stores the last process and node hit. Moves, end and cancel go to that stored pair alone, and
 * the last two then clear it. The pair is an id and a weak reference, looked up again for each
 * phase, which is dropped when either is gone.
 */
#include "stage/GameTouchLayer.h"


#include "engine/scene/Armature.h"
#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNOrderKit.h"
#include "stage/HandleNodeFunc.h"
#include "stage/StageState.h"
#include "util/QNCommon.h"

namespace {

// Queues a touch-node message from the engine side (sender 0): an armature
// by its name, any other node by its tag.
void sendTouch(qn::QNProcess& process, const engine::Node& node, double phase, const engine::Vec2& at) {
    // The kind comes first because it tells the reader whether the third value is a name or a tag.
    // A plain node with tag 7 moved to (30, 40) gives 2, 1, 7, 30, 40.
    qn::container::QNBuf message;
    if (auto* armature = dynamic_cast<const engine::Armature*>(&node)) {
        message.writeDouble(GameTouchLayer::kArmatureKind);
        message.writeDouble(phase);
        message.writePackString(armature->getName());
    } else {
        message.writeDouble(GameTouchLayer::kNodeKind);
        message.writeDouble(phase);
        message.writeDouble(node.getTag());
    }
    message.writeDouble(at.x);
    message.writeDouble(at.y);
    process.send(0, message);
}

}  // namespace

std::shared_ptr<GameTouchLayer> GameTouchLayer::create() {
    std::shared_ptr<GameTouchLayer> layer(new GameTouchLayer());
    layer->setTouchEnabled(true);
    return layer;
}

GameTouchLayer::GameTouchLayer() {
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
}

qn::QNProcess* GameTouchLayer::getTouchProcess() const {
    qn::QNGameFrame* frame = StageState::get().getGameFrame();
    // Id 0 stands for no held touch.
    return frame && touchProcess ? frame->findProcess(touchProcess) : nullptr;
}

engine::Vec2 GameTouchLayer::parentPosition() const {
    const engine::Node* parent = getParent();
    return parent ? parent->getPosition() : engine::Vec2();
}

bool GameTouchLayer::onTouchBegan(const engine::Touch& touch) {
    StageState& stage = StageState::get();
    if (stage.isTouchLayerLocked()) return false;
    qn::QNGameFrame* frame = stage.getGameFrame();
    if (!frame) return true;
    const engine::Vec2 relative = touch.location - parentPosition();
    // A copy: the walk must not depend on the table staying as it is.
    for (uint32_t id : frame->getProcesses().ids()) {
        qn::QNProcess* process = frame->findProcess(id);
        if (!process) continue;
        auto* library = qn::findLibrary<HandleNodeFunc>(process->getScript(), "HandleNodeFunc");
        if (!library) continue;
        // Must precede the loop: it puts smaller y first, and the loop stops at the first hit, so
        // of two overlapping nodes at y 10 and y 50 the one at 10 gets the touch.
        library->sortTouchNodeArray();
        for (const engine::NodeRef& ref : library->touchNodes) {
            engine::NodePtr node = ref.lock();
            if (!node || !qn::QNCommon::isTouchNode(touch.location, node.get())) continue;
            touchProcess = id;
            touchNode = node;
            // An armature's begin carries the world location.
            const bool armature = engine::nodeAs<engine::Armature>(node) != nullptr;
            sendTouch(*process, *node, kBegan, armature ? touch.location : relative);
            // Leaves this process's list only; the walk goes on, and a later process with a hit
            // replaces the stored pair.
            break;
        }
    }
    return true;
}

void GameTouchLayer::onTouchMoved(const engine::Touch& touch) { sendHeld(touch, kMoved); }

void GameTouchLayer::onTouchEnded(const engine::Touch& touch) {
    // Sent before the clearing, since sendHeld finds its target through the stored pair.
    sendHeld(touch, kEnded);
    clearTouch();
}

void GameTouchLayer::onTouchCancelled(const engine::Touch& touch) {
    sendHeld(touch, kEnded);
    clearTouch();
}

void GameTouchLayer::sendHeld(const engine::Touch& touch, double phase) {
    engine::NodePtr node = touchNode.lock();
    qn::QNProcess* process = getTouchProcess();
    if (!node || !process) return;
    sendTouch(*process, *node, phase, touch.location - parentPosition());
}

void GameTouchLayer::clearTouch() {
    touchProcess = 0;
    touchNode.reset();
}
