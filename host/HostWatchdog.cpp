/*
 * Ends a run on a time limit, SIGINT or SIGTERM from a separate watcher thread. The watcher
 * records the cause and wakes sleepers, gives the frame and then its scripts time to stop, and
 * finally bounds the writing of the outputs, leaving the process if a stage overruns. The run's
 * side reports progress through writingOutputs() and ends the watch by destroying the object.
 */
#include "host/HostWatchdog.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/QNScript.h"

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Straight to the descriptor: the game thread may hold stdio's lock.
void line(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace

HostWatchdog::HostWatchdog(double seconds) {
    // The signals wait for the watcher, which takes them with sigtimedwait:
    // no handler runs in the middle of the game's code.
    const sigset_t set = stopSignals();
    // Blocked before the thread starts because new threads inherit the mask. A thread that already
    // runs keeps its own mask and could still be ended by the signal, so this object has to be
    // built before others are started.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher = std::thread([this, seconds] { watch(seconds); });
}

HostWatchdog::~HostWatchdog() {
    // Must be set before the signal is sent, or the watcher would take this SIGTERM for a request
    // to stop.
    finished.store(true);
    // Wakes the watcher's wait; it sees `finished` first.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
}

int HostWatchdog::exitStatus() const {
    switch (getCause()) {
        case Cause::None: return 0;
        case Cause::Timeout: return kExitStatus;
        // SIGINT, number 2, gives 130 and SIGTERM, number 15, gives 143.
        case Cause::Signal: return 128 + signalNumber.load();
    }
    return 0;
}

void HostWatchdog::sleepUntil(std::chrono::steady_clock::time_point when) {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait_until(guard, when, [this] { return stopRequested(); });
}

void HostWatchdog::writingOutputs(bool stopScripts) {
    if (stopScripts) qn::QNScript::setStopRequested(true);
    outputs.store(true);
}

int HostWatchdog::waitSignal(double seconds) {
    const sigset_t set = stopSignals();
    timespec wait{};
    if (seconds < 0) seconds = 0;
    wait.tv_sec = static_cast<time_t>(seconds);
    // For 2.25 seconds tv_sec is 2 and tv_nsec 250000000.
    wait.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    for (;;) {
        siginfo_t info;
        // Waits above 1e8 seconds have no limit at all; watch() passes 1e9 when no timeout is set.
        const int got = seconds > 1e8 ? sigwaitinfo(&set, &info) : sigtimedwait(&set, &info, &wait);
        if (got < 0 && errno == EINTR) continue;
        return got < 0 || finished.load() ? 0 : got;
    }
}

void HostWatchdog::exitNow(const char* why) {
    line(why);
    // _exit runs no destructors or exit handlers, which could wait on a stuck game thread. The
    // status comes from `cause`, so that must be stored first.
    _exit(exitStatus());
}

void HostWatchdog::watch(double seconds) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto since = [](clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); };
    // Until the time limit or a signal.
    int got = 0;
    for (;;) {
        const double left = seconds > 0 ? seconds - since(start) : 1e9;
        if (left <= 0) break;
        got = waitSignal(left);
        if (finished.load()) return;
        if (got) break;
    }
    char text[160];
    if (got) {
        signalNumber.store(got);
        std::snprintf(text, sizeof text, "qnrun: stopped by %s; writing the outputs\n",
                      got == SIGINT ? "SIGINT" : "SIGTERM");
    } else {
        std::snprintf(text, sizeof text, "qnrun: the run exceeded --timeout %g seconds\n", seconds);
    }
    {
        // Taken so that the change cannot fall between sleepUntil()'s test and its wait, where the
        // notification would be missed.
        std::lock_guard<std::mutex> guard(lock);
        cause.store(got ? Cause::Signal : Cause::Timeout, std::memory_order_release);
    }
    wake.notify_all();
    line(text);
    // The frame ends, or its stuck scripts are stopped; then the outputs.
    const auto asked = clock::now();
    bool scriptsStopped = false;
    while (!outputs.load()) {
        if (!scriptsStopped && since(asked) >= kFrameGrace) {
            qn::QNScript::setStopRequested(true);
            scriptsStopped = true;
        }
        if (since(asked) >= kFrameGrace + kStopSeconds)
            exitNow("qnrun: the run did not stop within 2 seconds; exiting without its outputs\n");
        // The short wait also paces this loop, which looks at `outputs` about every 10 ms.
        if (waitSignal(0.01)) exitNow("qnrun: a second signal; exiting at once\n");
        if (finished.load()) return;
    }
    // Outputs being written: a second signal or the outputs' own limit.
    for (;;) {
        // Counted from `asked`, so time spent stopping the frame is taken off the outputs' limit.
        const double left = kOutputSeconds - since(asked);
        if (left <= 0) exitNow("qnrun: the outputs took too long; exiting\n");
        const int again = waitSignal(left);
        if (finished.load()) return;
        if (again) exitNow("qnrun: a second signal; exiting at once\n");
    }
}
