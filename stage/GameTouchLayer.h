#pragma once

#include <memory>

#include "engine/scene/Layer.h"

namespace qn {
class QNProcess;
}

// The touch layer of createTouchLayer, through which processes' touch nodes
// get their touches. While the touch layers are locked it claims
// nothing; otherwise it claims every touch that reaches it, hit or not, so
// the touch's moves and end come here and handlers after it never see it.
class GameTouchLayer : public engine::Layer {
public:
    static constexpr int kTouchPriority = 0;

    static std::shared_ptr<GameTouchLayer> create();
    const char* kind() const override { return "GameTouchLayer"; }

    bool onTouchBegan(const engine::Touch& touch) override;
    void onTouchMoved(const engine::Touch& touch) override;
    void onTouchEnded(const engine::Touch& touch) override;
    void onTouchCancelled(const engine::Touch& touch) override;

    // The process and node of the current touch; the process is only ever
    // compared and validated against the frame's table, never read blindly.
    qn::QNProcess* getTouchProcess() const { return touchProcess; }
    engine::NodePtr getTouchNode() const { return touchNode.lock(); }

protected:
    GameTouchLayer();

private:
    void clearTouch();

    qn::QNProcess* touchProcess = nullptr;
    engine::NodeRef touchNode;
};
