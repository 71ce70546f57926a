// What a script costs to make, with every library a game script gets (the
// core ones and the application's):
//  1. a one-shot script (the event script of every network message): made,
//     loaded from the cached mid code, run to its end and destroyed;
//  2. idle processes (each polling its empty queue with pRecv): the time to
//     start each and the memory each keeps, for 1, 1,000 and 5,000 of them,
//     so that a cost that grows with the count shows.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/QNLibraries.h"
#include "bench/BenchFrame.h"
#include "bench/BenchGame.h"
#include "frame/QNProcess.h"
#include "runtime/QNScript.h"

namespace {

const char* const kOneShot = R"(
v r
v a n 2
v b n 3
v c
o + c a b
o * c c b
)";

// The frame of a game: every script gets every library.
class GameFrame : public BenchFrame {
public:
    void onRegHandler(qn::QNScript* s) override {
        qn::registerCoreLibraries(*s);
        qn::registerApplicationLibraries(*s);
    }
};

// A game folder with the two scripts.
class GameDir : public BenchGame {
public:
    GameDir() : BenchGame("bench_script") {
        write("bench/once.qns", kOneShot);
        write("bench/poll.qns", kBenchPoller);
    }
};

std::size_t heapInUse() { return mallinfo2().uordblks; }

double oneShotNs = -1;
// Per process, by count: microseconds to start, bytes kept.
struct ProcessFigures {
    int count;
    double startUs = -1;
    double bytes = -1;
};
ProcessFigures processFigures[] = {{1}, {1000}, {5000}};

void BM_OneShotScript(benchmark::State& state) {
    GameDir dir;
    GameFrame frame;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        qn::QNScript script(&frame);
        script.setUrl("bench/once.qns");
        if (!script.loadMidCode()) {
            state.SkipWithError("the script did not load");
            break;
        }
        script.run(0);
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    oneShotNs = took.count() / static_cast<double>(state.iterations());
    if (!frame.errors.empty()) state.SkipWithError(frame.errors[0].c_str());
}

void BM_IdleProcesses(benchmark::State& state) {
    ProcessFigures& figures = processFigures[state.range(0)];
    GameDir dir;
    double startUs = 0, bytes = 0;
    for (auto _ : state) {
        GameFrame frame;
        frame.createProcess("bench/poll.qns", nullptr);  // the document cached, one-time set-ups made
        frame.update(0);
        const std::size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < figures.count; ++i) frame.createProcess("bench/poll.qns", nullptr);
        frame.update(0);  // each takes its first turn: its buffer made, waiting in pRecv
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        startUs += took.count() / figures.count;
        bytes += static_cast<double>(heapInUse() - before) / figures.count;
        if (!frame.errors.empty()) state.SkipWithError(frame.errors[0].c_str());
    }
    figures.startUs = startUs / static_cast<double>(state.iterations());
    figures.bytes = bytes / static_cast<double>(state.iterations());
    state.counters["processes"] = figures.count;
}

}  // namespace

BENCHMARK(BM_OneShotScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleProcesses)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (oneShotNs >= 0)
        std::printf("  %-36s %7.2f us (target <= 5 us: %s)\n", "one-shot script made, run, destroyed",
                    oneShotNs / 1000, oneShotNs <= 5000 ? "holds" : "MISSED");
    const ProcessFigures& one = processFigures[0];
    for (const ProcessFigures& f : processFigures) {
        if (f.startUs < 0) continue;
        std::printf("  %-5d idle processes: %7.2f us to start each, %8.0f bytes kept each", f.count, f.startUs,
                    f.bytes);
        if (f.count == 1000)
            std::printf(" (target <= 8 MB for 1,000: %.1f MB, %s)", f.bytes * 1000 / 1e6,
                        f.bytes * 1000 <= 8e6 ? "holds" : "MISSED");
        // Flat: no count costs more than 1.5 times what one costs alone.
        if (f.count > 1 && one.startUs > 0)
            std::printf(" (per process %.2fx of one: %s)", f.startUs / one.startUs,
                        f.startUs <= 1.5 * one.startUs ? "flat" : "NOT FLAT");
        std::printf("\n");
    }
    return 0;
}
