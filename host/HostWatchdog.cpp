#include "host/HostWatchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

HostWatchdog::HostWatchdog(double seconds) {
    if (seconds > 0) watcher = std::thread([this, seconds] { watch(seconds); });
}

HostWatchdog::~HostWatchdog() {
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    done.notify_all();
    if (watcher.joinable()) watcher.join();
}

void HostWatchdog::watch(double seconds) {
    std::unique_lock<std::mutex> guard(lock);
    const auto limit = std::chrono::duration<double>(seconds);
    if (done.wait_for(guard, limit, [this] { return finished; })) return;
    // The game thread may be anywhere, so nothing of the program's state is
    // touched: one line, straight to the descriptor, and out.
    char line[128];
    int n = std::snprintf(line, sizeof line, "qnrun: the run exceeded --timeout %g seconds\n", seconds);
    if (n > 0) (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
    _exit(kExitStatus);
}
