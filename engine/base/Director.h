#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/Types.h"

namespace engine {

class ActionManager;
class GLView;
class KeypadDispatcher;
class Renderer;
class Scene;
class Scheduler;
class TouchDispatcher;

// The frame loop and the scene stack. The host calls mainLoop once a frame
// with the elapsed time; scene changes take effect at once.
class Director {
public:
    static Director& getInstance();
    ~Director();

    GLView* getOpenGLView() const { return view.get(); }
    void setOpenGLView(std::shared_ptr<GLView> glView);
    // The design size (the frame size without one); zero without a view.
    Size getWinSize() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;

    // The first scene. With a scene running already it replaces the stack.
    void runWithScene(const std::shared_ptr<Scene>& scene);
    // The new scene runs on top; the old one stays beneath, not running.
    void pushScene(const std::shared_ptr<Scene>& scene);
    void popScene();
    void replaceScene(const std::shared_ptr<Scene>& scene);
    std::shared_ptr<Scene> getRunningScene() const;
    std::size_t getSceneCount() const { return scenes.size(); }

    // Seconds between frames; the host paces its loop by it.
    void setAnimationInterval(double seconds) { animationInterval = seconds; }
    double getAnimationInterval() const { return animationInterval; }
    // While the animation is stopped frames do nothing: no actions, no
    // updates, no timers.
    void startAnimation() { animating = true; }
    void stopAnimation() { animating = false; }
    bool isAnimating() const { return animating; }

    // Ends the main loop: the scenes are taken down after the current frame
    // and mainLoop returns false from then on.
    void end() { ended = true; }
    bool isEnded() const { return ended; }

    void setDisplayStats(bool show) { displayStats = show; }
    bool isDisplayStats() const { return displayStats; }

    // One frame: actions step, then the scheduler runs what other threads
    // posted for the main thread (such as completed HTTP requests), then
    // per-frame updates and timers. False once the loop has ended.
    bool mainLoop(float dt);
    uint64_t getTotalFrames() const { return totalFrames; }

    Scheduler& getScheduler() { return *scheduler; }
    ActionManager& getActionManager() { return *actions; }
    TouchDispatcher& getTouchDispatcher() { return *touches; }
    KeypadDispatcher& getKeypadDispatcher() { return *keys; }
    Renderer& getRenderer() { return *renderer; }

    // Back to the state of a freshly started program: no view, no scenes,
    // empty scheduler and dispatchers, animation running.
    void reset();

private:
    Director();
    void purgeScenes();

    std::shared_ptr<GLView> view;
    std::vector<std::shared_ptr<Scene>> scenes;
    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<ActionManager> actions;
    std::unique_ptr<TouchDispatcher> touches;
    std::unique_ptr<KeypadDispatcher> keys;
    std::unique_ptr<Renderer> renderer;
    double animationInterval = 1.0 / 60;
    bool animating = true;
    bool ended = false;
    bool displayStats = false;
    uint64_t totalFrames = 0;
};

}  // namespace engine
