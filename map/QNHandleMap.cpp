#include "map/QNHandleMap.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "container/QNArr.h"
#include "container/QNHandleArr.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

constexpr QNText kNoMap{"\xd1\xb0\xc2\xb7\xb5\xd8\xcd\xbc\xc3\xbb\xd3\xd0\xb4\xb4\xbd\xa8", "寻路地图没有创建"};
constexpr QNText kInvalidArr{"\xce\xde\xd0\xa7\xca\xfd\xd7\xe9", "无效数组"};
constexpr QNText kNoMemory{"\xd1\xb0\xc2\xb7\xb5\xd8\xcd\xbc\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3", "寻路地图内存不足"};
constexpr QNText kTexts[] = {kNoMap, kInvalidArr, kNoMemory};

#include "map/QNHandleMapTable.h"

double num(QNOrder* o, std::size_t i) { return o->getParam(i)->toNumber(); }
uint32_t uint(QNOrder* o, std::size_t i) { return o->getParam(i)->toUint(); }
// An optional filter left out accepts every team.
uint32_t optionalUint(QNOrder* o, std::size_t i) { return o->getParam(i) ? o->getParam(i)->toUint() : 0; }

// Appends the ids as numbers; the array keeps what it held.
double pushIds(container::QNArr& arr, const std::vector<unsigned>& ids) {
    for (unsigned id : ids) arr.push(static_cast<double>(id));
    return static_cast<double>(ids.size());
}

}  // namespace

QNOrderTable QNHandleMap::orders() const { return orderTable(kOrders); }

QNTextList QNHandleMap::texts() const { return textList(kTexts); }

QNHandleMap& QNHandleMap::top() {
    auto* lib = dynamic_cast<QNHandleMap*>(getTopParent());
    return lib ? *lib : *this;
}

container::QNArr* QNHandleMap::inputArr(QNScript* s, QNOrder* o) {
    QNObject* handle = o->getParam(1)->toHandle();
    QNHandleArr* arrays = arrayLib.get(s, "QNHandleArr");
    container::QNArr* arr = arrays ? arrays->findArr(handle) : nullptr;
    if (!arr) onRunError(o, kInvalidArr.gbk);
    return arr;
}

QNAStartMap* QNHandleMap::grid(QNOrder* o) {
    QNAStartMap* map = top().aStartMap.get();
    if (!map) onRunError(o, kNoMap.gbk);
    return map;
}

bool QNHandleMap::mapClean(QNScript* s, QNOrder* o) {
    typeResult(o, QNVar::kNumber);
    QNHandleMap& maps = top();
    maps.movableMap.clear();
    if (maps.aStartMap) maps.aStartMap->clear();
    return succeed(s, o);
}

bool QNHandleMap::mapAddObj(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const uint32_t id = uint(o, 1);
    const uint32_t teamID = uint(o, 2);
    const double x = num(o, 3);
    const double y = num(o, 4);
    const uint32_t w = saturate<uint32_t>(num(o, 5));
    const uint32_t h = saturate<uint32_t>(num(o, 6));
    top().movableMap.addMovableObj(id, teamID, x, y, w, h);
    return succeed(s, o);
}

bool QNHandleMap::mapDelObj(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    top().movableMap.delMovableObj(uint(o, 1));
    return succeed(s, o);
}

bool QNHandleMap::mapUpdateObjPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const uint32_t id = uint(o, 1);
    const double x = num(o, 2);
    const double y = num(o, 3);
    if (QNMovableInfo* obj = top().movableMap.getMovableObj(id)) {
        obj->x = x;
        obj->y = y;
    }
    return succeed(s, o);
}

bool QNHandleMap::mapGetNearObjID(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const uint32_t id = uint(o, 1);
    const uint32_t len = saturate<uint32_t>(num(o, 2));
    const uint32_t teamID = uint(o, 3);
    const QNMovableInfo* nearest = top().movableMap.getNearMovableObj(id, teamID, len);
    return finishNumber(s, o, nearest ? nearest->id : 0);
}

bool QNHandleMap::mapGetObjIDArrayWithLine(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    container::QNArr* ids = inputArr(s, o);
    if (!ids) return false;
    const double x0 = num(o, 2);
    const double y0 = num(o, 3);
    const double x1 = num(o, 4);
    const double y1 = num(o, 5);
    const double lineW = num(o, 6);
    const uint32_t teamID = optionalUint(o, 7);
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithLine(found, x0, y0, x1, y1, lineW, teamID);
    return finishNumber(s, o, pushIds(*ids, found));
}

bool QNHandleMap::mapGetObjIDArrayWithCircle(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    container::QNArr* ids = inputArr(s, o);
    if (!ids) return false;
    const double x = num(o, 2);
    const double y = num(o, 3);
    const double radius = num(o, 4);
    const uint32_t teamID = optionalUint(o, 5);
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithCircle(found, x, y, radius, teamID);
    return finishNumber(s, o, pushIds(*ids, found));
}

bool QNHandleMap::mapGetObjIDArrayWithSector(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    container::QNArr* ids = inputArr(s, o);
    if (!ids) return false;
    const double x = num(o, 2);
    const double y = num(o, 3);
    const double radius = num(o, 4);
    const double angle = num(o, 5);
    const double rotationAngle = num(o, 6);
    const uint32_t teamID = optionalUint(o, 7);
    std::vector<unsigned> found;
    top().movableMap.getObjIDArrWithSector(found, x, y, radius, angle, rotationAngle, teamID);
    return finishNumber(s, o, pushIds(*ids, found));
}

bool QNHandleMap::mapCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const uint32_t w = uint(o, 1);
    const uint32_t h = uint(o, 2);
    const uint32_t rows = saturate<uint32_t>(num(o, 3));
    const uint32_t cols = saturate<uint32_t>(num(o, 4));
    std::unique_ptr<QNAStartMap>& map = top().aStartMap;
    map.reset();
    try {
        map = std::make_unique<QNAStartMap>(w, h, rows, cols);
    } catch (const std::bad_alloc&) {
        // rows x cols bytes beyond what memory holds: the script gets an
        // error instead of the game ending, and has no map.
        onRunError(o, kNoMemory.gbk);
        return false;
    } catch (const std::length_error&) {
        onRunError(o, kNoMemory.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleMap::mapSearch(QNScript* s, QNOrder* o) {
    if (!checkParams(10, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNAStartMap* map = grid(o);
    if (!map) return false;
    container::QNArr* path = inputArr(s, o);
    if (!path) return false;
    const QNPos from{num(o, 2), num(o, 3)};
    const QNPos to{num(o, 4), num(o, 5)};
    const QNPos off{num(o, 6), num(o, 7)};
    const uint32_t w = uint(o, 8);
    const uint32_t h = uint(o, 9);
    const uint32_t maxCount = uint(o, 10);
    const int found = map->search(from, to, off, w, h, maxCount);
    // A failed search still gives the way toward the nearest reachable cell.
    path->clear();
    for (const QNPos& p : map->getPixelPath()) {
        path->push(p.x);
        path->push(p.y);
    }
    return finishNumber(s, o, found);
}

bool QNHandleMap::lockOrder(QNScript* s, QNOrder* o, bool lock) {
    if (!checkParams(6, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const QNPos pos{num(o, 1), num(o, 2)};
    const QNPos off{num(o, 3), num(o, 4)};
    const uint32_t w = uint(o, 5);
    const uint32_t h = uint(o, 6);
    QNAStartMap* map = grid(o);
    if (!map) return false;
    const bool done = lock ? map->lockRect(pos, off, w, h, 1) : map->unlockRect(pos, off, w, h);
    return finishNumber(s, o, done ? 1 : 0);
}

bool QNHandleMap::mapLockRect(QNScript* s, QNOrder* o) { return lockOrder(s, o, true); }
bool QNHandleMap::mapUnlockRect(QNScript* s, QNOrder* o) { return lockOrder(s, o, false); }

}  // namespace qn
