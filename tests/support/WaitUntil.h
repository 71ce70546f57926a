#pragma once

#include <chrono>
#include <thread>

namespace qntest {

// Runs `step` (a frame, a poll of the I/O service) until `done` holds or
// `limit` has passed, pausing `pause` after each step; true when it holds.
// Tests wait on a condition with a deadline, never on a fixed sleep.
template <class Done, class Step>
bool waitUntil(Done&& done, Step&& step, std::chrono::steady_clock::duration limit,
               std::chrono::steady_clock::duration pause = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace qntest
