#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends a run that outlives its time limit in wall-clock time, or that
// SIGINT or SIGTERM asks to end, so that its outputs are still written: one
// "qnrun:" line, then the run loop sees stopRequested() between two frames,
// writes the report, dump, snapshot and sound, and exits with status 4
// (timeout) or 128 + the signal. A frame that does not end within a quarter
// of a second has its scripts stopped between two orders
// (QNScript::setStopRequested); a run that has still not reached its
// outputs 2 s after that ends at once (_exit with the same status), and so
// does a second signal. A time limit of 0 or less watches only the signals.
class HostWatchdog {
public:
    enum class Cause { None, Timeout, Signal };

    // Blocks SIGINT and SIGTERM in the calling thread and so in every thread
    // started after it: make it before any other thread.
    explicit HostWatchdog(double seconds);
    ~HostWatchdog();
    HostWatchdog(const HostWatchdog&) = delete;
    HostWatchdog& operator=(const HostWatchdog&) = delete;

    // The run loop's look, once a frame.
    bool stopRequested() const { return cause.load(std::memory_order_acquire) != Cause::None; }
    Cause getCause() const { return cause.load(std::memory_order_acquire); }
    // 4 for a timeout, 128 + the signal for a signal, 0 for neither.
    int exitStatus() const;
    // The wait for the next frame, cut short by a stop.
    void sleepUntil(std::chrono::steady_clock::time_point when);
    // The run loop has ended and the outputs are being written: a stop from
    // here on waits for them (up to kOutputSeconds). `stopScripts` when the
    // run ended for a stop, so that no script of the shutdown runs forever.
    void writingOutputs(bool stopScripts);

    static constexpr int kExitStatus = 4;
    static constexpr double kFrameGrace = 0.25;   // before stuck scripts are stopped
    static constexpr double kStopSeconds = 2;     // then before qnrun exits at once
    static constexpr double kOutputSeconds = 30;  // for the outputs once they are being written

private:
    void watch(double seconds);
    // A signal within `seconds`; 0 for none. Wakes early when finished.
    int waitSignal(double seconds);
    void exitNow(const char* why);

    std::atomic<Cause> cause{Cause::None};
    std::atomic<int> signalNumber{0};
    std::atomic<bool> outputs{false};
    std::atomic<bool> finished{false};
    std::mutex lock;
    std::condition_variable wake;  // the run loop's sleep
    std::thread watcher;
};
