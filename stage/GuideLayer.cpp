#include "stage/GuideLayer.h"

#include "stage/GameLayer.h"
#include "stage/StageState.h"

std::shared_ptr<GuideLayer> GuideLayer::create() { return std::shared_ptr<GuideLayer>(new GuideLayer()); }

GuideLayer::GuideLayer() {
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
}

std::shared_ptr<GuideLayer> GuideLayer::find() {
    std::shared_ptr<GameLayer> game = GameLayer::find();
    if (!game) return nullptr;
    return engine::nodeAs<GuideLayer>(game->getChildByTag(kTag));
}

bool GuideLayer::onTouchBegan(const engine::Touch&) { return StageState::get().isGuideActive(); }
