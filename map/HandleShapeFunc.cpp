#include "map/HandleShapeFunc.h"

#include <cmath>
#include <cstdint>

#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

using qn::QNArgs;
using qn::saturate;

namespace {

#include "map/HandleShapeFuncTable.h"

// The gap is truncated to whole units; a gap that is no number is never
// reached (it counts as the largest gap, not as saturate's 0).
int64_t truncGap(double gap) { return gap != gap ? INT64_MAX : saturate<int64_t>(gap); }

// With r = 5, a gap of 5.9 is cut to 5 and counts as reached; a gap of 6.0 does not.
bool reaches(double r, double gap) { return r >= static_cast<double>(truncGap(gap)); }

double squared(double x) { return x * x; }

}  // namespace

qn::QNOrderTable HandleShapeFunc::orders() const { return qn::orderTable(kOrders); }

bool HandleShapeFunc::isPointInRect(double x, double y, double rx, double ry, double rw, double rh) {
    return rx <= x && x <= rx + rw && ry <= y && y <= ry + rh;
}

// Corners are measured exactly; the truncated gap applies only where the centre is level with the
// rectangle on one axis. A centre diagonal to it can hit through a corner alone: from (0,0) with r
// = 5, a corner at (3,4) gives 9 + 16 <= 25.
bool HandleShapeFunc::isCircleOnRect(double cx, double cy, double r, double rx, double ry, double rw, double rh) {
    const double rr = r * r;
    const double xs[] = {rx, rx + rw};
    const double ys[] = {ry, ry + rh};
    for (double y : ys)
        for (double x : xs)
            if (squared(x - cx) + squared(y - cy) <= rr) return true;
    // Within this band the nearest edge is straight left or right, so a subtraction gives the gap.
    // A centre between both edges hits whatever the radius.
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
    // Without the sign test a negative sum would square to a positive reach: radii 2 and -5 would
    // hit at distance 3.
    return reach >= 0 && squared(x1 - x0) + squared(y1 - y0) <= reach * reach;
}

// The result is typed before the inputs are read (the list's "num"), so it
// keeps its type even when reading one raises.
bool HandleShapeFunc::pointHitRect(QNArgs& a) {
    const double x = a.num(1), y = a.num(2), rx = a.num(3), ry = a.num(4), rw = a.num(5), rh = a.num(6);
    return a.doneFlag(isPointInRect(x, y, rx, ry, rw, rh));
}

bool HandleShapeFunc::circleHitRect(QNArgs& a) {
    const double cx = a.num(1), cy = a.num(2), r = a.num(3);
    const double rx = a.num(4), ry = a.num(5), rw = a.num(6), rh = a.num(7);
    return a.doneFlag(isCircleOnRect(cx, cy, r, rx, ry, rw, rh));
}

bool HandleShapeFunc::circleHitCircle(QNArgs& a) {
    const double x0 = a.num(1), y0 = a.num(2), r0 = a.num(3), x1 = a.num(4), y1 = a.num(5), r1 = a.num(6);
    return a.doneFlag(isCircleOnCircle(x0, y0, r0, x1, y1, r1));
}
