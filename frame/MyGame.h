#pragma once

#include <memory>
#include <string>

#include "frame/QNGameFrame.h"

// The one game frame of the program: runs the three life-cycle scripts,
// registers the application's order libraries on every script and sends
// every report and trace line to the engine log.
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

    // Asks the main loop to end.
    void quit();
    bool isQuitRequested() const { return quitRequested; }

private:
    MyGame() = default;

    bool quitRequested = false;
};
