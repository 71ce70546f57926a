#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/QNLibraries.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"

// The game frame of the benchmarks: every script gets the core libraries;
// reports are kept and printed, since a benchmark that fails its scripts
// measures nothing.
class BenchFrame : public qn::QNGameFrame {
public:
    BenchFrame() { qn::usePlatformFiles(); }
    ~BenchFrame() override { shutdown(); }
    void onRunError(const std::string& text) override {
        errors.push_back(text);
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    void onTrace(const std::string&) override {}
    void onTrace2(const std::string&) override {}
    void onRegHandler(qn::QNScript* s) override { qn::registerCoreLibraries(*s); }

    std::vector<std::string> errors;
};
