#include "stage/GameTouchLayer.h"

#include "stage/StageState.h"

std::shared_ptr<GameTouchLayer> GameTouchLayer::create() {
    std::shared_ptr<GameTouchLayer> layer(new GameTouchLayer());
    layer->setTouchEnabled(true);
    return layer;
}

GameTouchLayer::GameTouchLayer() {
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
}

bool GameTouchLayer::onTouchBegan(const engine::Touch&) {
    if (StageState::get().isTouchLayerLocked()) return false;
    return true;
}

void GameTouchLayer::onTouchMoved(const engine::Touch&) {}

void GameTouchLayer::onTouchEnded(const engine::Touch&) { clearTouch(); }

void GameTouchLayer::onTouchCancelled(const engine::Touch&) { clearTouch(); }

void GameTouchLayer::clearTouch() {
    touchProcess = nullptr;
    touchNode.reset();
}
