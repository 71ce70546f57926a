#include "map/HandleShapeFunc.h"

#include <cmath>
#include <cstdint>

#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

using qn::orderMethod;
using qn::QNOrder;
using qn::QNOrderEntry;
using qn::saturate;
using qn::QNScript;
using qn::QNVar;

namespace {

#include "map/HandleShapeFuncTable.h"

double num(QNOrder* o, std::size_t i) { return o->getParam(i)->toNumber(); }

// The gap is truncated to whole units; a gap that is no number is never
// reached (it counts as the largest gap, not as saturate's 0).
int64_t truncGap(double gap) { return gap != gap ? INT64_MAX : saturate<int64_t>(gap); }

bool reaches(double r, double gap) { return r >= static_cast<double>(truncGap(gap)); }

double squared(double x) { return x * x; }

// The result is typed before the inputs are read, so it keeps its type even
// when reading one raises.
bool finish(QNScript* s, QNOrder* o, bool hit) {
    o->getParam(0)->setValue(hit ? 1.0 : 0.0);
    s->nextOrder();
    return true;
}

}  // namespace

qn::QNOrderTable HandleShapeFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleShapeFunc::isPointInRect(double x, double y, double rx, double ry, double rw, double rh) {
    return rx <= x && x <= rx + rw && ry <= y && y <= ry + rh;
}

bool HandleShapeFunc::isCircleOnRect(double cx, double cy, double r, double rx, double ry, double rw, double rh) {
    const double rr = r * r;
    const double xs[] = {rx, rx + rw};
    const double ys[] = {ry, ry + rh};
    for (double y : ys)
        for (double x : xs)
            if (squared(x - cx) + squared(y - cy) <= rr) return true;
    if (ry <= cy && cy <= ry + rh) {
        if (cx < rx) {
            if (reaches(r, rx - cx)) return true;
        } else if (cx > rx + rw) {
            if (reaches(r, cx - rx - rw)) return true;
        } else {
            return true;
        }
    }
    if (rx <= cx && cx <= rx + rw) {
        if (cy < ry) {
            if (reaches(r, ry - cy)) return true;
        } else if (cy > ry + rh) {
            if (reaches(r, cy - ry - rh)) return true;
        } else {
            return true;
        }
    }
    return false;
}

bool HandleShapeFunc::isCircleOnCircle(double x0, double y0, double r0, double x1, double y1, double r1) {
    // Squares keep touching circles exact where a square root would round.
    const double reach = r0 + r1;
    return reach >= 0 && squared(x1 - x0) + squared(y1 - y0) <= reach * reach;
}

bool HandleShapeFunc::pointHitRect(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    o->getParam(0)->setType(QNVar::kNumber);
    return finish(s, o, isPointInRect(num(o, 1), num(o, 2), num(o, 3), num(o, 4), num(o, 5), num(o, 6)));
}

bool HandleShapeFunc::circleHitRect(QNScript* s, QNOrder* o) {
    if (!checkParams(7, s, o)) return false;
    o->getParam(0)->setType(QNVar::kNumber);
    return finish(s, o,
                  isCircleOnRect(num(o, 1), num(o, 2), num(o, 3), num(o, 4), num(o, 5), num(o, 6), num(o, 7)));
}

bool HandleShapeFunc::circleHitCircle(QNScript* s, QNOrder* o) {
    if (!checkParams(6, s, o)) return false;
    o->getParam(0)->setType(QNVar::kNumber);
    return finish(s, o, isCircleOnCircle(num(o, 1), num(o, 2), num(o, 3), num(o, 4), num(o, 5), num(o, 6)));
}
