#pragma once

#include "engine/platform/Application.h"

// The application delegate: forwards the engine's life-cycle events to
// MyGame's three life-cycle scripts.
class GameApplication : public engine::Application {
public:
    GameApplication() = default;

    // MyGame runs onInit; its result is the launch result.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
