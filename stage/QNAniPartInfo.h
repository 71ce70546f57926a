#pragma once

#include <string>

// An animation part due to be removed: after dt ms, or, with dt exactly -1,
// once its animation has finished playing. The URL ends in a #tag segment.
struct QNAniPartInfo {
    static constexpr double kUntilComplete = -1;

    std::string nodeUrl;
    double startTick = 0;  // QNGlobal::tick at registration, ms
    double dt = 0;         // ms, or kUntilComplete
};
