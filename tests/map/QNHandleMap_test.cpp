#include "map/QNHandleMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "container/QNArr.h"
#include "container/QNContainerTexts.h"
#include "engine/platform/FileUtils.h"
#include "map/CallListing.h"
#include "map/QNMapTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNAStartMap;
using qn::QNHandleMap;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNArr;
using qntest::callListing;
using qntest::ScriptEnv;

namespace {

const std::string kNoMap = qn::texts::kNoMap.gbk;
const std::string kNoMemory = qn::texts::kMapNoMemory.gbk;
const std::string kInvalidArr = qn::texts::kInvalidArr.gbk;

// Needs a script whose handler of this name really is a QNHandleMap; the registration test at the
// end checks that for a new script. The reference must not be used after the script is gone.
QNHandleMap& mapsOf(QNScript& s) { return *dynamic_cast<QNHandleMap*>(s.getHandler("QNHandleMap")); }

// Converts whatever the variable holds, so a test that cares about the type has to check getType()
// as well.
double num(QNScript& s, const char* var) { return s.getVar(var)->toNumber(); }

// The numbers an array variable holds, in index order.
std::vector<double> numbersOf(QNScript& s, const char* var) {
    // The cast is unchecked: the variable must hold an array, not a buffer or another handle.
    const QNArr* arr = static_cast<const QNArr*>(s.getVar(var)->toHandle());
    std::vector<double> out;
    for (uint32_t i = 0; i < arr->size(); ++i) {
        const qn::container::QNEntry* e = arr->find(i);
        EXPECT_TRUE(e && e->holdsNumber()) << var << "[" << i << "]";
        // A missing or non-numeric entry fails the test but still adds -1, so the later values
        // keep their positions in the comparison.
        out.push_back(e && e->holdsNumber() ? e->number() : -1);
    }
    return out;
}

// Each test gets its own fixture and with it an empty error list. The scripts are returned to
// local variables of the test body, so they are destroyed before env, whose frame they report to.
class QNHandleMapTest : public testing::Test {
protected:
    std::unique_ptr<QNScript> run(const std::string& calls) { return env.runListing(callListing(calls)); }
    // Loads calls as `url` under `parent` and runs them to the end.
    std::unique_ptr<QNScript> runChild(const std::string& url, const std::string& calls, QNScript* parent) {
        // The listing has to be written before load can read it by its url. A null parent makes
        // the script a top script with maps of its own.
        env.write(url, callListing(calls));
        auto s = env.load(url, parent);
        s->run(0);
        return s;
    }
    // The message after << is evaluated only when the check fails, and then there is at least one
    // error, so errors[0] exists.
    void expectNoErrors() const { EXPECT_TRUE(env.frame.errors.empty()) << env.frame.errors[0]; }

    ScriptEnv env;
};

// The arguments of the near query are the object's id, a distance and a team, where team 0 accepts
// every team. Object 2 at (13, 14) is 3 and 4 away from object 1, so at distance 5. Adding id 3
// again replaces its place and team; at (100, 100) it is about 141 from the origin and 127 from
// object 1, which is too far for 100 but within 1000.
TEST_F(QNHandleMapTest, ObjectsAreAddedMovedAndRemoved) {
    auto s = run(R"(
        a = mapAddObj(1, 0, 10, 10, 4, 6)
        mapAddObj(2, 7, 13, 14, 5.9, -3)
        mapAddObj(3, 7, 10, 10, 1, 1)
        same = mapGetNearObjID(1, 0, 0)
        near = mapGetNearObjID(1, 100, 7)
        mapAddObj(3, 8, 100, 100, 1, 1)
        moved = mapGetNearObjID(1, 100, 0)
        u = mapUpdateObjPos(2, 40, 50)
        far = mapGetNearObjID(1, 5, 0)
        ghostMove = mapUpdateObjPos(99, 1, 1)
        ghostNear = mapGetNearObjID(99, 1000, 0)
        v longWay s "1e3"
        viaText = mapGetNearObjID(1, longWay, 8)
        d = mapDelObj(1)
        ghostDel = mapDelObj(1)
    )");
    expectNoErrors();
    // Moving or deleting an id that does not exist also returns 1, so the result does not tell
    // whether there was such an object.
    for (const char* one : {"a", "u", "d", "ghostMove", "ghostDel"}) {
        EXPECT_EQ(s->getVar(one)->getType(), QNVar::kNumber) << one;
        EXPECT_EQ(num(*s, one), 1) << one;
    }
    EXPECT_EQ(num(*s, "same"), 3);   // only an object at the very same place is within 0
    EXPECT_EQ(num(*s, "near"), 3);   // team 7: object 3 is nearer than 2
    EXPECT_EQ(num(*s, "moved"), 2);  // object 3 moved away and changed team
    // Object 2 is now at (40, 50), which is 30 and 40 away from object 1: distance 50, not within
    // 5.
    EXPECT_EQ(num(*s, "far"), 0);
    EXPECT_EQ(num(*s, "ghostNear"), 0);
    EXPECT_EQ(num(*s, "viaText"), 3);  // a length is read as a number: 1000

    qn::QNMovableMap& objects = mapsOf(*s).getMovableMap();
    // Ids 2 and 3 remain. Adding 3 a second time made no second entry, and moving the unknown id
    // 99 did not create it.
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects.getMovableObj(1), nullptr);
    const qn::QNMovableInfo* two = objects.getMovableObj(2);
    ASSERT_NE(two, nullptr);
    // Sizes read as numbers are truncated; a negative one is 0.
    EXPECT_EQ(two->teamID, 7u);
    EXPECT_EQ(two->x, 40);
    EXPECT_EQ(two->y, 50);
    EXPECT_EQ(two->w, 5u);
    EXPECT_EQ(two->h, 0u);
    EXPECT_EQ(objects.getMovableObj(3)->teamID, 8u);
}

// The arguments are x, y, the x and y offsets, width and height. The first lock takes row 3,
// columns 2 and 3; "again" hits column 3, and "overlap" wants columns 0 to 2 and hits column 2.
// "out" and "partOut" start in column 9 and need a column 10, which does not exist. "off" adds its
// offset of (50, 60) to the origin and takes row 6, column 5.
TEST_F(QNHandleMapTest, LockAndUnlockAreas) {
    // 100 x 100 pixels in 10 x 10 cells of 10 pixels.
    auto s = run(R"(
        c = mapCreate(100, 100, 10, 10)
        l1 = mapLockRect(20, 30, 0, 0, 20, 10)
        again = mapLockRect(30, 30, 0, 0, 5, 5)
        overlap = mapLockRect(0, 30, 0, 0, 30, 10)
        edge = mapLockRect(90, 90, 0, 0, 10, 10)
        out = mapLockRect(95, 50, 0, 0, 20, 10)
        off = mapLockRect(0, 0, 50, 60, 10, 10)
        corner = mapLockRect(90, 0, 0, 0, 10, 10)
        partOut = mapUnlockRect(90, 0, 0, 0, 20, 10)
        u = mapUnlockRect(30, 30, 0, 0, 5, 5)
    )");
    expectNoErrors();
    EXPECT_EQ(num(*s, "c"), 1);
    EXPECT_EQ(num(*s, "l1"), 1);
    EXPECT_EQ(num(*s, "again"), 0);
    EXPECT_EQ(num(*s, "overlap"), 0);
    EXPECT_EQ(num(*s, "edge"), 1);
    EXPECT_EQ(num(*s, "out"), 0);
    EXPECT_EQ(num(*s, "off"), 1);
    EXPECT_EQ(num(*s, "corner"), 1);
    EXPECT_EQ(num(*s, "partOut"), 0);
    // Frees only row 3, column 3: a part of an earlier lock can be unlocked without the rest.
    EXPECT_EQ(num(*s, "u"), 1);

    const QNAStartMap* grid = mapsOf(*s).getAStartMap();
    ASSERT_NE(grid, nullptr);
    // Filled row by row, so the expected list has to be sorted by row and then by column.
    std::vector<std::pair<int, int>> locked;
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            if (grid->getGrid(row, col)) locked.emplace_back(row, col);
    // (row 3, col 2) stays from the first lock; the overlapping lock wrote
    // nothing, and the failed unlock did not free (0, 9).
    EXPECT_EQ(locked, (std::vector<std::pair<int, int>>{{0, 9}, {3, 2}, {6, 5}, {9, 9}}));
}

// The arguments of mapCreate are width, height, rows and columns; 4.9 columns are truncated to 4.
// The same cell is locked three times, and each success shows that the lock before it is gone,
// first by replacing the map and then by cleaning it.
TEST_F(QNHandleMapTest, CreateReplacesTheMapAndCleanEmptiesBoth) {
    auto s = run(R"(
        mapCreate(100, 100, 10, 10)
        mapLockRect(0, 0, 0, 0, 10, 10)
        mapCreate(200, 100, 5, 4.9)
        fresh = mapLockRect(0, 0, 0, 0, 10, 10)
        mapAddObj(1, 0, 0, 0, 1, 1)
        k = mapClean()
        afterClean = mapLockRect(0, 0, 0, 0, 10, 10)
    )");
    expectNoErrors();
    // The locks of the first map went with it.
    EXPECT_EQ(num(*s, "fresh"), 1);
    EXPECT_EQ(num(*s, "k"), 1);
    EXPECT_EQ(num(*s, "afterClean"), 1);
    // Cleaning frees the cells and removes the objects but keeps the grid with its size, so no new
    // mapCreate is needed.
    QNAStartMap* grid = mapsOf(*s).getAStartMap();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getWidth(), 200u);
    EXPECT_EQ(grid->getRows(), 5u);
    EXPECT_EQ(grid->getCols(), 4u);
    EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
}

TEST_F(QNHandleMapTest, MapTooLargeForMemoryIsReported) {
    // rows x cols past 2^32, and past what any address space holds (so that
    // no allocation is even tried): (2^32 - 1)^2 cells, which a 32-bit size_t
    // once wrapped to a grid of one cell, and 2^31 x (2^31 + 2), which it
    // wrapped to none; either way the map was made and its cells written past.
    for (const char* size : {"4294967295, 4294967295", "2147483648, 2147483650"}) {
        ScriptEnv local;
        auto s = local.runListing(callListing(std::string(R"(
            mapCreate(100, 100, 10, 10)
            c = mapCreate(4294967295, 4294967295, )") + size + R"()
        )"));
        EXPECT_TRUE(s->isRunning()) << size;
        ASSERT_EQ(local.frame.errors.size(), 1u) << size;
        const std::string head = "test/main.qns api mapCreate() " + kNoMemory + "    c=mapCreate(";
        EXPECT_EQ(local.frame.errors[0].compare(0, head.size(), head), 0) << local.frame.errors[0];
        // The old map was given up first, and no grid stands for the new one.
        EXPECT_EQ(mapsOf(*s).getAStartMap(), nullptr) << size;
    }
}

// Cleaning succeeds without a grid and does not create one.
TEST_F(QNHandleMapTest, CleanWithoutGridClearsTheObjects) {
    auto s = run("mapAddObj(1, 0, 0, 0, 1, 1)\nk = mapClean()");
    expectNoErrors();
    EXPECT_EQ(num(*s, "k"), 1);
    EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
    EXPECT_EQ(mapsOf(*s).getAStartMap(), nullptr);
}

TEST_F(QNHandleMapTest, GridOrdersFailUntilTheMapIsCreated) {
    for (const char* order : {"mapLockRect", "mapUnlockRect", "mapSearch"}) {
        // A new environment for each order, so the error count starts at zero. The array is
        // created first so that mapSearch gets a valid one and the missing map is its only
        // problem.
        ScriptEnv local;
        const std::string args = std::string(order) == "mapSearch" ? "a, 0, 0, 50, 50, 0, 0, 1, 1, 0" : "0, 0, 0, 0, 1, 1";
        auto s = local.runListing(callListing("a = arrCreate()\nr = " + std::string(order) + "(" + args + ")"));
        EXPECT_TRUE(s->isRunning()) << order;
        s->run(0);  // tried, and reported, again
        ASSERT_EQ(local.frame.errors.size(), 2u) << order;
        const std::string head = std::string("test/main.qns api ") + order + "() " + kNoMap + "    r=" + order + "(";
        EXPECT_EQ(local.frame.errors[1].compare(0, head.size(), head), 0) << local.frame.errors[1];
    }
}

// Each order is called with one parameter less than it needs. The area queries also take an
// optional team at the end, which does not count here.
TEST_F(QNHandleMapTest, TooFewParametersIsReported) {
    struct Case {
        const char* order;
        int required;
    };
    const Case cases[] = {{"mapAddObj", 6},       {"mapDelObj", 1},
                          {"mapUpdateObjPos", 3}, {"mapGetNearObjID", 3},
                          {"mapGetObjIDArrayWithLine", 6}, {"mapGetObjIDArrayWithCircle", 4},
                          {"mapGetObjIDArrayWithSector", 6}, {"mapCreate", 4},
                          {"mapSearch", 10},      {"mapLockRect", 6},
                          {"mapUnlockRect", 6}};
    for (const Case& c : cases) {
        std::string args;
        // Joins required - 1 names with commas: 3 gives "x,x", and 1 gives an empty list.
        for (int i = 1; i < c.required; ++i) args += i > 1 ? ",x" : "x";
        ScriptEnv local;
        auto s = local.runListing(callListing("v x n 1\nr = " + std::string(c.order) + "(" + args + ")"));
        EXPECT_TRUE(s->isRunning()) << c.order;
        ASSERT_EQ(local.frame.errors.size(), 1u) << c.order;
        EXPECT_EQ(local.frame.errors[0],
                  qntest::report(c.order, qntest::tooFew(c.order), std::string("r=") + c.order + "(" + args + ");"));
        // The order is refused before it acts, so a short mapAddObj leaves no object behind.
        EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
    }
}

// The chain is top, child, leaf, with a second top script beside it. The grid is created in the
// middle script and then used both below and above it. The parents are declared first and so are
// destroyed after their children.
TEST_F(QNHandleMapTest, ScriptsShareTheMapsOfTheirTopScript) {
    auto top = run("mapAddObj(1, 0, 0, 0, 1, 1)");
    auto child = runChild("test/child.qns", R"(
        mapAddObj(2, 0, 3, 4, 1, 1)
        seen = mapGetNearObjID(2, 10, 0)
        mapCreate(100, 100, 10, 10)
    )", top.get());
    auto grandChild = runChild("test/leaf.qns", "locked = mapLockRect(0, 0, 0, 0, 10, 10)", child.get());
    auto other = runChild("test/other.qns", "mine = mapLockRect(0, 0, 0, 0, 10, 10)", nullptr);
    // Object 1, added by the top script, is 3 and 4 away from object 2, so at distance 5 and
    // within 10.
    EXPECT_EQ(num(*child, "seen"), 1);
    EXPECT_EQ(num(*grandChild, "locked"), 1);
    EXPECT_EQ(mapsOf(*top).getMovableMap().size(), 2u);
    ASSERT_NE(mapsOf(*top).getAStartMap(), nullptr);
    EXPECT_EQ(mapsOf(*top).getAStartMap()->getGrid(0, 0), 1);
    // Readers in any script of the chain see the same maps.
    EXPECT_EQ(&mapsOf(*grandChild).getMovableMap(), &mapsOf(*top).getMovableMap());
    EXPECT_EQ(mapsOf(*grandChild).getAStartMap(), mapsOf(*top).getAStartMap());
    EXPECT_NE(&mapsOf(*other).getMovableMap(), &mapsOf(*top).getMovableMap());
    EXPECT_EQ(mapsOf(*other).getAStartMap(), nullptr);
    // An unrelated top script has maps of its own and no grid yet.
    EXPECT_TRUE(other->isRunning());
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_NE(env.frame.errors[0].find(kNoMap), std::string::npos);
}

TEST_F(QNHandleMapTest, MapWithCellsSmallerThanAPixelHasNoUsableCells) {
    // 5 pixels across 10 columns: the cell width is 0.
    auto s = run(R"(
        mapCreate(5, 100, 10, 10)
        l = mapLockRect(0, 0, 0, 0, 1, 1)
        u = mapUnlockRect(0, 0, 0, 0, 1, 1)
        mapCreate(0, 0, 0, 0)
        z = mapLockRect(0, 0, 0, 0, 1, 1)
    )");
    // A map with no usable cells, even one of size 0, still counts as created: its orders return 0
    // and do not report a missing map.
    expectNoErrors();
    EXPECT_EQ(num(*s, "l"), 0);
    EXPECT_EQ(num(*s, "u"), 0);
    EXPECT_EQ(num(*s, "z"), 0);
}

// The queries add to the array and return only what this call added, so the second circle query
// returns 2 although the array then holds four ids, and the 99 pushed before the line query stays
// in front.
TEST_F(QNHandleMapTest, AreaQueriesAppendTheIdsTheyTouch) {
    auto s = run(R"(
        mapAddObj(1, 1, 12, 0, 5, 5)
        mapAddObj(2, 2, 0, 12, 3, 3)
        mapAddObj(3, 1, 50, 50, 1, 1)
        mapAddObj(4, 2, -8, 0, 2, 2)
        circle = arrCreate()
        c1 = mapGetObjIDArrayWithCircle(circle, 0, 0, 10)
        c2 = mapGetObjIDArrayWithCircle(circle, 0, 0, 10)
        team = arrCreate()
        t = mapGetObjIDArrayWithCircle(team, 0, 0, 100, 1)
        line = arrCreate()
        arrPush(line, 99)
        l = mapGetObjIDArrayWithLine(line, -20, 0, 20, 0, 2)
        lineTeam = arrCreate()
        lt = mapGetObjIDArrayWithLine(lineTeam, -20, 0, 20, 0, 2, 2)
        point = arrCreate()
        p = mapGetObjIDArrayWithLine(point, 50, 49, 50, 49, 1)
        sector = arrCreate()
        se = mapGetObjIDArrayWithSector(sector, 0, 0, 20, 60, 10)
        wide = arrCreate()
        w = mapGetObjIDArrayWithSector(wide, 0, 0, 20, 360, 0, 2)
        turned = arrCreate()
        tu = mapGetObjIDArrayWithSector(turned, 0, 0, 20, 20, 450)
    )");
    expectNoErrors();
    // Object 1 at 12 with width 5 is within 10 + 2; object 2 with width 3 is
    // not (10 + 1); object 4 at 8 is.
    EXPECT_EQ(num(*s, "c1"), 2);
    EXPECT_EQ(num(*s, "c2"), 2);
    EXPECT_EQ(numbersOf(*s, "circle"), (std::vector<double>{1, 4, 1, 4}));
    // Object 3 is about 71 from the origin and so within 100; objects 2 and 4 are near enough too
    // but belong to team 2.
    EXPECT_EQ(num(*s, "t"), 2);
    EXPECT_EQ(numbersOf(*s, "team"), (std::vector<double>{1, 3}));
    // Objects 1 and 4 lie on the line itself. Object 2 is 12 away from it, far more than half of
    // the widths 2 and 3 together.
    EXPECT_EQ(num(*s, "l"), 2);
    EXPECT_EQ(numbersOf(*s, "line"), (std::vector<double>{99, 1, 4}));
    EXPECT_EQ(numbersOf(*s, "lineTeam"), (std::vector<double>{4}));
    // A line of no length touches what lies within (lineW + w) / 2 of its point.
    EXPECT_EQ(numbersOf(*s, "point"), (std::vector<double>{3}));
    // 10 degrees +-30 holds object 1 (0 degrees) only.
    EXPECT_EQ(num(*s, "se"), 1);
    EXPECT_EQ(numbersOf(*s, "sector"), (std::vector<double>{1}));
    // A full circle leaves only the radius of 20 and team 2 to decide, so object 1 drops out by
    // its team and object 3 by its distance.
    EXPECT_EQ(numbersOf(*s, "wide"), (std::vector<double>{2, 4}));
    // 450 degrees is 90: object 2 straight up.
    EXPECT_EQ(numbersOf(*s, "turned"), (std::vector<double>{2}));
}

// The path is stored as x, y, x, y. Unlike the area queries, the search replaces what the array
// held: the three sevens are gone afterwards, and a search within one cell succeeds and leaves the
// array empty.
TEST_F(QNHandleMapTest, SearchGivesThePathAsCornerPairs) {
    // 10 x 10 cells of 10 pixels. A straight run keeps its first step and its
    // end, which is the exact goal.
    auto s = run(R"(
        mapCreate(100, 100, 10, 10)
        straight = arrCreate()
        arrPush(straight, 7, 7, 7)
        ok = mapSearch(straight, 5, 5, 57, 8, 0, 0, 10, 10, 0)
        same = arrCreate()
        arrPush(same, 1)
        here = mapSearch(same, 51, 8, 58, 2, 0, 0, 10, 10, 0)
    )");
    expectNoErrors();
    EXPECT_EQ(num(*s, "ok"), 1);
    EXPECT_EQ(numbersOf(*s, "straight"), (std::vector<double>{10, 0, 57, 8}));
    EXPECT_EQ(num(*s, "here"), 1);
    EXPECT_EQ(numbersOf(*s, "same"), (std::vector<double>{}));
}

TEST_F(QNHandleMapTest, SearchKeepsCornersAndGivesPartialPaths) {
    // A wall in column 3 with a gap in row 4; the goal (row 0, col 6) is then
    // walled in from below and the left.
    auto s = run(R"(
        mapCreate(100, 100, 10, 10)
        mapLockRect(30, 0, 0, 0, 10, 40)
        mapLockRect(30, 50, 0, 0, 10, 50)
        around = arrCreate()
        ok = mapSearch(around, 0, 0, 95, 0, 0, 0, 10, 10, 0)
        mapLockRect(50, 0, 0, 0, 10, 20)
        mapLockRect(60, 20, 0, 0, 40, 10)
        partial = arrCreate()
        arrPush(partial, 5)
        miss = mapSearch(partial, 0, 0, 65, 5, 0, 0, 10, 10, 0)
        first = arrCreate()
        arrPush(first, 5)
        bounded = mapSearch(first, 0, 0, 95, 95, 0, 0, 10, 10, 1)
    )");
    expectNoErrors();
    EXPECT_EQ(num(*s, "ok"), 1);
    const std::vector<double> around = numbersOf(*s, "around");
    // Three points at least: a route down to the gap and back up to row 0 cannot do without a
    // corner between its first step and the goal.
    ASSERT_GE(around.size(), 6u);
    // Every point is a cell corner except the last, the goal itself.
    EXPECT_EQ(around[around.size() - 2], 95);
    EXPECT_EQ(around.back(), 0);
    bool throughGap = false;  // row 4, the gap in the wall
    // Starts at 1 and steps by 2 to look at the y values only; 40 is the upper edge of row 4.
    for (std::size_t i = 1; i < around.size(); i += 2) throughGap = throughGap || around[i] == 40;
    EXPECT_TRUE(throughGap);
    EXPECT_EQ(num(*s, "miss"), 0);
    const std::vector<double> partial = numbersOf(*s, "partial");
    ASSERT_GE(partial.size(), 2u);
    // Ends at the reachable cell nearest the goal: (row 0, col 4) next to the
    // wall, as its corner, not replaced by the goal.
    EXPECT_EQ(partial[partial.size() - 2], 40);
    EXPECT_EQ(partial.back(), 0);
    // With a limit of 1 only the start is closed, so there is no step to report, and the 5 pushed
    // before is removed as well.
    EXPECT_EQ(num(*s, "bounded"), 0);
    EXPECT_EQ(numbersOf(*s, "first"), (std::vector<double>{}));
    // The start footprint is left locked.
    EXPECT_EQ(mapsOf(*s).getAStartMap()->getGrid(0, 0), 1);
}

// The cells would be 5 / 10 = 0 pixels wide. The search fails without an error but still empties
// the array, so a script cannot mistake old contents for a path.
TEST_F(QNHandleMapTest, SearchOnAMapWithoutUsableCellsFindsNothing) {
    auto s = run(R"(
        mapCreate(5, 5, 10, 10)
        path = arrCreate()
        arrPush(path, 1, 2)
        r = mapSearch(path, 0, 0, 4, 4, 0, 0, 1, 1, 0)
    )");
    expectNoErrors();
    EXPECT_EQ(num(*s, "r"), 0);
    EXPECT_EQ(numbersOf(*s, "path"), (std::vector<double>{}));
}

TEST_F(QNHandleMapTest, ArraysAreValidatedBeforeAnythingIsComputed) {
    // A buffer is a handle but no array; a child's temporary array is not
    // valid in its parent.
    auto s = run(R"(
        mapCreate(100, 100, 10, 10)
        mapAddObj(1, 0, 0, 0, 1, 1)
        b = bufCreate()
        s = mapSearch(b, 0, 0, 50, 50, 0, 0, 10, 10, 0)
        c = mapGetObjIDArrayWithCircle(b, 0, 0, 10)
    )");
    // One error, not two: the script stays on the failed search and never gets to the circle
    // query.
    ASSERT_EQ(env.frame.errors.size(), 1u);
    const std::string head = "test/main.qns api mapSearch() " + kInvalidArr + "    s=mapSearch(b,";
    EXPECT_EQ(env.frame.errors[0].compare(0, head.size(), head), 0) << env.frame.errors[0];
    EXPECT_EQ(s->getVar("s")->getType(), QNVar::kNumber);
    // Nothing ran: the search would have locked its start cell.
    EXPECT_EQ(mapsOf(*s).getAStartMap()->getGrid(0, 0), 0);

    for (const char* order : {"mapGetObjIDArrayWithLine", "mapGetObjIDArrayWithCircle",
                              "mapGetObjIDArrayWithSector"}) {
        ScriptEnv local;
        // Six arguments are enough for each of the three queries, so the buffer is what they
        // refuse and not the number of parameters.
        auto p = local.runListing(callListing(std::string("b = bufCreate()\nr = ") + order + "(b, 0, 0, 10, 10, 10)"));
        EXPECT_TRUE(p->isRunning()) << order;
        ASSERT_EQ(local.frame.errors.size(), 1u) << order;
        const std::string head = std::string("test/main.qns api ") + order + "() " + kInvalidArr + "    r=";
        EXPECT_EQ(local.frame.errors[0].compare(0, head.size(), head), 0) << local.frame.errors[0];
    }

    // A value that is no handle at all fails its conversion.
    ScriptEnv local;
    // The number 5 cannot be converted to a handle, which is reported with a different text than a
    // handle that is no array.
    auto n = local.runListing(callListing("v ids n 5\nr = mapGetObjIDArrayWithCircle(ids, 0, 0, 10)"));
    EXPECT_TRUE(n->isRunning());
    ASSERT_EQ(local.frame.errors.size(), 1u);
    const std::string raised = "test/main.qns api mapGetObjIDArrayWithCircle() error:";
    EXPECT_EQ(local.frame.errors[0].compare(0, raised.size(), raised), 0) << local.frame.errors[0];
}

// The child's query finds object 5, which the top script added at about 1.4 from the origin, and
// writes it to an array the child created itself.
TEST_F(QNHandleMapTest, ChildScriptsFillProcessArrays) {
    auto top = run("mapAddObj(5, 0, 1, 1, 1, 1)");
    auto child = runChild("test/child.qns", "ids = pArrCreate()\nn = mapGetObjIDArrayWithCircle(ids, 0, 0, 5)",
                          top.get());
    expectNoErrors();
    EXPECT_EQ(num(*child, "n"), 1);
    EXPECT_EQ(numbersOf(*child, "ids"), (std::vector<double>{5}));
}

TEST_F(QNHandleMapTest, HelloExampleTracesItsPathAroundTheWall) {
    const char* root = std::getenv("QN_SOURCE_DIR");
    // Has to be set before the load, which looks for the script below this folder. The file
    // utilities are a shared instance, so the path stays set after this test. Without the
    // environment variable the tests must be started in the source folder.
    engine::FileUtils::getInstance().setSearchPaths({std::string(root ? root : ".") + "/examples/hello"});
    auto s = env.load("script/hello/main.qns");
    s->run(0);
    expectNoErrors();
    // Takes the last six traces, or all if there are fewer: stepping back a fixed six from the end
    // could leave the list.
    const std::vector<std::string> tail(env.frame.traces.end() - std::min<std::size_t>(6, env.frame.traces.size()),
                                        env.frame.traces.end());
    // The first step, three corners around the wall, and the end of the path.
    EXPECT_EQ(tail, (std::vector<std::string>{"path found: 1", "  step 20,0", "  step 20,60", "  step 60,60",
                                              "  step 60,0", "  step 90,10"}));
}

TEST_F(QNHandleMapTest, RegisteredInTableOrderWithReadableRemarks) {
    const std::vector<std::string> names = {"mapClean",
                                            "mapAddObj",
                                            "mapDelObj",
                                            "mapUpdateObjPos",
                                            "mapGetNearObjID",
                                            "mapGetObjIDArrayWithLine",
                                            "mapGetObjIDArrayWithCircle",
                                            "mapGetObjIDArrayWithSector",
                                            "mapCreate",
                                            "mapSearch",
                                            "mapLockRect",
                                            "mapUnlockRect"};
    QNHandleMap library;
    QNScript script(&env.frame);
    ASSERT_NE(dynamic_cast<QNHandleMap*>(script.getHandler("QNHandleMap")), nullptr);
    // Compares the complete list, so an order that is added, removed or moved in the table fails
    // here until the names are adapted.
    EXPECT_EQ(qntest::registeredOrders(library, script), names);
    qntest::expectReadable(library);
}

}  // namespace
