/*
 * Serves script time from a steady wall clock or, once switched, from an atomic counter that
 * advance moves; tick subtracts a start taken once from whichever clock was on.
 */
#include "runtime/QNClock.h"

#include <atomic>
#include <chrono>

namespace qn {

namespace {

std::atomic<bool> virtualOn{false};
std::atomic<double> virtualNow{0};
// Script thread only.
bool tickStarted = false;
double tickStart = 0;

double wallNow() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

}  // namespace

double QNClock::now() { return virtualOn.load() ? virtualNow.load() : wallNow(); }

void QNClock::useVirtual(bool on) {
    if (on && !virtualOn.load()) virtualNow.store(0);
    virtualOn.store(on);
}

bool QNClock::isVirtual() { return virtualOn.load(); }

void QNClock::advance(double ms) {
    if (!virtualOn.load()) return;
    double cur = virtualNow.load();
    // A failed exchange reloads cur, so ms is added to the newest value and no concurrent advance
    // is lost.
    while (!virtualNow.compare_exchange_weak(cur, cur + ms)) {
    }
}

void QNClock::startTick() {
    if (tickStarted) return;
    tickStarted = true;
    tickStart = now();
}

double QNClock::tick() {
    startTick();
    return now() - tickStart;
}

}  // namespace qn
