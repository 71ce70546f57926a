#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame/QNGameFrame.h"
#include "stage/StageState.h"

// The one game frame of the program: runs the three life-cycle scripts,
// registers every order library on every script, sends every report and
// trace line to the engine log, and holds the application-wide state that
// the presentation libraries share.
class MyGame : public qn::QNGameFrame, public StageState {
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
    void onScriptError(const qn::QNScript& script, uint32_t order, const std::string& text) override;
    void onTrace(const std::string& text) override;
    void onTrace2(const std::string& text) override;
    void onRegHandler(qn::QNScript* script) override;

    // Told of every error report, after its log line: a host that judges a
    // run (qnrun's strict runs and report) watches through it. `script` is
    // the script the report came from and `order` the index of its order
    // there (QNScriptChain::of gives the way it was reached); null for a
    // report of no script's order (a script that cannot be loaded). Reports
    // made once the frame is halted are neither logged nor observed.
    using RunErrorObserver =
        std::function<void(const std::string& text, const qn::QNScript* script, uint32_t order)>;
    void setRunErrorObserver(RunErrorObserver observer) { runErrorObserver = std::move(observer); }

private:
    MyGame();

    RunErrorObserver runErrorObserver;
};
