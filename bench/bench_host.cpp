// What a game costs through qnrun, run headless under --virtual-time:
//  1. an empty frame: a game that builds its stage and then does nothing
//     (what a studio's CI pays every frame of a long scenario), as the slope
//     between a short and a long run, so start-up and shutdown drop out;
//  2. idle processes: a game whose onInit starts N processes that each poll
//     their empty queue, for N = 1,000 and 5,000: the time (start, three
//     turns, release) and the peak memory each process adds to the empty
//     game's. One process alone is lost in the noise of a process start;
//     bench_script measures it in-process.
// Medians of rounds taken in turn, on one processor.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/OneProcessor.h"
#include "support/MidCode.h"

extern char** environ;

namespace {

const char* const kOnInit = R"(
v r
v w n 960
v h n 640
v fit n 2
v fps n 60
o initGame r w h fit fps
o createStage r
)";

// onInit with a loop of pCreate before its end, and the process it starts.
std::string startingProcesses(int count) {
    return std::string(kOnInit) + "v i n 0\nv n n " + std::to_string(count) +
           "\nv c\nv url s \"script/poll.qns\"\nv loop n 2\n"
           "o pCreate r url\no ++ i i\no < c i n\no if_goto r c loop\n";
}

constexpr int kProcessCounts[] = {1000, 5000};
constexpr double kTargetMbPer1000 = 8;

constexpr long kShort = 100000;
constexpr long kLong = 1100000;
constexpr int kRounds = 5;
constexpr double kTargetUs = 0.5;

struct Run {
    double seconds;
    double peakBytes;
};

// What qnrun takes to run the game for `frames` frames.
Run run(const std::string& game, long frames) {
    const std::string count = std::to_string(frames);
    std::vector<std::string> words = {QN_QNRUN_PATH, "--virtual-time", "--frames", count, game};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start qnrun");
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("qnrun failed");
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss) * 1024};
}

std::string makeGame(const std::string& onInit) {
    char pattern[] = "/tmp/bench_host_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    const std::string game = pattern;
    std::filesystem::create_directories(game + "/script/gameFrame");
    std::ofstream(game + "/script/gameFrame/onInit.qns.xml") << qntest::assemble(onInit);
    std::ofstream(game + "/script/poll.qns.xml") << qntest::assemble(kBenchPoller);
    return game;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const int cpu = stayOnThisProcessor();
    std::vector<std::string> games;
    try {
        games.push_back(makeGame(kOnInit));
        for (int count : kProcessCounts) games.push_back(makeGame(startingProcesses(count)));
        std::vector<double> slopes;
        std::vector<std::vector<double>> startUs(std::size(kProcessCounts)), bytes(std::size(kProcessCounts));
        for (int round = 0; round < kRounds; ++round) {
            const Run shortRun = run(games[0], kShort);
            const Run longRun = run(games[0], kLong);
            slopes.push_back((longRun.seconds - shortRun.seconds) / double(kLong - kShort) * 1e6);
            const Run empty = run(games[0], 3);
            for (std::size_t i = 0; i < std::size(kProcessCounts); ++i) {
                const Run busy = run(games[i + 1], 3);
                startUs[i].push_back((busy.seconds - empty.seconds) / kProcessCounts[i] * 1e6);
                bytes[i].push_back((busy.peakBytes - empty.peakBytes) / kProcessCounts[i]);
            }
        }
        for (const std::string& game : games) std::filesystem::remove_all(game);
        std::printf("processor %d, %d rounds\n", cpu, kRounds);
        const double frame = median(slopes);
        std::printf("  %-36s %7.3f us per frame (target <= %.1f us: %s)\n", "empty frame through qnrun", frame,
                    kTargetUs, frame <= kTargetUs ? "holds" : "MISSED");
        const double thousand = median(startUs[0]);
        for (std::size_t i = 0; i < std::size(kProcessCounts); ++i) {
            const double us = median(startUs[i]), each = median(bytes[i]);
            std::printf("  %-5d idle processes through qnrun: %6.2f us and %7.0f bytes each", kProcessCounts[i], us,
                        each);
            if (kProcessCounts[i] == 1000)
                std::printf(" (target <= %.0f MB for 1,000: %.1f MB, %s)", kTargetMbPer1000, each * 1000 / 1e6,
                            each * 1000 <= kTargetMbPer1000 * 1e6 ? "holds" : "MISSED");
            if (kProcessCounts[i] == 5000)
                std::printf(" (per process %.2fx of 1,000's: %s)", us / thousand, us <= 1.5 * thousand ? "flat" : "NOT FLAT");
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_host: %s\n", e.what());
        for (const std::string& game : games) std::filesystem::remove_all(game);
        return 1;
    }
    return 0;
}
