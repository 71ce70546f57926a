/*
 * Keeps a stack of scenes whose last entry is the running one, and drives actions and scheduled
 * work once per frame. A scene gets onEnter when it becomes the top, onExit when it stops being
 * so, and cleanup when it leaves the stack. Once the ended flag is seen, the main loop empties the
 * stack and returns false until a reset.
 */
#include "engine/base/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/KeypadDispatcher.h"
#include "engine/base/Scheduler.h"
#include "engine/base/TouchDispatcher.h"
#include "engine/platform/GLView.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace engine {

Director& Director::getInstance() {
    static Director instance;
    return instance;
}

Director::Director()
    : scheduler(std::make_unique<Scheduler>()),
      actions(std::make_unique<ActionManager>()),
      touches(std::make_unique<TouchDispatcher>()),
      keys(std::make_unique<KeypadDispatcher>()),
      renderer(std::make_unique<Renderer>()) {}

// The body runs before the members are destroyed, so scenes leave while the scheduler, actions and
// dispatchers still exist.
Director::~Director() { purgeScenes(); }

void Director::setOpenGLView(std::shared_ptr<GLView> glView) { view = std::move(glView); }

Size Director::getWinSize() const { return view ? view->getDesignResolutionSize() : Size(); }

Size Director::getVisibleSize() const { return view ? view->getVisibleSize() : Size(); }

Vec2 Director::getVisibleOrigin() const { return view ? view->getVisibleOrigin() : Vec2(); }

void Director::runWithScene(const std::shared_ptr<Scene>& scene) {
    if (!scene) return;
    if (!scenes.empty()) {
        replaceScene(scene);
        return;
    }
    scenes.push_back(scene);
    scene->onEnter();
}

void Director::pushScene(const std::shared_ptr<Scene>& scene) {
    if (!scene) return;
    // The covered scene gets no cleanup, because popScene will enter it again.
    if (!scenes.empty()) scenes.back()->onExit();
    scenes.push_back(scene);
    scene->onEnter();
}

void Director::popScene() {
    if (scenes.empty()) return;
    // This reference keeps the scene alive through its callbacks after the stack has let go;
    // during them getRunningScene already gives the scene below, or null.
    std::shared_ptr<Scene> top = scenes.back();
    scenes.pop_back();
    top->onExit();
    top->cleanup();
    if (!scenes.empty()) scenes.back()->onEnter();
}

void Director::replaceScene(const std::shared_ptr<Scene>& scene) {
    if (!scene) return;
    if (scenes.empty()) {
        runWithScene(scene);
        return;
    }
    std::shared_ptr<Scene> top = scenes.back();
    scenes.back() = scene;
    top->onExit();
    top->cleanup();
    scene->onEnter();
}

std::shared_ptr<Scene> Director::getRunningScene() const { return scenes.empty() ? nullptr : scenes.back(); }

bool Director::mainLoop(float dt) {
    if (ended) {
        purgeScenes();
        return false;
    }
    // While not animating, neither time nor the frame count moves, but ended is still checked.
    if (animating) {
        actions->update(dt);
        scheduler->update(dt);
        ++totalFrames;
    }
    // Checked again because the updates may have set it; the scenes then go in this same call.
    if (ended) {
        purgeScenes();
        return false;
    }
    return true;
}

void Director::purgeScenes() {
    if (scenes.empty()) return;
    std::vector<std::shared_ptr<Scene>> old;
    // Emptying the member first makes a nested purge return at once. Only the top gets onExit, as
    // those below had theirs when they were covered.
    old.swap(scenes);
    old.back()->onExit();
    for (auto& s : old) s->cleanup();
}

void Director::reset() {
    // Scenes go first, so the clears below also drop anything their callbacks registered.
    purgeScenes();
    scheduler->clear();
    actions->clear();
    touches->clear();
    keys->clear();
    renderer->clearCalls();
    view.reset();
    animationInterval = 1.0 / 60;
    animating = true;
    ended = false;
    displayStats = false;
    totalFrames = 0;
}

}  // namespace engine
