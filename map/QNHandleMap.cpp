#include "map/QNHandleMap.h"

#include <cmath>
#include <cstdint>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

constexpr QNText kNoMap{"\xd1\xb0\xc2\xb7\xb5\xd8\xcd\xbc\xc3\xbb\xd3\xd0\xb4\xb4\xbd\xa8", "寻路地图没有创建"};
constexpr QNText kInvalidArr{"\xce\xde\xd0\xa7\xca\xfd\xd7\xe9", "无效数组"};
constexpr QNText kTexts[] = {kNoMap, kInvalidArr};

const QNOrderEntry kOrders[] = {
    {"mapClean", orderMethod(&QNHandleMap::mapClean),
     {"mapClean();//\xc7\xe5\xc0\xed\xb5\xd8\xcd\xbc\xca\xfd\xbe\xdd",
      "mapClean();//清理地图数据"}},
    {"mapAddObj", orderMethod(&QNHandleMap::mapAddObj),
     {"mapAddObj(id,teamID,x,y,w,h);//\xcc\xed\xbc\xd3\xce\xef\xbc\xfe\xb5\xbd\xb5\xd8\xcd\xbc",
      "mapAddObj(id,teamID,x,y,w,h);//添加物件到地图"}},
    {"mapDelObj", orderMethod(&QNHandleMap::mapDelObj),
     {"mapDelObj(id);//\xc9\xbe\xb3\xfd\xce\xef\xbc\xfe\xb4\xd3\xb5\xd8\xcd\xbc",
      "mapDelObj(id);//删除物件从地图"}},
    {"mapUpdateObjPos", orderMethod(&QNHandleMap::mapUpdateObjPos),
     {"mapUpdateObjPos(id,x,y);//\xb8\xfc\xd0\xc2\xce\xef\xbc\xfe\xce\xbb\xd6\xc3\xd0\xc5\xcf\xa2\xb5\xbd\xb5\xd8\xcd\xbc",
      "mapUpdateObjPos(id,x,y);//更新物件位置信息到地图"}},
    {"mapGetNearObjID", orderMethod(&QNHandleMap::mapGetNearObjID),
     {"mapGetNearObjID(id,len,teamID);//\xb7\xb5\xbb\xd8\xc0\xeb\xce\xef\xbc\xfeid\xd7\xee\xbd\xfc\xb5\xc4\xce\xef\xbc\xfeid",
      "mapGetNearObjID(id,len,teamID);//返回离物件id最近的物件id"}},
    {"mapCreate", orderMethod(&QNHandleMap::mapCreate),
     {"mapCreate(w,h,rows,cols);//\xb4\xb4\xbd\xa8\xd1\xb0\xc2\xb7\xb5\xd8\xcd\xbc",
      "mapCreate(w,h,rows,cols);//创建寻路地图"}},
    {"mapLockRect", orderMethod(&QNHandleMap::mapLockRect),
     {"isSucc=mapLockRect(x,y,xOff,yOff,w,h);//\xcb\xf8\xb6\xa8\xb5\xd8\xcd\xbc\xc7\xf8\xd3\xf2",
      "isSucc=mapLockRect(x,y,xOff,yOff,w,h);//锁定地图区域"}},
    {"mapUnlockRect", orderMethod(&QNHandleMap::mapUnlockRect),
     {"isSucc=mapUnlockRect(x,y,xOff,yOff,w,h);//\xbd\xe2\xcb\xf8\xb5\xd8\xcd\xbc\xc7\xf8\xd3\xf2",
      "isSucc=mapUnlockRect(x,y,xOff,yOff,w,h);//解锁地图区域"}},
};

double num(QNOrder* o, std::size_t i) { return o->getParam(i)->toNumber(); }
uint32_t uint(QNOrder* o, std::size_t i) { return o->getParam(i)->toUint(); }

// Sizes some orders read as numbers: truncated toward zero, negatives and NaN
// 0, saturated above.
uint32_t truncUint(double x) {
    if (!(x > 0)) return 0;
    if (x >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

QNVar* numberResult(QNOrder* o) {
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kNumber);
    return r;
}

bool finish(QNScript* s, QNVar* r, double value) {
    r->setValue(value);
    s->nextOrder();
    return true;
}

}  // namespace

QNOrderTable QNHandleMap::orders() const { return orderTable(kOrders); }

QNTextList QNHandleMap::texts() const { return textList(kTexts); }

QNHandleMap& QNHandleMap::top() {
    auto* lib = dynamic_cast<QNHandleMap*>(getTopParent());
    return lib ? *lib : *this;
}

QNAStartMap* QNHandleMap::grid(QNOrder* o) {
    QNAStartMap* map = top().aStartMap.get();
    if (!map) onRunError(o, kNoMap.gbk);
    return map;
}

bool QNHandleMap::mapClean(QNScript* s, QNOrder* o) {
    QNVar* r = numberResult(o);
    QNHandleMap& maps = top();
    maps.movableMap.clear();
    if (maps.aStartMap) maps.aStartMap->clear();
    return finish(s, r, 1);
}

bool QNHandleMap::mapAddObj(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    QNVar* r = numberResult(o);
    const uint32_t id = uint(o, 1);
    const uint32_t teamID = uint(o, 2);
    const double x = num(o, 3);
    const double y = num(o, 4);
    const uint32_t w = truncUint(num(o, 5));
    const uint32_t h = truncUint(num(o, 6));
    top().movableMap.addMovableObj(id, teamID, x, y, w, h);
    return finish(s, r, 1);
}

bool QNHandleMap::mapDelObj(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = numberResult(o);
    top().movableMap.delMovableObj(uint(o, 1));
    return finish(s, r, 1);
}

bool QNHandleMap::mapUpdateObjPos(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    QNVar* r = numberResult(o);
    const uint32_t id = uint(o, 1);
    const double x = num(o, 2);
    const double y = num(o, 3);
    if (QNMovableInfo* obj = top().movableMap.getMovableObj(id)) {
        obj->x = x;
        obj->y = y;
    }
    return finish(s, r, 1);
}

bool QNHandleMap::mapGetNearObjID(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    QNVar* r = numberResult(o);
    const uint32_t id = uint(o, 1);
    const uint32_t len = uint(o, 2);
    const uint32_t teamID = uint(o, 3);
    const QNMovableInfo* nearest = top().movableMap.getNearMovableObj(id, teamID, len);
    return finish(s, r, nearest ? nearest->id : 0);
}

bool QNHandleMap::mapCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    QNVar* r = numberResult(o);
    const uint32_t w = uint(o, 1);
    const uint32_t h = uint(o, 2);
    const uint32_t rows = truncUint(num(o, 3));
    const uint32_t cols = truncUint(num(o, 4));
    std::unique_ptr<QNAStartMap>& map = top().aStartMap;
    map.reset();
    map = std::make_unique<QNAStartMap>(w, h, rows, cols);
    return finish(s, r, 1);
}

bool QNHandleMap::mapLockRect(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    QNVar* r = numberResult(o);
    const QNPos pos{num(o, 1), num(o, 2)};
    const QNPos off{num(o, 3), num(o, 4)};
    const uint32_t w = uint(o, 5);
    const uint32_t h = uint(o, 6);
    QNAStartMap* map = grid(o);
    if (!map) return false;
    return finish(s, r, map->lockRect(pos, off, w, h, 1) ? 1 : 0);
}

bool QNHandleMap::mapUnlockRect(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    QNVar* r = numberResult(o);
    const QNPos pos{num(o, 1), num(o, 2)};
    const QNPos off{num(o, 3), num(o, 4)};
    const uint32_t w = uint(o, 5);
    const uint32_t h = uint(o, 6);
    QNAStartMap* map = grid(o);
    if (!map) return false;
    return finish(s, r, map->unlockRect(pos, off, w, h) ? 1 : 0);
}

}  // namespace qn
