/*
 * Tests a grid path finder on two levels: cell searches through _search and pixel searches through
 * search, which turn pixels into cells and the found path back into pixels. Locking and unlocking
 * of rectangular footprints, cell access and clearing work on the same grid, so a lock written by
 * one call is an obstacle for the next. Each search also leaves its own start footprint locked;
 * the table tests therefore build a new map per case, while others clear it or rely on the lock. A
 * result of 1 means the goal was reached, 0 that the path ends short of it or is empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "map/QNAStartMap.h"

namespace {

using qn::QNAStartMap;
using qn::QNAStartPos;
using qn::QNPos;

using Cells = std::vector<QNAStartPos>;

// A map drawn in text, 10 pixels per cell: '.' free, '#' occupied (7),
// 'S' start, 'G' goal (the start when none is drawn), 'o' start cell that is
// occupied before the search.
struct Drawn {
    QNAStartMap map;
    QNAStartPos start, goal;
    // The column count comes from the first row, so there must be at least one row and no later
    // row may be longer. The pixel size is ten times the cell counts: three rows of five
    // characters give a map 50 wide and 30 high.
    explicit Drawn(const std::vector<std::string>& rows)
        : map(static_cast<unsigned>(rows[0].size()) * 10, static_cast<unsigned>(rows.size()) * 10,
              static_cast<unsigned>(rows.size()), static_cast<unsigned>(rows[0].size())) {
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
                char ch = rows[r][c];
                if (ch == '#' || ch == 'o') map.setGrid(r, c, 7);
                if (ch == 'S' || ch == 'o') start = QNAStartPos{r, c};
                // The comma joins both assignments into one statement, so both depend on the if.
                // hasGoal is already false here although it is declared last: member initializers
                // run before the constructor body.
                if (ch == 'G') goal = QNAStartPos{r, c}, hasGoal = true;
            }
        if (!hasGoal) goal = start;
    }
    bool hasGoal = false;
};

// The path never holds the start. It lists the first step, then each cell where the direction
// changes, then the last cell. A maxCount of 0 sets no limit that these cases run into.
struct SearchCase {
    const char* name;
    std::vector<std::string> rows;
    unsigned maxCount;
    int result;
    Cells path;
};

TEST(QNAStartMap, SearchResultsAndPaths) {
    const SearchCase cases[] = {
        {"start is goal", {"...", ".S.", "..."}, 0, 1, {}},
        {"start is goal, maxCount 1", {"S.."}, 1, 1, {}},
        {"straight run keeps first step and goal", {"S....G", "......"}, 0, 1, {{0, 1}, {0, 5}}},
        {"L keeps its corner", {"S..#", "##.#", "##.#", "##G#"}, 0, 1, {{0, 1}, {0, 2}, {3, 2}}},
        {"one step", {"SG"}, 0, 1, {{0, 1}}},
        // (1,1), (1,3), (3,1), (3,3) are all at squared distance 2: the first closed wins.
        {"enclosed goal: nearest reachable, earliest closed", {"S....", "..#..", ".#G#.", "..#..", "....."}, 0, 0,
         {{1, 0}, {1, 1}}},
        {"maxCount 1 closes only the start", {"S....G"}, 1, 0, {}},
        {"maxCount 3 stops on the way", {"S.....G"}, 3, 0, {{0, 1}, {0, 2}}},
        {"walled-in start", {"S#.", "#..", "..G"}, 0, 0, {}},
        {"occupied start is freed for the search", {"o..G"}, 0, 1, {{0, 1}, {0, 3}}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case, because the search changes the grid it runs on.
        Drawn d(c.rows);
        EXPECT_EQ(c.result, d.map._search(d.start, d.goal, 0, 0, 1, 1, c.maxCount));
        EXPECT_EQ(c.path, d.map.getPath());
        // The start footprint is locked with 1 afterwards, whatever it held.
        EXPECT_EQ(1, d.map.getGrid(d.start.row, d.start.col));
    }
}

// (5, 5) lies in row 0, column 0 and (57.5, 3.25) in row 0, column 5. The cell path is (0,1),
// (0,5), whose corners are the pixels (10, 0) and (50, 0); the last one is then replaced by the
// exact goal. Note that x comes from the column and y from the row.
TEST(QNAStartMap, PixelPathEndsOnTheExactGoalOnlyWhenReached) {
    QNAStartMap map(100, 100, 10, 10);
    EXPECT_EQ(1, map.search({5, 5}, {57.5, 3.25}, {0, 0}, 10, 10, 0));
    ASSERT_EQ(2u, map.getPixelPath().size());
    EXPECT_EQ(10, map.getPixelPath()[0].x);
    EXPECT_EQ(0, map.getPixelPath()[0].y);
    EXPECT_EQ(57.5, map.getPixelPath()[1].x);
    EXPECT_EQ(3.25, map.getPixelPath()[1].y);

    // Unreached: the last point stays a cell corner.
    map.clear();
    // The wall fills column 5 in every row, and the goal at x 75 is in column 7 behind it. The
    // nearest cell left of the wall is in column 4, hence x 40.
    for (int r = 0; r < 10; ++r) map.setGrid(r, 5, 1);
    EXPECT_EQ(0, map.search({5, 5}, {75, 5}, {0, 0}, 10, 10, 0));
    ASSERT_FALSE(map.getPixelPath().empty());
    EXPECT_EQ(40, map.getPixelPath().back().x);
    EXPECT_EQ(0, map.getPixelPath().back().y);

    // The same cell: reached, nothing to walk.
    EXPECT_EQ(1, map.search({1, 1}, {9, 9}, {0, 0}, 10, 10, 0));
    EXPECT_TRUE(map.getPixelPath().empty());
}

// A footprint is placed by its upper left cell and needs all its cells free. The single gap at
// column 4 is too narrow for 2x2; columns 6 and 7 let it through. A 2x2 goal in row 2 of three
// rows would need row 3, which is outside.
TEST(QNAStartMap, FootprintsNeedRoomForTheirWholeSize) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        unsigned size;
        int result;
    } cases[] = {
        {"one cell passes a one-cell gap", {"S.......", "........", "####.###", "........", "..G.....", "........"}, 1, 1},
        {"2x2 cannot", {"S.......", "........", "####.###", "........", "..G.....", "........"}, 2, 0},
        {"2x2 passes a two-cell gap", {"S.......", "........", "####.#..", "........", "..G.....", "........"}, 2, 1},
        {"2x2 goal touching the last row", {"S.......", "........", "......G."}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d(c.rows);
        EXPECT_EQ(c.result, d.map._search(d.start, d.goal, 0, 0, c.size, c.size, 0));
        // The whole start footprint is locked with 1 afterwards.
        for (unsigned r = 0; r < c.size; ++r)
            for (unsigned k = 0; k < c.size; ++k) EXPECT_EQ(1, d.map.getGrid(r, k));
    }
}

TEST(QNAStartMap, CellAccessOutsideTheGrid) {
    // Five rows and ten columns. Reading outside gives 1, the same as an occupied cell, and
    // writing outside is refused.
    QNAStartMap map(100, 50, 5, 10);
    EXPECT_EQ(1, map.getGrid(-1, 0));
    EXPECT_EQ(1, map.getGrid(0, 10));
    EXPECT_EQ(1, map.getGrid(5, 0));
    EXPECT_EQ(0, map.getGrid(4, 9));
    EXPECT_FALSE(map.setGrid(5, 0, 3));
    EXPECT_FALSE(map.setGrid(0, -1, 3));
    EXPECT_TRUE(map.setGrid(4, 9, 3));
    EXPECT_EQ(3, map.getGrid(4, 9));

    // Values are clamped to the nearest valid index. 5 is past the last row, 4, but is still a
    // valid column; 10 is past both and gives 4 and 9.
    struct Fit {
        int in, row, col;
    } fits[] = {{-3, 0, 0}, {0, 0, 0}, {4, 4, 4}, {5, 4, 5}, {10, 4, 9}, {5 + 5, 4, 9}};
    for (const Fit& f : fits) {
        EXPECT_EQ(f.row, map.fitRow(f.in)) << f.in;
        EXPECT_EQ(f.col, map.fitCol(f.in)) << f.in;
    }
}

// The bounds check has to survive values that do not fit an int: 4000000000 would turn negative
// when converted, and 2147483647 + 2147483647 would wrap to -2 in 32 bits. Neither may pass as
// inside.
TEST(QNAStartMap, FootprintOperations) {
    struct Case {
        const char* name;
        int row, col, rowOff, colOff;
        unsigned w, h;
        bool inside;
    } cases[] = {
        {"touches last row and col", 8, 8, 0, 0, 2, 2, true},
        {"one cell further", 9, 9, 0, 0, 2, 2, false},
        {"offset brings it inside", -1, -1, 1, 1, 3, 3, true},
        {"offset pushes it out", 0, 0, -1, 0, 1, 1, false},
        {"whole grid", 0, 0, 0, 0, 10, 10, true},
        {"huge size", 0, 0, 0, 0, 4000000000u, 1, false},
        {"extreme offsets", 2147483647, 0, 2147483647, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNAStartMap map(100, 100, 10, 10);
        EXPECT_EQ(c.inside, map.isRectEnoughSpace(c.row, c.col, c.rowOff, c.colOff, c.w, c.h));
        EXPECT_EQ(c.inside, map.lockRect(c.row, c.col, c.rowOff, c.colOff, c.w, c.h, 5));
        // Locked cells are no longer enough space; locking again writes nothing.
        EXPECT_FALSE(map.lockRect(c.row, c.col, c.rowOff, c.colOff, c.w, c.h, 6));
        int locked = 0;
        for (int r = 0; r < 10; ++r)
            for (int k = 0; k < 10; ++k) locked += map.getGrid(r, k) == 5;
        EXPECT_EQ(c.inside ? static_cast<int>(c.w * c.h) : 0, locked);
        EXPECT_EQ(c.inside, map.unlockRect(c.row, c.col, c.rowOff, c.colOff, c.w, c.h));
        // Covers the complete grid, so a single cell left locked would fail it.
        EXPECT_TRUE(map.isRectEnoughSpace(0, 0, 0, 0, 10, 10));
    }
}

TEST(QNAStartMap, PixelFootprints) {
    QNAStartMap map(100, 100, 10, 10);
    // Smaller than a cell still takes one cell.
    EXPECT_TRUE(map.lockRect({15, 25}, {0, 0}, 3, 3, 4));
    EXPECT_EQ(4, map.getGrid(2, 1));
    EXPECT_EQ(0, map.getGrid(2, 2));
    EXPECT_EQ(0, map.getGrid(3, 1));
    EXPECT_FALSE(map.lockRect({15, 25}, {0, 0}, 3, 3, 4));
    // Offsets convert separately from the position: 15 + (-6) -> col 1 + 0.
    EXPECT_TRUE(map.lockRect({55, 55}, {-6, -16}, 25, 10, 9));
    EXPECT_EQ(9, map.getGrid(4, 5));
    EXPECT_EQ(9, map.getGrid(4, 6));
    EXPECT_TRUE(map.unlockRect({55, 55}, {-6, -16}, 25, 10));
    EXPECT_EQ(0, map.getGrid(4, 5));
    // Partly outside: nothing written.
    EXPECT_FALSE(map.unlockRect({95, 15}, {0, 0}, 20, 10));
    EXPECT_EQ(4, map.getGrid(2, 1));
    EXPECT_TRUE(map.fillRect({95, 95}, {0, 0}, 10, 10, 3));
    EXPECT_EQ(3, map.getGrid(9, 9));
}

TEST(QNAStartMap, ClearFreesCellsAndKeepsPaths) {
    QNAStartMap map(100, 100, 10, 10);
    map.setGrid(3, 3, 2);
    ASSERT_EQ(1, map.search({5, 5}, {55, 5}, {0, 0}, 1, 1, 0));
    map.clear();
    EXPECT_EQ(0, map.getGrid(3, 3));
    EXPECT_EQ(0, map.getGrid(0, 0));
    EXPECT_EQ(2u, map.getPath().size());
    EXPECT_EQ(2u, map.getPixelPath().size());
    EXPECT_TRUE(map.getOpenList().empty());
    EXPECT_TRUE(map.getCloseList().empty());
}

TEST(QNAStartMap, EverySearchLeavesItsStartLocked) {
    // The first search's start stays locked and stops the second one short;
    // the third is walled in by both.
    Drawn d({"S.G", "###"});
    ASSERT_EQ(1, d.map._search({0, 0}, {0, 2}, 0, 0, 1, 1, 0));
    // The goal (0,0) is occupied by the first start, so the nearest cell that can be entered is
    // (0,1).
    EXPECT_EQ(0, d.map._search({0, 2}, {0, 0}, 0, 0, 1, 1, 0));
    EXPECT_EQ((Cells{{0, 1}}), d.map.getPath());
    EXPECT_EQ(0, d.map._search({0, 1}, {0, 2}, 0, 0, 1, 1, 0));
    EXPECT_TRUE(d.map.getPath().empty());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(1, d.map.getGrid(0, c));
}

// Fewer pixels than cells: no usable cell for pixel operations, and nothing
// divides by zero. Cell operations still work on the grid.
TEST(QNAStartMap, MapsWithoutUsableCells) {
    // The cell size is a whole number of pixels: 5 / 10 and 9 / 10 both give 0. Without columns
    // even (0,0) is outside and reads as 1.
    struct Case {
        const char* name;
        unsigned width, height, rows, cols;
    } cases[] = {
        {"narrower than its columns", 5, 100, 10, 10},
        {"lower than its rows", 100, 9, 10, 10},
        {"no columns", 100, 100, 10, 0},
        {"no cells at all", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNAStartMap map(c.width, c.height, c.rows, c.cols);
        EXPECT_FALSE(map.lockRect({0, 0}, {0, 0}, 1, 1, 1));
        EXPECT_FALSE(map.fillRect({0, 0}, {0, 0}, 1, 1, 1));
        EXPECT_FALSE(map.unlockRect({0, 0}, {0, 0}, 1, 1));
        EXPECT_EQ(0, map.search({0, 0}, {50, 50}, {0, 0}, 1, 1, 0));
        EXPECT_TRUE(map.getPath().empty());
        EXPECT_TRUE(map.getPixelPath().empty());
        EXPECT_EQ(c.rows && c.cols ? 0 : 1, map.getGrid(0, 0));
        map.clear();
    }
    // No pixels but six cells. The path steps right to (0,1), turns down to (1,1) and turns right
    // to the goal, so every step is kept.
    QNAStartMap map(0, 0, 2, 3);
    EXPECT_EQ(1, map._search({0, 0}, {1, 2}, 0, 0, 1, 1, 0));
    EXPECT_EQ((Cells{{0, 1}, {1, 1}, {1, 2}}), map.getPath());
}

TEST(QNAStartMap, CoordinatesOutOfEveryRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Conversion truncates towards zero and saturates at the int32 limits. A plain cast of NaN or
    // of a value out of range is undefined in C++, so these inputs need their own handling.
    struct Case {
        double in;
        int32_t cell;
    } cases[] = {{nan, 0}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {1e300, INT32_MAX}, {-1e300, INT32_MIN},
                 {-0.9, 0},  {-1.5, -1},     {2.99, 2}};
    for (const Case& c : cases) EXPECT_EQ(c.cell, QNAStartMap::toCell(c.in)) << c.in;

    QNAStartMap map(100, 100, 10, 10);
    EXPECT_FALSE(map.lockRect({inf, 5}, {0, 0}, 1, 1, 1));
    EXPECT_FALSE(map.lockRect({5, 5}, {-inf, 0}, 1, 1, 1));
    // A goal far outside is never reached; the search explores what it can.
    EXPECT_EQ(0, map.search({5, 5}, {1e300, -1e300}, {0, 0}, 1, 1, 0));
    // NaN reads as cell 0.
    map.clear();
    // Both start coordinates become cell 0, a valid start, and the exact goal ends the path as
    // usual.
    EXPECT_EQ(1, map.search({nan, nan}, {55, 55}, {0, 0}, 1, 1, 0));
    EXPECT_EQ(55, map.getPixelPath().back().x);
}

}  // namespace
