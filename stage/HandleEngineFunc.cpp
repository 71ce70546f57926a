#include "stage/HandleEngineFunc.h"

#include "engine/base/Director.h"
#include "engine/base/StoredSettings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"
#include "runtime/QNClock.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "stage/GameLayer.h"
#include "stage/GuideLayer.h"
#include "stage/LockScreenLayer.h"
#include "stage/StageState.h"
#include "stage/handleNodeUrl.h"

using qn::QNOrder;
using qn::QNScript;
using qn::QNVar;

namespace {

#include "stage/HandleEngineFuncTable.h"

engine::ResolutionPolicy policyOf(uint32_t winType) {
    switch (winType) {
        case 0: return engine::ResolutionPolicy::ExactFit;
        case 1: return engine::ResolutionPolicy::NoBorder;
        case 2: return engine::ResolutionPolicy::ShowAll;
        case 3: return engine::ResolutionPolicy::FixedHeight;
        case 4: return engine::ResolutionPolicy::FixedWidth;
        default: return engine::ResolutionPolicy::Unknown;
    }
}

}  // namespace

HandleEngineFunc::HandleEngineFunc() : guideStartClock(qn::QNClock::tick()) {}

HandleEngineFunc::~HandleEngineFunc() { endGuideWait(); }

void HandleEngineFunc::reset() { endGuideWait(); }

qn::QNOrderTable HandleEngineFunc::orders() const { return qn::orderTable(kOrders); }

qn::QNTextList HandleEngineFunc::texts() const { return qn::textList(qn::texts::kHandleEngineFuncTexts); }

std::shared_ptr<GuideLayer> HandleEngineFunc::guideLayer(QNOrder* o) {
    if (std::shared_ptr<GuideLayer> layer = GuideLayer::find()) return layer;
    onRunError(o, StageState::get().getStageScene() ? qn::texts::kNoGuideLayer.gbk : qn::texts::kNoStage.gbk);
    return nullptr;
}

void HandleEngineFunc::endGuideWait() {
    if (!guideWaiting) return;
    guideWaiting = false;
    StageState::get().setGuideActive(false);
}

bool HandleEngineFunc::quitGame(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    StageState::get().quit();
    return succeed(s, o);
}

bool HandleEngineFunc::getFrameSize(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    engine::Size frame;
    if (engine::GLView* view = engine::Director::getInstance().getOpenGLView()) frame = view->getFrameSize();
    o->getParam(1)->setNumber(frame.width);
    o->getParam(2)->setNumber(frame.height);
    return succeed(s, o);
}

bool HandleEngineFunc::initGame(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    uint32_t width = o->getParam(1)->toUint();
    uint32_t height = o->getParam(2)->toUint();
    uint32_t winType = o->getParam(3)->toUint();
    double fps = o->getParam(4)->toNumber();
    StageState::get().setDesignSize(width, height);
    engine::Director& director = engine::Director::getInstance();
    // The renderer initialisation made the view; a script run without one
    // (a test, a tool) still gets a working design resolution.
    if (!director.getOpenGLView()) director.setOpenGLView(engine::GLView::create());
    director.setAnimationInterval(1.0 / fps);
    director.getOpenGLView()->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                                      policyOf(winType));
    return succeed(s, o);
}

bool HandleEngineFunc::showFPS(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    engine::Director::getInstance().setDisplayStats(o->getParam(1)->toUint() != 0);
    return succeed(s, o);
}

bool HandleEngineFunc::createStage(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    std::shared_ptr<engine::Scene> scene = engine::Scene::create();
    std::shared_ptr<GameLayer> game = GameLayer::create();
    game->setTag(GameLayer::kTag);
    scene->addChild(game);
    std::shared_ptr<LockScreenLayer> lock = LockScreenLayer::create();
    lock->setTouchEnabled(true);
    lock->setTag(LockScreenLayer::kTag);
    game->addChild(lock);
    std::shared_ptr<GuideLayer> guide = GuideLayer::create();
    guide->setTouchEnabled(true);
    guide->setTag(GuideLayer::kTag);
    game->addChild(guide);
    engine::Director& director = engine::Director::getInstance();
    if (director.getRunningScene())
        director.pushScene(scene);
    else
        director.runWithScene(scene);
    StageState::get().setStageScene(scene);
    return succeed(s, o);
}

bool HandleEngineFunc::activeGame(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    engine::Director& director = engine::Director::getInstance();
    if (o->getParam(1)->toUint() != 0)
        director.startAnimation();
    else
        director.stopAnimation();
    return succeed(s, o);
}

bool HandleEngineFunc::lockScreen(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    const bool lock = o->getParam(1)->toUint() != 0;
    StageState& stage = StageState::get();
    stage.setScreenLocked(lock);
    // Before createStage the flag waits for the stage's lock layer; a stage
    // whose lock layer a script removed cannot lock, and says so.
    std::shared_ptr<GameLayer> game = GameLayer::find();
    if (lock && stage.getStageScene() && !(game && game->getChildByTag(LockScreenLayer::kTag))) {
        onRunError(o, qn::texts::kNoLockLayer.gbk);
        return false;
    }
    return succeed(s, o);
}

bool HandleEngineFunc::setKeyCallback(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    std::string key = o->getParam(1)->toString();
    std::string url = o->getParam(2)->toString();
    StageState& game = StageState::get();
    if (key == "back")
        game.setBackKeyScript(url);
    else if (key == "menu")
        game.setMenuKeyScript(url);
    return succeed(s, o);
}

bool HandleEngineFunc::guideReset(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    std::shared_ptr<GuideLayer> layer = guideLayer(o);
    if (!layer) return false;
    layer->clearAllShape();
    return succeed(s, o);
}

bool HandleEngineFunc::guideRect(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    const double x = o->getParam(1)->toNumber();
    const double y = o->getParam(2)->toNumber();
    const double w = o->getParam(3)->toNumber();
    const double h = o->getParam(4)->toNumber();
    std::shared_ptr<GuideLayer> layer = guideLayer(o);
    if (!layer) return false;
    layer->addRect(x, y, w, h);
    return succeed(s, o);
}

bool HandleEngineFunc::guideCircle(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    const double x = o->getParam(1)->toNumber();
    const double y = o->getParam(2)->toNumber();
    const double r = o->getParam(3)->toNumber();
    std::shared_ptr<GuideLayer> layer = guideLayer(o);
    if (!layer) return false;
    layer->addCircle(x, y, r);
    return succeed(s, o);
}

bool HandleEngineFunc::guideTestTouch(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    const double x = o->getParam(1)->toNumber();
    const double y = o->getParam(2)->toNumber();
    std::shared_ptr<GuideLayer> layer = guideLayer(o);
    if (!layer) return false;
    uint32_t number = 0;
    layer->testTouch(x, y, number);
    return qn::finishNumber(s, o, number);
}

bool HandleEngineFunc::guide(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    qn::typeResult(o, QNVar::kNumber);
    std::shared_ptr<GuideLayer> layer = guideLayer(o);
    if (!layer) {
        // Nothing left to wait on; a new stage starts the wait afresh.
        endGuideWait();
        s->setOrderStatus(0);
        return false;
    }
    StageState& stage = StageState::get();
    if (s->getOrderStatus() == 0) {
        guideStartClock = qn::QNClock::tick();
        stage.setGuideActive(true);
        guideWaiting = true;
        layer->setLastTouchHit(false);
        s->setOrderStatus(1);
        return false;
    }
    const QNVar* dt = o->getParam(1);
    const double wait = dt ? dt->toNumber() : 0;
    const bool timedOut = wait > 0 && qn::QNClock::tick() - guideStartClock >= wait;
    if (!timedOut && !layer->isLastTouchHit()) return false;
    endGuideWait();
    return qn::finishNumber(s, o, layer->getTouchResult());
}

bool HandleEngineFunc::guideIsActive(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    return qn::finishNumber(s, o, StageState::get().isGuideActive() ? 1 : 0);
}

bool HandleEngineFunc::localSet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    std::string key = o->getParam(1)->toString();
    std::string value = o->getParam(2)->toString();
    // A store that cannot be written logs it; the value stays for this run.
    engine::StoredSettings::getInstance().set(key, value);
    return succeed(s, o);
}

bool HandleEngineFunc::localGet(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kString);
    r->setValue(engine::StoredSettings::getInstance().get(o->getParam(1)->toString()));
    s->nextOrder();
    return true;
}

bool HandleEngineFunc::localDir(QNScript* s, QNOrder* o) {
    if (!checkParams(0, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kString);
    r->setValue(engine::FileUtils::getInstance().getWritablePath());
    s->nextOrder();
    return true;
}
