#include "stage/HandleEngineFunc.h"

#include "engine/base/Director.h"
#include "engine/base/StoredSettings.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "stage/GameLayer.h"
#include "stage/GuideLayer.h"
#include "stage/LockScreenLayer.h"
#include "stage/StageState.h"

using qn::QNOrder;
using qn::QNScript;
using qn::QNVar;

namespace {

const qn::QNOrderEntry kOrders[] = {
    {"quitGame", qn::orderMethod(&HandleEngineFunc::quitGame), {"quitGame();//\xcd\xcb\xb3\xf6\xd3\xce\xcf\xb7", "quitGame();//退出游戏"}},
    {"getFrameSize", qn::orderMethod(&HandleEngineFunc::getFrameSize), {"getFrameSize(w,h);//\xbb\xf1\xc8\xa1\xc6\xc1\xc4\xbb\xce\xef\xc0\xed\xb3\xdf\xb4\xe7", "getFrameSize(w,h);//获取屏幕物理尺寸"}},
    {"initGame", qn::orderMethod(&HandleEngineFunc::initGame), {"initGame(width,height,winType,fps);//\xb3\xf5\xca\xbc\xbb\xaf\xd3\xce\xcf\xb7", "initGame(width,height,winType,fps);//初始化游戏"}},
    {"showFPS", qn::orderMethod(&HandleEngineFunc::showFPS), {"showFPS(isShow);//\xca\xc7\xb7\xf1\xcf\xd4\xca\xbe" "fps\xb5\xc8\xd0\xc5\xcf\xa2", "showFPS(isShow);//是否显示fps等信息"}},
    {"createStage", qn::orderMethod(&HandleEngineFunc::createStage), {"createStage();//\xb4\xb4\xbd\xa8\xce\xe8\xcc\xa8", "createStage();//创建舞台"}},
    {"activeGame", qn::orderMethod(&HandleEngineFunc::activeGame), {"activeGame(isActive);//\xca\xc7\xb7\xf1\xbc\xa4\xbb\xee\xd3\xce\xcf\xb7", "activeGame(isActive);//是否激活游戏"}},
    {"lockScreen", qn::orderMethod(&HandleEngineFunc::lockScreen), {"lockScreen(isLock);//\xca\xc7\xb7\xf1\xcb\xf8\xc6\xc1", "lockScreen(isLock);//是否锁屏"}},
    {"setKeyCallback", qn::orderMethod(&HandleEngineFunc::setKeyCallback), {"setKeyCallback(keyStr,callbackScriptUrl);//\xc9\xe8\xd6\xc3\xb0\xb4\xbc\xfc\xbb\xd8\xb5\xf7", "setKeyCallback(keyStr,callbackScriptUrl);//设置按键回调"}},
    // The guide orders come here: guideReset, guideRect, guideCircle,
    // guideTestTouch, guide, guideIsActive.
    {"localSet", qn::orderMethod(&HandleEngineFunc::localSet), {"localSet(key,strVal);//\xb1\xa3\xb4\xe6\xb1\xbe\xb5\xd8\xd7\xd6\xb7\xfb\xb4\xae", "localSet(key,strVal);//保存本地字符串"}},
    {"localGet", qn::orderMethod(&HandleEngineFunc::localGet), {"strVal=localGet(key);//\xbb\xf1\xc8\xa1\xb1\xbe\xb5\xd8\xd7\xd6\xb7\xfb\xb4\xae", "strVal=localGet(key);//获取本地字符串"}},
    {"localDir", qn::orderMethod(&HandleEngineFunc::localDir), {"strDir=localDir();//\xbb\xf1\xc8\xa1\xb1\xbe\xb5\xd8\xbf\xc9\xd0\xb4\xc4\xbf\xc2\xbc\xc2\xb7\xbe\xb6", "strDir=localDir();//获取本地可写目录路径"}},
};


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

HandleEngineFunc::HandleEngineFunc() : guideStartClock(std::clock()) {}

qn::QNOrderTable HandleEngineFunc::orders() const { return qn::orderTable(kOrders); }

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
    StageState::get().setScreenLocked(o->getParam(1)->toUint() != 0);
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
