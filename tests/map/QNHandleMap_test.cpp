#include "map/QNHandleMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/CallListing.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/ScriptEnv.h"
#include "util/QNCharset.h"

using qn::QNAStartMap;
using qn::QNHandleMap;
using qn::QNScript;
using qn::QNVar;
using qntest::callListing;
using qntest::ScriptEnv;

namespace {

const std::string kNoMap = "\xd1\xb0\xc2\xb7\xb5\xd8\xcd\xbc\xc3\xbb\xd3\xd0\xb4\xb4\xbd\xa8";  // 寻路地图没有创建

QNHandleMap& mapsOf(QNScript& s) { return *dynamic_cast<QNHandleMap*>(s.getHandler("QNHandleMap")); }

double num(QNScript& s, const char* var) { return s.getVar(var)->toNumber(); }

class QNHandleMapTest : public testing::Test {
protected:
    std::unique_ptr<QNScript> run(const std::string& calls) { return env.runListing(callListing(calls)); }
    // Loads calls as `url` under `parent` and runs them to the end.
    std::unique_ptr<QNScript> runChild(const std::string& url, const std::string& calls, QNScript* parent) {
        env.write(url, callListing(calls));
        auto s = env.load(url, parent);
        s->run(0);
        return s;
    }
    void expectNoErrors() const { EXPECT_TRUE(env.frame.errors.empty()) << env.frame.errors[0]; }

    ScriptEnv env;
};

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
        d = mapDelObj(1)
        ghostDel = mapDelObj(1)
    )");
    expectNoErrors();
    for (const char* one : {"a", "u", "d", "ghostMove", "ghostDel"}) {
        EXPECT_EQ(s->getVar(one)->getType(), QNVar::kNumber) << one;
        EXPECT_EQ(num(*s, one), 1) << one;
    }
    EXPECT_EQ(num(*s, "same"), 3);   // only an object at the very same place is within 0
    EXPECT_EQ(num(*s, "near"), 3);   // team 7: object 3 is nearer than 2
    EXPECT_EQ(num(*s, "moved"), 2);  // object 3 moved away and changed team
    EXPECT_EQ(num(*s, "far"), 0);
    EXPECT_EQ(num(*s, "ghostNear"), 0);

    qn::QNMovableMap& objects = mapsOf(*s).getMovableMap();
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
    EXPECT_EQ(num(*s, "partOut"), 0);
    EXPECT_EQ(num(*s, "u"), 1);

    const QNAStartMap* grid = mapsOf(*s).getAStartMap();
    ASSERT_NE(grid, nullptr);
    std::vector<std::pair<int, int>> locked;
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col)
            if (grid->getGrid(row, col)) locked.emplace_back(row, col);
    // (row 3, col 2) stays from the first lock; the overlapping lock wrote
    // nothing, and the failed unlock did not free (0, 9).
    EXPECT_EQ(locked, (std::vector<std::pair<int, int>>{{3, 2}, {6, 5}, {9, 9}}));
}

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
    QNAStartMap* grid = mapsOf(*s).getAStartMap();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getWidth(), 200u);
    EXPECT_EQ(grid->getRows(), 5u);
    EXPECT_EQ(grid->getCols(), 4u);
    EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
}

TEST_F(QNHandleMapTest, CleanWithoutGridClearsTheObjects) {
    auto s = run("mapAddObj(1, 0, 0, 0, 1, 1)\nk = mapClean()");
    expectNoErrors();
    EXPECT_EQ(num(*s, "k"), 1);
    EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
    EXPECT_EQ(mapsOf(*s).getAStartMap(), nullptr);
}

TEST_F(QNHandleMapTest, GridOrdersFailUntilTheMapIsCreated) {
    for (const char* order : {"mapLockRect", "mapUnlockRect"}) {
        ScriptEnv local;
        auto s = local.runListing(callListing(std::string("r = ") + order + "(0, 0, 0, 0, 1, 1)"));
        EXPECT_TRUE(s->isRunning()) << order;
        s->run(0);  // tried, and reported, again
        ASSERT_EQ(local.frame.errors.size(), 2u) << order;
        const std::string head = std::string("test/main.qns api ") + order + "() " + kNoMap + "    r=" + order + "(";
        EXPECT_EQ(local.frame.errors[1].compare(0, head.size(), head), 0) << local.frame.errors[1];
    }
}

TEST_F(QNHandleMapTest, TooFewParametersIsReported) {
    struct Case {
        const char* order;
        int required;
    };
    const Case cases[] = {{"mapAddObj", 6},     {"mapDelObj", 1},   {"mapUpdateObjPos", 3},
                          {"mapGetNearObjID", 3}, {"mapCreate", 4}, {"mapLockRect", 6},
                          {"mapUnlockRect", 6}};
    for (const Case& c : cases) {
        std::string args;
        for (int i = 1; i < c.required; ++i) args += i > 1 ? ",x" : "x";
        ScriptEnv local;
        auto s = local.runListing(callListing("v x n 1\nr = " + std::string(c.order) + "(" + args + ")"));
        EXPECT_TRUE(s->isRunning()) << c.order;
        ASSERT_EQ(local.frame.errors.size(), 1u) << c.order;
        std::string tooFew = qn::texts::kTooFewParams.gbk;
        tooFew.replace(tooFew.find("%s"), 2, c.order);
        EXPECT_EQ(local.frame.errors[0], std::string("test/main.qns api ") + c.order + "() " + tooFew + "    r=" +
                                             c.order + "(" + args + ");");
        EXPECT_EQ(mapsOf(*s).getMovableMap().size(), 0u);
    }
}

TEST_F(QNHandleMapTest, ScriptsShareTheMapsOfTheirTopScript) {
    auto top = run("mapAddObj(1, 0, 0, 0, 1, 1)");
    auto child = runChild("test/child.qns", R"(
        mapAddObj(2, 0, 3, 4, 1, 1)
        seen = mapGetNearObjID(2, 10, 0)
        mapCreate(100, 100, 10, 10)
    )", top.get());
    auto grandChild = runChild("test/leaf.qns", "locked = mapLockRect(0, 0, 0, 0, 10, 10)", child.get());
    auto other = runChild("test/other.qns", "mine = mapLockRect(0, 0, 0, 0, 10, 10)", nullptr);
    EXPECT_EQ(num(*child, "seen"), 1);
    EXPECT_EQ(num(*grandChild, "locked"), 1);
    EXPECT_EQ(mapsOf(*top).getMovableMap().size(), 2u);
    ASSERT_NE(mapsOf(*top).getAStartMap(), nullptr);
    EXPECT_EQ(mapsOf(*top).getAStartMap()->getGrid(0, 0), 1);
    EXPECT_EQ(mapsOf(*child).getMovableMap().size(), 0u);
    EXPECT_EQ(mapsOf(*child).getAStartMap(), nullptr);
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
    expectNoErrors();
    EXPECT_EQ(num(*s, "l"), 0);
    EXPECT_EQ(num(*s, "u"), 0);
    EXPECT_EQ(num(*s, "z"), 0);
}

TEST_F(QNHandleMapTest, RegisteredInTableOrderWithReadableRemarks) {
    const std::vector<std::string> names = {"mapClean",        "mapAddObj",   "mapDelObj",    "mapUpdateObjPos",
                                            "mapGetNearObjID", "mapCreate",   "mapLockRect",  "mapUnlockRect"};
    QNHandleMap library;
    QNScript script(&env.frame);
    ASSERT_NE(dynamic_cast<QNHandleMap*>(script.getHandler("QNHandleMap")), nullptr);
    std::vector<std::string> registered;
    for (const qn::QNOrderEntry& e : library.orders()) {
        registered.push_back(e.name);
        EXPECT_EQ(qn::gbkToUtf8(e.remark.gbk), e.remark.utf8) << e.name;
        EXPECT_EQ(script.getOrderFunctionRemark(e.name), e.remark.gbk) << e.name;
    }
    EXPECT_EQ(registered, names);
    for (const qn::QNText& t : library.texts()) EXPECT_EQ(qn::gbkToUtf8(t.gbk), t.utf8);
}

}  // namespace
