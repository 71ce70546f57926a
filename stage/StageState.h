#pragma once

#include <memory>
#include <string>

namespace engine {
class Scene;
}
namespace qn {
class QNGameFrame;
}

// The application-wide state the presentation libraries and layers share:
// the stage scene, the design size, the screen, touch-layer and guide locks
// and the key scripts, with the game frame they drive. The application's one
// game frame holds it, and there is one at a time; get() reaches it.
class StageState {
public:
    // The live state; with none (before the game frame or after its end) an
    // idle one that drives no frame.
    static StageState& get();

    StageState(const StageState&) = delete;
    StageState& operator=(const StageState&) = delete;

    // The frame whose scripts the stage runs; null in the idle state.
    qn::QNGameFrame* getGameFrame() const { return gameFrame; }

    // The stage built by createStage; null before it (or once the engine
    // has let it go).
    std::shared_ptr<engine::Scene> getStageScene() const { return stageScene.lock(); }
    void setStageScene(const std::shared_ptr<engine::Scene>& scene) { stageScene = scene; }
    double getDesignWidth() const { return designWidth; }
    double getDesignHeight() const { return designHeight; }
    void setDesignSize(double width, double height) { designWidth = width, designHeight = height; }
    bool isScreenLocked() const { return screenLocked; }
    void setScreenLocked(bool locked) { screenLocked = locked; }
    // Touch layers start locked: scripts unlock them with lockTouchLayer(0).
    bool isTouchLayerLocked() const { return touchLayerLocked; }
    void setTouchLayerLocked(bool locked) { touchLayerLocked = locked; }
    bool isGuideActive() const { return guideActive; }
    void setGuideActive(bool active) { guideActive = active; }
    // Request scripts of the back and menu keys; empty: the key does nothing.
    const std::string& getBackKeyScript() const { return backKeyScript; }
    void setBackKeyScript(const std::string& url) { backKeyScript = url; }
    const std::string& getMenuKeyScript() const { return menuKeyScript; }
    void setMenuKeyScript(const std::string& url) { menuKeyScript = url; }

    // Ends the director's main loop, which ends the program.
    void quit();
    bool isQuitRequested() const;

protected:
    // Becomes the live state until destroyed.
    explicit StageState(qn::QNGameFrame* frame);
    ~StageState();

private:
    qn::QNGameFrame* gameFrame;
    // Held weakly: the director owns the scenes.
    std::weak_ptr<engine::Scene> stageScene;
    double designWidth = 0;
    double designHeight = 0;
    bool screenLocked = false;
    bool touchLayerLocked = true;
    bool guideActive = false;
    std::string backKeyScript;
    std::string menuKeyScript;
};
