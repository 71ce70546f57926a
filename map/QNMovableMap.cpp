#include "map/QNMovableMap.h"

#include <cmath>

#include "util/QNCommon.h"

namespace qn {

namespace {

bool teamAccepts(unsigned filter, const QNMovableInfo& obj) { return filter == 0 || obj.teamID == filter; }

// The direction a (in [0, 360)) lies within the opening centred on rotation.
// The bounds are inclusive, and an opening that crosses 0 degrees is split
// into its two parts.
bool isInSector(double a, double angle, double rotation) {
    if (angle >= 360) return true;
    // The split below is only right for a direction within one turn.
    rotation = std::fmod(rotation, 360.0);
    if (rotation < 0) rotation += 360;
    if (rotation >= 360) rotation = 0;
    double half = angle * 0.5;
    double lo = rotation - half;
    double hi = rotation + half;
    if (half > rotation) return (hi >= 360 ? a <= hi - 360 : a <= hi) || a >= lo + 360;
    if (hi >= 360) return a <= hi - 360 || a >= lo;
    return lo <= a && a <= hi;
}

}  // namespace

void QNMovableMap::addMovableObj(unsigned id, unsigned teamID, double x, double y, unsigned w, unsigned h) {
    std::unique_ptr<QNMovableInfo>& obj = objs[id];
    if (!obj) {
        obj = std::make_unique<QNMovableInfo>();
        obj->id = id;
    }
    obj->teamID = teamID;
    obj->x = x;
    obj->y = y;
    obj->w = w;
    obj->h = h;
}

void QNMovableMap::delMovableObj(unsigned id) { objs.erase(id); }

QNMovableInfo* QNMovableMap::getMovableObj(unsigned id) {
    auto it = objs.find(id);
    return it == objs.end() ? nullptr : it->second.get();
}

const QNMovableInfo* QNMovableMap::getNearMovableObj(unsigned id, unsigned teamID, unsigned len) const {
    auto self = objs.find(id);
    if (self == objs.end()) return nullptr;
    const QNMovableInfo& from = *self->second;
    const QNMovableInfo* best = nullptr;
    double bestDist = 0;
    for (const auto& [otherId, obj] : objs) {
        if (otherId == id || !teamAccepts(teamID, *obj)) continue;
        double d = QNCommon::vectLength(obj->x, obj->y, from.x, from.y);
        if (d > len) continue;
        if (!best || d < bestDist) {
            best = obj.get();
            bestDist = d;
        }
    }
    return best;
}

void QNMovableMap::getObjIDArrWithLine(std::vector<unsigned>& ids, double x0, double y0, double x1, double y1,
                                       double lineW, unsigned teamID) const {
    const double len = QNCommon::vectLength(x0, y0, x1, y1);
    const bool isPoint = x0 == x1 && y0 == y1;
    for (const auto& [id, obj] : objs) {
        if (!teamAccepts(teamID, *obj)) continue;
        const double reach = (lineW + obj->w) * 0.5;
        if (isPoint) {
            // A segment of no length has no perpendicular: it is the point.
            if (QNCommon::vectLength(x0, y0, obj->x, obj->y) <= reach) ids.push_back(id);
            continue;
        }
        double fx = 0, fy = 0;
        QNCommon::pointCrossLine(fx, fy, x0, y0, x1, y1, obj->x, obj->y);
        if (QNCommon::vectLength(fx, fy, x0, y0) <= len && QNCommon::vectLength(fx, fy, x1, y1) <= len &&
            QNCommon::vectLength(fx, fy, obj->x, obj->y) <= reach)
            ids.push_back(id);
    }
}

void QNMovableMap::getObjIDArrWithCircle(std::vector<unsigned>& ids, double x, double y, double r,
                                         unsigned teamID) const {
    for (const auto& [id, obj] : objs) {
        if (!teamAccepts(teamID, *obj)) continue;
        // Half the width in whole pixels: a width of 5 adds 2.
        if (QNCommon::vectLength(x, y, obj->x, obj->y) <= r + obj->w / 2) ids.push_back(id);
    }
}

void QNMovableMap::getObjIDArrWithSector(std::vector<unsigned>& ids, double x, double y, double r, double angle,
                                         double rotationAngle, unsigned teamID) const {
    for (const auto& [id, obj] : objs) {
        if (!teamAccepts(teamID, *obj)) continue;
        // Only the centre counts here, not the object's size.
        if (QNCommon::vectLength(x, y, obj->x, obj->y) <= r &&
            isInSector(QNCommon::vectAngle(x, y, obj->x, obj->y), angle, rotationAngle))
            ids.push_back(id);
    }
}

}  // namespace qn
