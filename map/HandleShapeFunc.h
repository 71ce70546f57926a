#pragma once

#include "map/HandleShapeFuncOrders.h"
#include "runtime/QNHandler.h"

// Hit tests between points, circles and rectangles for the game logic. A
// rectangle is a corner (x, y) with a width and height toward growing x and y;
// edges belong to it. No state of its own.
class HandleShapeFunc : public qn::QNHandler {
public:
    qn::QNOrderTable orders() const override;

    QN_ORDERS_HandleShapeFunc

    static bool isPointInRect(double x, double y, double rx, double ry, double rw, double rh);
    // A gap to an edge counts in whole units: a circle reaches an edge that
    // lies less than one unit beyond its radius.
    static bool isCircleOnRect(double cx, double cy, double r, double rx, double ry, double rw, double rh);
    static bool isCircleOnCircle(double x0, double y0, double r0, double x1, double y1, double r1);
};
