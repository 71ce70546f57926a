#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace qntest {

// A game directory in a temporary folder driven the way the program drives
// it: scripts run on MyGame with the application libraries, frames are the
// director's main loop on the virtual clock, and every log line is recorded.
// Each fixture starts from a fresh director and a fresh MyGame.
class StageEnv {
public:
    StageEnv();
    ~StageEnv();
    StageEnv(const StageEnv&) = delete;
    StageEnv& operator=(const StageEnv&) = delete;

    // Writes URL + ".xml" from a listing (see assemble).
    void write(const std::string& url, const std::string& listing);
    // Writes the listing as "test/main.qns" and runs it to its end as a
    // one-shot script of MyGame.
    void call(const std::string& listing);
    // n frames of the director's main loop, each advancing script time by
    // frameMs; stops early when the main loop has ended.
    void frames(int n, double frameMs = 1000.0 / 60);

    const std::string& dir() const { return temp.path(); }

    TempDir temp;
    std::vector<std::string> log;
};

}  // namespace qntest
