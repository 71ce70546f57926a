#pragma once

#include <string>
#include <vector>

#include "app/QNLibraries.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"
#include "support/ProbeLibrary.h"

namespace qntest {

// A game frame that records what scripts report and trace. Every script it
// hosts gets the core libraries and the probe orders (step, wait, fail, raise, setH).
class TestFrame : public qn::QNGameFrame {
public:
    TestFrame() { qn::usePlatformFiles(); }
    ~TestFrame() override { shutdown(); }

    void onRunError(const std::string& text) override { errors.push_back(text); }
    void onTrace(const std::string& text) override { traces.push_back(text); }
    void onTrace2(const std::string& text) override { traces2.push_back(text); }
    void onRegHandler(qn::QNScript* s) override {
        qn::registerCoreLibraries(*s);
        s->regHandler(std::make_unique<ProbeLibrary>(), "Probe");
    }

    // Runs update n times.
    void frames(int n) {
        for (int i = 0; i < n; ++i) update(0);
    }

    std::vector<std::string> errors;
    std::vector<std::string> traces;
    std::vector<std::string> traces2;
};

}  // namespace qntest
