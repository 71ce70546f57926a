// The fast map against the literal search on random maps: every observable
// result must be the same, including the order of the lists, which is where a
// wrong tie order would first show.

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "map/QNAStartMap.h"
#include "tests/map/AStarOracle.h"

namespace {

using qn::QNAStartMap;
using qn::QNAStartPos;
using qn::QNPos;

// Counts how often the random cases met each kind of input or result, so that the test can tell
// when its generator has stopped covering one.
struct Outcome {
    int reached = 0;
    int notReached = 0;
    int withMaxCount = 0;
    int withOffset = 0;
    int bigFootprint = 0;
};

// Both overloads reduce a list of nodes to its cells in list order. Costs and parents are not
// compared directly; a difference there shows in the order or the path.
std::vector<QNAStartPos> cells(const std::vector<const qn::QNAStartNode*>& nodes) {
    std::vector<QNAStartPos> out;
    for (const auto* n : nodes) out.push_back(QNAStartPos{n->row, n->col});
    return out;
}

std::vector<QNAStartPos> cells(const std::list<std::unique_ptr<astar_oracle::Node>>& nodes) {
    std::vector<QNAStartPos> out;
    for (const auto& n : nodes) out.push_back(QNAStartPos{n->row, n->col});
    return out;
}

// A failed ASSERT leaves only this function, so a caller that must stop has to ask for
// HasFatalFailure itself.
void expectSame(const QNAStartMap& map, const astar_oracle::Map& oracle) {
    ASSERT_EQ(std::vector<QNAStartPos>(oracle.path.begin(), oracle.path.end()), map.getPath());
    // Equal sizes are made sure of first, because the loop moves the oracle's iterator without
    // testing for its end.
    ASSERT_EQ(oracle.pixelPath.size(), map.getPixelPath().size());
    auto it = oracle.pixelPath.begin();
    for (const QNPos& p : map.getPixelPath()) {
        // Same arithmetic on both sides: exact equality is expected.
        ASSERT_EQ(it->x, p.x);
        ASSERT_EQ(it->y, p.y);
        ++it;
    }
    ASSERT_EQ(cells(oracle.closeList), cells(map.getCloseList()));
    ASSERT_EQ(cells(oracle.openList), cells(map.getOpenList()));
    for (int r = 0; r < static_cast<int>(map.getRows()); ++r)
        for (int c = 0; c < static_cast<int>(map.getCols()); ++c)
            ASSERT_EQ(oracle.getGrid(r, c), map.getGrid(r, c)) << "cell " << r << "," << c;
}

// One random map with a few searches on it. Everything is drawn from the seed,
// so a failing seed reproduces alone.
void runCase(unsigned seed, Outcome& outcome) {
    // Adding, removing or moving a draw changes what all later draws give, and with them the map
    // that a seed stands for.
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&rng](double p) { return std::bernoulli_distribution(p)(rng); };

    unsigned rows = pick(1, 64), cols = pick(1, 64);
    unsigned cellW = pick(1, 12), cellH = pick(1, 12);
    // The extra pixels are fewer than one cell, or fewer than one per column in total, so the
    // whole-number division still gives the drawn cell size: 10 columns of 4 with 3 extra are 43
    // pixels, and 43 / 10 is 4.
    unsigned width = cols * cellW + pick(0, cellW - 1);
    unsigned height = rows * cellH + pick(0, cellH - 1);
    // Fewer pixels than columns make the cell width 0, the case where the pixel search gives up at
    // once.
    if (chance(0.03)) width = pick(0, cols - 1);  // no usable cells
    QNAStartMap map(width, height, rows, cols);
    astar_oracle::Map oracle(width, height, rows, cols);

    const double density = std::vector<double>{0.0, 0.1, 0.25, 0.35, 0.5}[pick(0, 4)];
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            if (chance(density)) {
                // Walls take varied values, because every value other than 0 must block alike.
                uint8_t v = static_cast<uint8_t>(pick(1, 255));
                map.setGrid(r, c, v);
                oracle.setGrid(r, c, v);
            }
    // A few locked footprints, as objects standing on the map.
    for (int k = pick(0, 4); k > 0; --k) {
        // Some of these rectangles stick out of the map or meet a wall, so refusals are compared
        // as well as locks.
        int r = pick(-2, rows), c = pick(-2, cols);
        unsigned w = pick(1, 4), h = pick(1, 4);
        ASSERT_EQ(oracle.lockRect(r, c, 0, 0, w, h, 2), map.lockRect(r, c, 0, 0, w, h, 2));
    }

    double cw = map.getCellW(), ch = map.getCellH();
    // Gives a point inside the cell, from its near edge to nine tenths across: cell 3 of size 10
    // with a draw of 4 gives 34.
    auto pixel = [&](int cell, double size) { return cell * size + pick(0, 9) * size / 10.0; };
    // The searches share one pair of maps, so the lock that one leaves on its start is an obstacle
    // for the next.
    for (int s = pick(1, 3); s > 0; --s) {
        SCOPED_TRACE("search " + std::to_string(s));
        int rowOff = 0, colOff = 0;
        if (chance(0.3)) {
            rowOff = pick(-2, 2);
            colOff = pick(-2, 2);
            ++outcome.withOffset;
        }
        // Most sizes come to one cell, the others to several: with cells of 4 the second form
        // gives 5, 10 or 15 pixels, that is 1, 2 or 3 cells. The added 1 keeps the range valid
        // when the cell size is 0.
        unsigned w = chance(0.7) ? pick(1, static_cast<int>(cw) + 1) : pick(1, 3) * static_cast<unsigned>(cw + 1);
        unsigned h = chance(0.7) ? pick(1, static_cast<int>(ch) + 1) : pick(1, 3) * static_cast<unsigned>(ch + 1);
        unsigned maxCount = chance(0.25) ? pick(1, 300) : 0;
        if (maxCount) ++outcome.withMaxCount;

        // Start and end may lie just outside the map, and one end in ten is the start itself, so
        // the early returns are covered too.
        QNAStartPos from{pick(-1, rows), pick(-1, cols)};
        QNAStartPos to = chance(0.1) ? from : QNAStartPos{pick(-2, rows + 1), pick(-2, cols + 1)};
        int got, want;
        // Maps with a cell size of 0 always go through the pixel search, as the case exists only
        // there.
        if (chance(0.5) || cw == 0 || ch == 0) {
            QNPos start{pixel(from.col, cw), pixel(from.row, ch)};
            QNPos end{pixel(to.col, cw), pixel(to.row, ch)};
            QNPos off{colOff * cw, rowOff * ch};
            got = map.search(start, end, off, w, h, maxCount);
            want = oracle.search(start, end, off, w, h, maxCount);
            if (QNAStartMap::toCells(w, cw ? cw : 1) > 1 || QNAStartMap::toCells(h, ch ? ch : 1) > 1)
                ++outcome.bigFootprint;
        } else {
            // The direct call can also pass a footprint of 0 cells, which the pixel search cannot
            // produce since its sizes come to at least one cell.
            unsigned wc = pick(0, 3), hc = pick(0, 3);
            got = map._search(from, to, rowOff, colOff, wc, hc, maxCount);
            want = oracle._search(from, to, rowOff, colOff, wc, hc, maxCount);
            if (wc > 1 || hc > 1) ++outcome.bigFootprint;
        }
        ASSERT_EQ(want, got);
        (got ? outcome.reached : outcome.notReached)++;
        expectSame(map, oracle);
        // Once the two maps differ, further searches would only repeat the failure.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(QNAStartMapOracle, RandomMapsGiveTheLiteralSearchResults) {
    Outcome outcome;
    const unsigned kMaps = 400;
    for (unsigned seed = 1; seed <= kMaps; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        runCase(seed, outcome);
        // The first failing seed ends the test, so the counts below are judged only after a full
        // pass.
        if (HasFatalFailure()) return;
    }
    // The generator must keep covering both outcomes and every kind of input.
    EXPECT_GT(outcome.reached, 100);
    EXPECT_GT(outcome.notReached, 100);
    EXPECT_GT(outcome.withMaxCount, 50);
    EXPECT_GT(outcome.withOffset, 50);
    EXPECT_GT(outcome.bigFootprint, 50);
}

// Large open and cluttered maps make long open lists full of equal costs.
TEST(QNAStartMapOracle, LargeMapsWithManyTies) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        QNAStartMap map(64 * 4, 64 * 4, 64, 64);
        astar_oracle::Map oracle(64 * 4, 64 * 4, 64, 64);
        // Odd seeds have about 30 percent walls and even seeds none, so seeds 5 and 6, which
        // cannot reach their end, cover one map of each sort. A wall on the start cell does no
        // harm, since the search frees that cell first.
        std::bernoulli_distribution wall(seed % 2 ? 0.3 : 0.0);
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if (wall(rng)) {
                    map.setGrid(r, c, 1);
                    oracle.setGrid(r, c, 1);
                }
        QNAStartPos from{0, 0}, to{63, 63};
        if (seed > 4) to = QNAStartPos{70, 70};  // outside: explores everything
        ASSERT_EQ(oracle._search(from, to, 0, 0, 1, 1, 0), map._search(from, to, 0, 0, 1, 1, 0));
        expectSame(map, oracle);
    }
}

}  // namespace
