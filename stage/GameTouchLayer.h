#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/Layer.h"

namespace qn {
class QNProcess;
}

// The touch layer of createTouchLayer, through which processes' touch nodes
// get their touches. While the touch layers are locked it claims
// nothing; otherwise it claims every touch that reaches it, hit or not, so
// the touch's moves and end come here and handlers after it never see it.
//
// A touch that begins on touch nodes sends each process whose list holds one
// a begin message (sender 0); the last of them keeps the touch and gets its
// moves and its end. One touch is held at a time, whatever the finger.
class GameTouchLayer : public engine::Layer {
public:
    static constexpr int kTouchPriority = 0;
    // The first number of a touch-node message: what was touched.
    static constexpr double kArmatureKind = 1;
    static constexpr double kNodeKind = 2;
    // Its second: the touch's phase (a cancelled touch ends like any other).
    static constexpr double kBegan = 0;
    static constexpr double kMoved = 1;
    static constexpr double kEnded = 2;

    static std::shared_ptr<GameTouchLayer> create();
    const char* kind() const override { return "GameTouchLayer"; }

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The process and node of the current touch, while both live. The
    // process is kept by identity, so one made after it at its address is
    // never taken for it.
    qn::QNProcess* getTouchProcess() const;
    engine::NodePtr getTouchNode() const { return touchNode.lock(); }

protected:
    GameTouchLayer();

private:
    // The message of one phase to the process holding the touch.
    void sendHeld(const engine::Touch& touch, double phase);
    // Where the layer's parent puts its children: locations are sent
    // relative to it.
    engine::Vec2 parentPosition() const;
    void clearTouch();

    uint32_t touchProcess = 0;
    engine::NodeRef touchNode;
};
