#pragma once

#include <string>

// A node due to be taken from its parent: node2Part's timed removal.
struct QNParticleNodeInfo {
    std::string nodeUrl;
    double startTick = 0;  // QNGlobal::tick at registration, ms
    double dt = 0;         // ms after which the node goes
};
