#pragma once

#include <memory>
#include <string>

#include "frame/QNGameFrame.h"

namespace engine {
class Scene;
}

// The one game frame of the program: runs the three life-cycle scripts,
// registers the application's order libraries on every script, sends every
// report and trace line to the engine log, and holds the application-wide
// state that the presentation libraries share.
class MyGame : public qn::QNGameFrame {
public:
    static MyGame& getSingleton();
    // Ends the singleton now (the host's orderly shutdown); a later
    // getSingleton makes a new one.
    static void destroySingleton();

    ~MyGame() override;

    bool onInit();
    void onFore();
    void onBack();

    void onRunError(const std::string& text) override;
    void onTrace(const std::string& text) override;
    void onTrace2(const std::string& text) override;
    void onRegHandler(qn::QNScript* script) override;

    // Ends the director's main loop, which ends the program.
    void quit();
    bool isQuitRequested() const;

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

private:
    MyGame() = default;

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
