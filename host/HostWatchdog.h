#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the program with exit status 4 and one "qnrun:" line when the run
// outlives its time limit in wall-clock time, whatever the game thread is
// doing (an endless one-shot script has no order budget). A limit of 0 or
// less watches nothing.
class HostWatchdog {
public:
    explicit HostWatchdog(double seconds);
    ~HostWatchdog();
    HostWatchdog(const HostWatchdog&) = delete;
    HostWatchdog& operator=(const HostWatchdog&) = delete;

    static constexpr int kExitStatus = 4;

private:
    void watch(double seconds);

    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watcher;
};
