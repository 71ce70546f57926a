#include "map/QNHandleMap.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "container/QNArr.h"
#include "container/QNContainerTexts.h"
#include "container/QNHandleArr.h"
#include "map/QNMapTexts.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using namespace texts;

namespace {

constexpr QNText kTexts[] = {kNoMap, kInvalidArr, kMapNoMemory};

#include "map/QNHandleMapTable.h"

// Appends the ids as numbers; the array keeps what it held.
double pushIds(container::QNArr& arr, const std::vector<unsigned>& ids) {
    // A double holds every 32-bit id exactly, so the script reads back the same value.
    for (unsigned id : ids) arr.push(static_cast<double>(id));
    // Counts what this call added, not the array's length: an array of 3 that gains 2 ids holds 5,
    // and the result is 2.
    return static_cast<double>(ids.size());
}

}  // namespace

QNOrderTable QNHandleMap::orders() const { return orderTable(kOrders); }

QNTextList QNHandleMap::texts() const { return textList(kTexts); }

QNHandleMap& QNHandleMap::top() {
    // The cast gives null when there is no top parent or when it is of another type; this library
    // then works on its own maps.
    auto* lib = dynamic_cast<QNHandleMap*>(getTopParent());
    return lib ? *lib : *this;
}

container::QNArr* QNHandleMap::arrayAt(QNArgs& a) { return arrayArg(a, arrayLib.get(a.script(), "QNHandleArr"), 1); }

QNAStartMap& QNHandleMap::grid(QNArgs& a) { return *a.check(top().aStartMap.get(), kNoMap); }

bool QNHandleMap::mapClean(QNArgs& a) {
    QNHandleMap& maps = top();
    maps.movableMap.clear();
    if (maps.aStartMap) maps.aStartMap->clear();
    return a.done();
}

bool QNHandleMap::mapAddObj(QNArgs& a) {
    const uint32_t id = a.uns(1);
    const uint32_t teamID = a.uns(2);
    const double x = a.num(3);
    const double y = a.num(4);
    const uint32_t w = saturate<uint32_t>(a.num(5));
    const uint32_t h = saturate<uint32_t>(a.num(6));
    top().movableMap.addMovableObj(id, teamID, x, y, w, h);
    return a.done();
}

bool QNHandleMap::mapDelObj(QNArgs& a) {
    top().movableMap.delMovableObj(a.uns(1));
    return a.done();
}

bool QNHandleMap::mapUpdateObjPos(QNArgs& a) {
    const uint32_t id = a.uns(1);
    const double x = a.num(2);
    const double y = a.num(3);
    if (QNMovableInfo* obj = top().movableMap.getMovableObj(id)) {
        obj->x = x;
        obj->y = y;
    }
    return a.done();
}

bool QNHandleMap::mapGetNearObjID(QNArgs& a) {
    const uint32_t id = a.uns(1);
    const uint32_t len = saturate<uint32_t>(a.num(2));
    const uint32_t teamID = a.uns(3);
    const QNMovableInfo* nearest = top().movableMap.getNearMovableObj(id, teamID, len);
    return a.doneNumber(nearest ? nearest->id : 0);
}

bool QNHandleMap::mapGetObjIDArrayWithLine(QNArgs& a) {
    container::QNArr* ids = arrayAt(a);
    const double x0 = a.num(2);
    const double y0 = a.num(3);
    const double x1 = a.num(4);
    const double y1 = a.num(5);
    const double lineW = a.num(6);
    const uint32_t teamID = a.uns(7, 0);  // left out: every team
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithLine(found, x0, y0, x1, y1, lineW, teamID);
    return a.doneNumber(pushIds(*ids, found));
}

bool QNHandleMap::mapGetObjIDArrayWithCircle(QNArgs& a) {
    container::QNArr* ids = arrayAt(a);
    const double x = a.num(2);
    const double y = a.num(3);
    const double radius = a.num(4);
    const uint32_t teamID = a.uns(5, 0);
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithCircle(found, x, y, radius, teamID);
    return a.doneNumber(pushIds(*ids, found));
}

bool QNHandleMap::mapGetObjIDArrayWithSector(QNArgs& a) {
    container::QNArr* ids = arrayAt(a);
    const double x = a.num(2);
    const double y = a.num(3);
    const double radius = a.num(4);
    const double angle = a.num(5);
    const double rotationAngle = a.num(6);
    const uint32_t teamID = a.uns(7, 0);
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithSector(found, x, y, radius, angle, rotationAngle, teamID);
    return a.doneNumber(pushIds(*ids, found));
}

bool QNHandleMap::mapCreate(QNArgs& a) {
    const uint32_t w = a.uns(1);
    const uint32_t h = a.uns(2);
    const uint32_t rows = saturate<uint32_t>(a.num(3));
    const uint32_t cols = saturate<uint32_t>(a.num(4));
    std::unique_ptr<QNAStartMap>& map = top().aStartMap;
    map.reset();
    try {
        map = std::make_unique<QNAStartMap>(w, h, rows, cols);
    } catch (const std::bad_alloc&) {
        // rows x cols bytes beyond what memory holds: the script gets an
        // error instead of the game ending, and has no map.
        a.fail(kMapNoMemory);
    } catch (const std::length_error&) {
        a.fail(kMapNoMemory);
    }
    return a.done();
}

bool QNHandleMap::mapSearch(QNArgs& a) {
    QNAStartMap& map = grid(a);
    container::QNArr* path = arrayAt(a);
    const QNPos from{a.num(2), a.num(3)};
    const QNPos to{a.num(4), a.num(5)};
    const QNPos off{a.num(6), a.num(7)};
    const uint32_t w = a.uns(8);
    const uint32_t h = a.uns(9);
    const uint32_t maxCount = a.uns(10);
    const int found = map.search(from, to, off, w, h, maxCount);
    // A failed search still gives the way toward the nearest reachable cell.
    path->clear();
    for (const QNPos& p : map.getPixelPath()) {
        path->push(p.x);
        path->push(p.y);
    }
    return a.doneNumber(found);
}

bool QNHandleMap::lockOrder(QNArgs& a, bool lock) {
    const QNPos pos{a.num(1), a.num(2)};
    const QNPos off{a.num(3), a.num(4)};
    const uint32_t w = a.uns(5);
    const uint32_t h = a.uns(6);
    QNAStartMap& map = grid(a);
    return a.doneFlag(lock ? map.lockRect(pos, off, w, h, 1) : map.unlockRect(pos, off, w, h));
}

bool QNHandleMap::mapLockRect(QNArgs& a) { return lockOrder(a, true); }
bool QNHandleMap::mapUnlockRect(QNArgs& a) { return lockOrder(a, false); }

}  // namespace qn
