/*
 * Sends log lines to a replaceable sink, or to standard error with a line feed added, and passes
 * asset failures on to a second observer; one mutex guards both slots.
 */
#include "engine/base/Log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

Log::Sink& currentSink() {
    static Log::Sink sink;
    return sink;
}

Log::Sink& assetObserver() {
    static Log::Sink observer;
    return observer;
}

}  // namespace

void Log::write(std::string_view line) {
    std::lock_guard<std::mutex> guard(sinkLock());
    Sink& sink = currentSink();
    if (sink) {
        // Runs with the lock held, so lines from different threads do not mix, and a sink must not
        // call Log itself: the mutex is not recursive.
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void Log::assetFailed(std::string_view line) {
    write(line);
    Sink observer;
    {
        std::lock_guard<std::mutex> guard(sinkLock());
        observer = assetObserver();
    }
    // Outside the lock: the observer may log.
    if (observer) observer(line);
}

void Log::setAssetObserver(Sink observer) {
    std::lock_guard<std::mutex> guard(sinkLock());
    assetObserver() = std::move(observer);
}

void Log::setSink(Sink sink) {
    std::lock_guard<std::mutex> guard(sinkLock());
    currentSink() = std::move(sink);
}

}  // namespace engine
