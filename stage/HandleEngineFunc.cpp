/*
 * Runs the script orders that set up the window and the stage, wait for tutorial touches, and keep
 * key callbacks and settings. The bodies read their inputs from QNArgs, act on the director, on
 * StageState or on the layers createStage builds, and answer through the args. guideRect and
 * guideCircle give the stage's GuideLayer its shapes, and guide is then run repeatedly until a
 * touch hits or time is up. That wait raises a flag in StageState, and guideWaiting records that
 * this library raised it.
 */
#include "stage/HandleEngineFunc.h"

#include "engine/base/Director.h"
#include "engine/base/StoredSettings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"
#include "runtime/QNClock.h"
#include "runtime/QNScript.h"
#include "stage/GameLayer.h"
#include "stage/GuideLayer.h"
#include "stage/LockScreenLayer.h"
#include "stage/StageState.h"
#include "stage/StageTexts.h"

using qn::QNArgs;
using qn::QNScript;

namespace {

#include "stage/HandleEngineFuncTable.h"

// Maps a script's window type to a policy: 3 is fixed height and 4 fixed width, and a number above
// 4 gives Unknown rather than a failure.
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

std::shared_ptr<GuideLayer> HandleEngineFunc::guideLayer(QNArgs& a) {
    std::shared_ptr<GuideLayer> layer = GuideLayer::find();
    if (!layer) a.fail(missingGuideLayer());
    return layer;
}

const qn::QNText& HandleEngineFunc::missingGuideLayer() {
    return StageState::get().getStageScene() ? qn::texts::kNoGuideLayer : qn::texts::kNoStage;
}

void HandleEngineFunc::endGuideWait() {
    // The StageState flag is shared, so a library that is not waiting must leave it alone: without
    // this test, resetting one would switch off the flag that another library's wait had raised.
    if (!guideWaiting) return;
    guideWaiting = false;
    StageState::get().setGuideActive(false);
}

bool HandleEngineFunc::quitGame(QNArgs& a) {
    StageState::get().quit();
    return a.done();
}

bool HandleEngineFunc::getFrameSize(QNArgs& a) {
    engine::Size frame;
    if (engine::GLView* view = engine::Director::getInstance().getOpenGLView()) frame = view->getFrameSize();
    a.setNumber(1, frame.width);
    a.setNumber(2, frame.height);
    return a.done();
}

bool HandleEngineFunc::initGame(QNArgs& a) {
    const uint32_t width = a.uns(1);
    const uint32_t height = a.uns(2);
    const uint32_t winType = a.uns(3);
    const double fps = a.num(4);
    StageState::get().setDesignSize(width, height);
    engine::Director& director = engine::Director::getInstance();
    // The renderer initialisation made the view; a script run without one
    // (a test, a tool) still gets a working design resolution.
    if (!director.getOpenGLView()) director.setOpenGLView(engine::GLView::create());
    // The interval is the time of one frame in seconds, the inverse of the rate: 30 frames a
    // second gives about 0.033.
    director.setAnimationInterval(1.0 / fps);
    director.getOpenGLView()->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                                      policyOf(winType));
    return a.done();
}

bool HandleEngineFunc::showFPS(QNArgs& a) {
    engine::Director::getInstance().setDisplayStats(a.flag(1));
    return a.done();
}

bool HandleEngineFunc::createStage(QNArgs& a) {
    std::shared_ptr<engine::Scene> scene = engine::Scene::create();
    std::shared_ptr<GameLayer> game = GameLayer::create();
    game->setTag(GameLayer::kTag);
    scene->addChild(game);
    std::shared_ptr<LockScreenLayer> lock = LockScreenLayer::create();
    lock->setTouchEnabled(true);
    // Later lookups go by the tag: lockScreen finds this layer among the game layer's children
    // through it.
    lock->setTag(LockScreenLayer::kTag);
    game->addChild(lock);
    std::shared_ptr<GuideLayer> guide = GuideLayer::create();
    guide->setTouchEnabled(true);
    guide->setTag(GuideLayer::kTag);
    game->addChild(guide);
    engine::Director& director = engine::Director::getInstance();
    // The first stage starts the director; a later one is pushed on top of the scene already
    // running.
    if (director.getRunningScene())
        director.pushScene(scene);
    else
        director.runWithScene(scene);
    StageState::get().setStageScene(scene);
    return a.done();
}

bool HandleEngineFunc::activeGame(QNArgs& a) {
    engine::Director& director = engine::Director::getInstance();
    if (a.flag(1))
        director.startAnimation();
    else
        director.stopAnimation();
    return a.done();
}

bool HandleEngineFunc::lockScreen(QNArgs& a) {
    const bool lock = a.flag(1);
    StageState& stage = StageState::get();
    // Set before the check, so the flag keeps its new value even when the order fails below;
    // unlocking skips the check.
    stage.setScreenLocked(lock);
    // Before createStage the flag waits for the stage's lock layer; a stage
    // whose lock layer a script removed cannot lock, and says so.
    std::shared_ptr<GameLayer> game = GameLayer::find();
    if (lock && stage.getStageScene() && !(game && game->getChildByTag(LockScreenLayer::kTag)))
        a.fail(qn::texts::kNoLockLayer);
    return a.done();
}

bool HandleEngineFunc::setKeyCallback(QNArgs& a) {
    const std::string key = a.text(1);
    const std::string url = a.text(2);
    StageState& game = StageState::get();
    // Any other key name is ignored, and the order still succeeds.
    if (key == "back")
        game.setBackKeyScript(url);
    else if (key == "menu")
        game.setMenuKeyScript(url);
    return a.done();
}

bool HandleEngineFunc::guideReset(QNArgs& a) {
    guideLayer(a)->clearAllShape();
    return a.done();
}

bool HandleEngineFunc::guideRect(QNArgs& a) {
    const double x = a.num(1), y = a.num(2), w = a.num(3), h = a.num(4);
    guideLayer(a)->addRect(x, y, w, h);
    return a.done();
}

bool HandleEngineFunc::guideCircle(QNArgs& a) {
    const double x = a.num(1), y = a.num(2), r = a.num(3);
    guideLayer(a)->addCircle(x, y, r);
    return a.done();
}

bool HandleEngineFunc::guideTestTouch(QNArgs& a) {
    const double x = a.num(1), y = a.num(2);
    uint32_t number = 0;
    // The hit flag is dropped and only the number goes back, so with no shapes the script gets 0
    // although testTouch counts that as a hit.
    guideLayer(a)->testTouch(x, y, number);
    return a.doneNumber(number);
}

// Waits with the order status: 0 starts the wait, 1 waits for a hit or the
// time limit. A body that waits returns false without a report.
bool HandleEngineFunc::guide(QNArgs& a) {
    QNScript* s = a.script();
    // Looked up with find, not guideLayer, whose fail would unwind before the wait could be ended.
    std::shared_ptr<GuideLayer> layer = GuideLayer::find();
    if (!layer) {
        // Reported as guideLayer reports it, then the wait ends: nothing is
        // left to wait on, and a new stage starts the wait afresh.
        onRunError(a.order(), missingGuideLayer().gbk);
        endGuideWait();
        s->setOrderStatus(0);
        return false;
    }
    StageState& stage = StageState::get();
    // The first run only arms the wait: it notes the start time, raises the shared flag and clears
    // the last hit, so a touch from before the wait cannot end it.
    if (s->getOrderStatus() == 0) {
        guideStartClock = qn::QNClock::tick();
        stage.setGuideActive(true);
        guideWaiting = true;
        layer->setLastTouchHit(false);
        s->setOrderStatus(1);
        return false;
    }
    const double wait = a.num(1, 0);
    // A wait of 0 or less means no time limit. With a start at 5000 and a wait of 3000, the first
    // run at 8000 or later ends it.
    const bool timedOut = wait > 0 && qn::QNClock::tick() - guideStartClock >= wait;
    if (!timedOut && !layer->isLastTouchHit()) return false;
    endGuideWait();
    return a.doneNumber(layer->getTouchResult());
}

// Reads the shared flag, so a wait started by another library counts too.
bool HandleEngineFunc::guideIsActive(QNArgs& a) { return a.doneFlag(StageState::get().isGuideActive()); }

bool HandleEngineFunc::localSet(QNArgs& a) {
    const std::string key = a.text(1);
    const std::string value = a.text(2);
    // A store that cannot be written keeps what it had: the script hears
    // why and gets 0, and goes on (a full disk is not its fault to retry).
    std::string why;
    // done answers 1, so the script can tell a stored value from the 0 below.
    if (engine::StoredSettings::getInstance().set(key, value, &why)) return a.done();
    onRunError(a.order(), std::string(qn::texts::kNotStored.gbk) + ": " + why);
    return a.doneNumber(0);
}

bool HandleEngineFunc::localGet(QNArgs& a) { return a.doneText(engine::StoredSettings::getInstance().get(a.text(1))); }

bool HandleEngineFunc::localDir(QNArgs& a) { return a.doneText(engine::FileUtils::getInstance().getWritablePath()); }
