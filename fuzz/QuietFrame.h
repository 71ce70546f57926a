#pragma once

#include <cstdint>
#include <string>

#include "app/QNLibraries.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"

namespace qnfuzz {

// A game frame that records nothing: fuzz targets care only that orders
// neither crash nor misbehave under the sanitizers.
class QuietFrame : public qn::QNGameFrame {
public:
    QuietFrame() { qn::usePlatformFiles(); }
    ~QuietFrame() override { shutdown(); }
    void onRunError(const std::string&) override {}
    void onTrace(const std::string&) override {}
    void onTrace2(const std::string&) override {}
    void onRegHandler(qn::QNScript* s) override { qn::registerCoreLibraries(*s); }
};

// Runs the script to its end, stepping over every order that fails (which
// would otherwise be retried forever), so each order of the script is tried
// once on whatever state the earlier ones left.
inline void runPastFailures(qn::QNScript& script) {
    for (uint32_t guard = 0; guard <= script.getOrderCount() && script.run(0); ++guard) script.nextOrder();
}

}  // namespace qnfuzz
