#pragma once

#include <string>
#include <vector>

#include "frame/QNGameFrame.h"

namespace qntest {

// A game frame that records what scripts report and trace.
class TestFrame : public qn::QNGameFrame {
public:
    ~TestFrame() override { shutdown(); }

    void onRunError(const std::string& text) override { errors.push_back(text); }
    void onTrace(const std::string& text) override { traces.push_back(text); }
    void onTrace2(const std::string& text) override { traces2.push_back(text); }
    void onRegHandler(qn::QNScript*) override {}

    // Runs update n times.
    void frames(int n) {
        for (int i = 0; i < n; ++i) update(0);
    }

    std::vector<std::string> errors;
    std::vector<std::string> traces;
    std::vector<std::string> traces2;
};

}  // namespace qntest
