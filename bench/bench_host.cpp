// The cost of an empty frame through qnrun: a game that builds its stage and
// then does nothing, run headless under --virtual-time (what a studio's CI
// pays every frame of a long scenario). The figure is the slope between a
// short and a long run, so start-up and shutdown drop out; the median of
// rounds taken in turn, on one processor.
#include <spawn.h>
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

constexpr long kShort = 100000;
constexpr long kLong = 2100000;
constexpr int kRounds = 5;
constexpr double kTargetUs = 0.5;

// Seconds that qnrun takes to run the game for `frames` frames.
double runSeconds(const std::string& game, long frames) {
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
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("qnrun failed");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    char pattern[] = "/tmp/bench_host_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string game = pattern;
    std::filesystem::create_directories(game + "/script/gameFrame");
    std::ofstream(game + "/script/gameFrame/onInit.qns.xml") << qntest::assemble(kOnInit);
    const int cpu = stayOnThisProcessor();
    std::vector<double> slopes;
    try {
        for (int round = 0; round < kRounds; ++round) {
            const double shortRun = runSeconds(game, kShort);
            const double longRun = runSeconds(game, kLong);
            slopes.push_back((longRun - shortRun) / double(kLong - kShort) * 1e6);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_host: %s\n", e.what());
        std::filesystem::remove_all(game);
        return 1;
    }
    std::filesystem::remove_all(game);
    std::sort(slopes.begin(), slopes.end());
    const double median = slopes[slopes.size() / 2];
    std::printf("processor %d, %d rounds of %ld and %ld frames\n", cpu, kRounds, kShort, kLong);
    std::printf("  %-36s %7.3f us per frame (target <= %.1f us: %s)\n", "empty frame through qnrun", median,
                kTargetUs, median <= kTargetUs ? "holds" : "MISSED");
    return 0;
}
