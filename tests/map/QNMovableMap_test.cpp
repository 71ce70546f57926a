/*
 * Drives the map of movable objects through its public calls: adding, lookup, deletion and
 * clearing first, then the nearest-object search, then the circle, line and sector queries. The
 * geometry tests run tables of cases, with SCOPED_TRACE naming the failing row. Area queries
 * report by appending ids to a vector the caller owns, so expectations compare the whole vector.
 * In the searches a team argument of 0 means no filter, and distances are measured from an
 * object's x and y.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/QNMovableMap.h"

namespace {

using qn::QNMovableMap;
using Ids = std::vector<unsigned>;

TEST(QNMovableMap, AddingAnExistingIdOverwritesIt) {
    QNMovableMap map;
    map.addMovableObj(4, 1, 10, 20, 30, 40);
    // Each field except the id differs from the first add, so a second entry or a partial
    // overwrite would show. The negative x and fractional y must come back unchanged.
    map.addMovableObj(4, 2, -5, 6.5, 7, 8);
    ASSERT_EQ(1u, map.size());
    const qn::QNMovableInfo* obj = map.getMovableObj(4);
    ASSERT_NE(nullptr, obj);
    EXPECT_EQ(4u, obj->id);
    EXPECT_EQ(2u, obj->teamID);
    EXPECT_EQ(-5, obj->x);
    EXPECT_EQ(6.5, obj->y);
    EXPECT_EQ(7u, obj->w);
    EXPECT_EQ(8u, obj->h);

    // Deleting an unknown id must leave the map as it was.
    map.delMovableObj(99);
    EXPECT_EQ(1u, map.size());
    map.delMovableObj(4);
    EXPECT_EQ(nullptr, map.getMovableObj(4));
    // The map is empty after the deletion, so two entries go in to give clear() something to
    // remove.
    map.addMovableObj(1, 0, 0, 0, 0, 0);
    map.addMovableObj(2, 0, 0, 0, 0, 0);
    map.clear();
    EXPECT_EQ(0u, map.size());
}

TEST(QNMovableMap, NearestObject) {
    QNMovableMap map;
    map.addMovableObj(1, 1, 0, 0, 10, 10);
    map.addMovableObj(2, 2, 3, 4, 1, 1);    // distance 5
    map.addMovableObj(3, 2, -4, -3, 1, 1);  // distance 5
    map.addMovableObj(4, 3, 0, 0, 1, 1);    // same place
    map.addMovableObj(5, 1, 0, 8, 1, 1);    // distance 8
    // The search starts from the object called id and leaves that object out. No object here has
    // id 0, so found can use 0 for a null result. In "never itself", object 4 is the only one of
    // team 3, so even len 100 finds nothing.
    struct Case {
        const char* name;
        unsigned id, teamID, len;
        unsigned found;  // 0: none
    } cases[] = {
        {"len 0 finds only the same place", 1, 0, 0, 4},
        {"len 0 and nothing there", 2, 0, 0, 0},
        {"equal distances: lowest id", 1, 2, 5, 2},
        {"team filter", 1, 3, 100, 4},
        {"team filter, own team", 1, 1, 100, 5},
        {"only within len", 1, 1, 7, 0},
        {"within len, edge included", 1, 1, 8, 5},
        {"never itself", 4, 3, 100, 0},
        {"unknown id", 77, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qn::QNMovableInfo* near = map.getNearMovableObj(c.id, c.teamID, c.len);
        EXPECT_EQ(c.found, near ? near->id : 0u);
    }
}

TEST(QNMovableMap, CircleAddsHalfTheWidthInWholePixels) {
    // Touched means distance <= r + w / 2, with w / 2 in integer division. For the diagonal row
    // the distance is sqrt(36 + 64) = 10 and the reach 9 + 2 / 2 = 10, so the edge counts. In
    // "beyond r", width 1 adds 0 and 10.01 stays outside.
    struct Case {
        const char* name;
        double x, y, r;
        unsigned w;
        bool touched;
    } cases[] = {
        {"width 5 adds 2: 10 + 2 reaches 12", 12, 0, 10, 5, true},
        {"width 3 adds 1: 10 + 1 does not", 12, 0, 10, 3, false},
        {"exactly r", 0, 10, 10, 0, true},
        {"beyond r", 0, 10.01, 10, 1, false},
        {"diagonal", 6, 8, 9, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNMovableMap map;
        map.addMovableObj(1, 0, c.x, c.y, c.w, 1);
        Ids ids;
        map.getObjIDArrWithCircle(ids, 0, 0, c.r, 0);
        EXPECT_EQ(c.touched ? Ids{1} : Ids{}, ids);
    }
}

TEST(QNMovableMap, LineTouchesOnlyBesideTheSegment) {
    // Two conditions must hold: the foot of the perpendicular lies on the segment, ends included,
    // and the distance is at most (lineW + w) / 2. At x = 101 the object is 1 from the end, well
    // under (40 + 40) / 2 = 40, yet its foot is past the end and it is left out. For "slanted too
    // far" the foot is (5, 5) and the distance about 7.07, against an allowance of 1.
    struct Case {
        const char* name;
        double x0, y0, x1, y1, lineW;
        double ox, oy;
        unsigned w;
        bool touched;
    } cases[] = {
        {"on the segment", 0, 0, 100, 0, 2, 50, 0, 0, true},
        {"beside it within the thickness", 0, 0, 100, 0, 4, 50, 3, 2, true},  // (4 + 2) / 2 = 3
        {"beside it too far", 0, 0, 100, 0, 4, 50, 3.5, 2, false},
        {"foot beyond the end, however close", 0, 0, 100, 0, 40, 101, 0, 40, false},
        {"foot on the end", 0, 0, 100, 0, 4, 100, 1, 0, true},
        {"vertical", 5, 0, 5, 10, 2, 6, 5, 0, true},
        {"slanted", 0, 0, 10, 10, 2, 5.5, 4.5, 0, true},  // about 0.71 off the line
        {"slanted too far", 0, 0, 10, 10, 2, 10, 0, 0, false},
        // Equal end points: the segment is its point.
        {"point: within (lineW + w) / 2", 7, 7, 7, 7, 4, 10, 11, 6, true},  // distance 5 = (4 + 6) / 2
        {"point: beyond", 7, 7, 7, 7, 4, 10, 11.1, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNMovableMap map;
        map.addMovableObj(9, 3, c.ox, c.oy, c.w, 1);
        Ids ids;
        map.getObjIDArrWithLine(ids, c.x0, c.y0, c.x1, c.y1, c.lineW, 0);
        EXPECT_EQ(c.touched ? Ids{9} : Ids{}, ids);
    }
}

// Directions along the axes are exact (0, 90, 180, 270); (10, -3) is about
// 343.3 and (10, -4) about 338.2 degrees.
TEST(QNMovableMap, SectorDirections) {
    // An offset from the sector's centre, not a map position.
    struct Dir {
        double x, y;
    };
    const Dir east{10, 0}, north{0, 10}, west{-10, 0}, south{0, -10}, at343{10, -3}, at338{10, -4}, at45{10, 10};
    // The sector runs from rotation - angle / 2 to rotation + angle / 2, wrapped into one turn.
    // Rotation 10 with opening 60 starts at -20, which is 340, so 343.3 is inside and 338.2
    // outside. Rotation 810 reduces to 90.
    struct Case {
        const char* name;
        double angle, rotation;
        std::vector<Dir> inside, outside;
    } cases[] = {
        {"rotation 10, opening 60: 340 through 40", 60, 10, {east, at343}, {at338, north, at45, south}},
        {"rotation 350, opening 40: 330 through 10", 40, 350, {east, at343, at338}, {north, south, west}},
        {"bounds are inclusive", 90, 45, {east, north}, {west, south}},
        {"opening 180 at 0", 180, 0, {east, north, south}, {west}},
        {"plain", 60, 180, {west}, {east, north, south}},
        {"rotation -10 is 350", 40, -10, {east, at343, at338}, {north, south}},
        {"rotation 370 is 10", 60, 370, {east, at343}, {at338, north}},
        {"rotation 720 + 90", 2, 810, {north}, {east, west}},
        {"opening 360 takes everything", 360, 123, {east, north, west, south, at338}, {}},
        {"opening above 360 takes everything", 700, 300, {east, north, west, south, at338}, {}},
        {"no opening", 0, 90, {north}, {east, west}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool in : {true, false}) {
            for (const Dir& d : in ? c.inside : c.outside) {
                QNMovableMap map;
                // The centre is away from the origin, so a query that took the direction from raw
                // coordinates would fail. The longest offset is about 14.1, below the radius of
                // 20, which leaves direction alone to decide.
                map.addMovableObj(1, 0, 100 + d.x, 200 + d.y, 50, 1);
                Ids ids;
                map.getObjIDArrWithSector(ids, 100, 200, 20, c.angle, c.rotation, 0);
                EXPECT_EQ(in ? Ids{1} : Ids{}, ids) << d.x << "," << d.y;
            }
        }
    }
}

TEST(QNMovableMap, SectorIgnoresTheObjectsSize) {
    QNMovableMap map;
    map.addMovableObj(1, 0, 25, 0, 100, 1);
    Ids ids;
    // With the circle's rule the reach would be 20 + 100 / 2 = 70 and the object at 25 would be
    // found. The sector compares the bare distance with the radius, and 25 against 25 is still
    // inside.
    map.getObjIDArrWithSector(ids, 0, 0, 20, 90, 0, 0);
    EXPECT_TRUE(ids.empty());
    map.getObjIDArrWithSector(ids, 0, 0, 25, 90, 0, 0);
    EXPECT_EQ(Ids{1}, ids);
}

TEST(QNMovableMap, AreaQueriesAppendInAscendingIdAndFilterTeams) {
    QNMovableMap map;
    // Ids go in out of order, so ascending results can't come from insertion order. Object 20 is
    // the only one of team 2.
    for (unsigned id : {30u, 10u, 20u, 40u}) map.addMovableObj(id, id == 20 ? 2 : 1, id / 10.0, 0, 0, 0);
    map.addMovableObj(50, 1, 500, 500, 0, 0);  // far away

    // The 7 already in the vector must survive, since queries neither clear it nor remove
    // duplicates: the second call adds 20 again.
    Ids ids{7};
    map.getObjIDArrWithCircle(ids, 0, 0, 10, 0);
    EXPECT_EQ((Ids{7, 10, 20, 30, 40}), ids);
    map.getObjIDArrWithCircle(ids, 0, 0, 10, 2);
    EXPECT_EQ((Ids{7, 10, 20, 30, 40, 20}), ids);

    ids.clear();
    map.getObjIDArrWithLine(ids, 0, 0, 10, 0, 1, 1);
    EXPECT_EQ((Ids{10, 30, 40}), ids);
    map.getObjIDArrWithSector(ids, 0, 0, 10, 10, 0, 0);
    EXPECT_EQ((Ids{10, 30, 40, 10, 20, 30, 40}), ids);
}

}  // namespace
