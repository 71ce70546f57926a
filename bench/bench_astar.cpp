// Path search against the literal algorithm (linked lists, membership by
// walking them, an exchange sort of the open list after every expansion), on
//  1. a 256 x 256 map with 30 % random obstacles and a walled-in goal, no
//     expansion limit: the search closes every reachable cell;
//  2. an open 256 x 256 map, corner to corner.
// Both sides must give the same result, path and grid; the ratio of their
// times is printed. The map runs several times and its best time counts; the
// literal search once (it is the slow side).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "map/QNAStartMap.h"
#include "tests/map/AStarOracle.h"

namespace {

constexpr unsigned kSize = 256;
constexpr unsigned kCell = 16;  // pixels per cell
constexpr int kRepeats = 5;
constexpr double kTargetRatio = 100;

using Grid = std::vector<uint8_t>;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

Grid cluttered() {
    Grid grid(kSize * kSize, 0);
    std::mt19937 rng(2024);
    std::bernoulli_distribution wall(0.3);
    for (uint8_t& cell : grid) cell = wall(rng) ? 1 : 0;
    // Start free; the goal free but walled in.
    grid[0] = 0;
    const unsigned last = kSize - 1;
    grid[last * kSize + last] = 0;
    grid[(last - 1) * kSize + last] = 1;
    grid[last * kSize + last - 1] = 1;
    return grid;
}

struct Scenario {
    const char* name;
    Grid grid;
};

template <class Map>
void load(Map& map, const Grid& grid) {
    for (unsigned r = 0; r < kSize; ++r)
        for (unsigned c = 0; c < kSize; ++c) map.setGrid(r, c, grid[r * kSize + c]);
}

// Loads the grid, then times the search from the first cell's middle to the
// last one's.
template <class Map>
double timedSearch(Map& map, const Grid& grid, int& result) {
    load(map, grid);
    const double half = kCell / 2.0, far = (kSize - 1) * kCell + half;
    return seconds(
        [&] { result = map.search(qn::QNPos{half, half}, qn::QNPos{far, far}, qn::QNPos{0, 0}, kCell, kCell, 0); });
}

bool sameOutcome(const qn::QNAStartMap& map, int mapResult, const astar_oracle::Map& oracle, int oracleResult) {
    if (mapResult != oracleResult) return false;
    if (!std::equal(map.getPath().begin(), map.getPath().end(), oracle.path.begin(), oracle.path.end())) return false;
    for (unsigned r = 0; r < kSize; ++r)
        for (unsigned c = 0; c < kSize; ++c)
            if (map.getGrid(r, c) != oracle.getGrid(r, c)) return false;
    return true;
}

}  // namespace

int main() {
    const Scenario scenarios[] = {
        {"256x256, 30% obstacles, goal walled in, no limit", cluttered()},
        {"256x256 open, corner to corner", Grid(kSize * kSize, 0)},
    };
    bool ok = true;
    for (const Scenario& s : scenarios) {
        qn::QNAStartMap map(kSize * kCell, kSize * kCell, kSize, kSize);
        int mapResult = 0;
        double best = 1e300;
        for (int i = 0; i < kRepeats; ++i) best = std::min(best, timedSearch(map, s.grid, mapResult));

        // QN_BENCH_MAP_ONLY: the map alone, for a profiler.
        if (std::getenv("QN_BENCH_MAP_ONLY")) {
            std::printf("%s\n  map %.3f ms\n", s.name, best * 1e3);
            continue;
        }
        astar_oracle::Map oracle(kSize * kCell, kSize * kCell, kSize, kSize);
        int oracleResult = 0;
        const double literal = timedSearch(oracle, s.grid, oracleResult);

        const bool same = sameOutcome(map, mapResult, oracle, oracleResult);
        ok = ok && same;
        std::printf("%s\n  result %d, %zu closed, path %zu cells\n", s.name, mapResult, map.getCloseList().size(),
                    map.getPath().size());
        const double ratio = literal / best;
        std::printf("  map %.3f ms, literal %.3f ms, ratio %.1fx (target >= %.0fx: %s)%s\n", best * 1e3,
                    literal * 1e3, ratio, kTargetRatio, ratio >= kTargetRatio ? "holds" : "MISSED",
                    same ? "" : "  MISMATCH");
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
