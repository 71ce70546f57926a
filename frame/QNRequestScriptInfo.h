#pragma once

#include <cstdint>
#include <string>

#include "runtime/QNBuf.h"

namespace qn {

// A queued request script or a pending timeout.
struct QNRequestScriptInfo {
    uint32_t delay = 0;     // ms to wait (timeouts only)
    double startClock = 0;  // script clock when the entry was made, ms
    std::string url;
    container::QNBuf buf;   // a copy of the bytes to hand to the script
    bool isWait = false;    // made by waitForRequestScript
};

}  // namespace qn
