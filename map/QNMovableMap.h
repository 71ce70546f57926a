#pragma once

#include <map>
#include <memory>
#include <vector>

#include "map/QNMovableInfo.h"

namespace qn {

// The moving objects of a scene and the proximity questions of the game
// logic. There is no spatial index: a scene holds few objects, and every query
// walks them all in ascending id, which is also the order of its results.
// A teamID filter of 0 accepts every object, any other value only that team.
class QNMovableMap {
public:
    QNMovableMap() = default;
    QNMovableMap(const QNMovableMap&) = delete;
    QNMovableMap& operator=(const QNMovableMap&) = delete;

    // Creates the object or overwrites the one with this id in place.
    void addMovableObj(unsigned id, unsigned teamID, double x, double y, unsigned w, unsigned h);
    void delMovableObj(unsigned id);
    QNMovableInfo* getMovableObj(unsigned id);
    // The nearest other object within len of object id; on equal distances
    // the lowest id.
    const QNMovableInfo* getNearMovableObj(unsigned id, unsigned teamID, unsigned len) const;

    // Append the ids of the objects touched, in ascending id.
    // A segment lineW thick; only objects beside the segment itself count.
    void getObjIDArrWithLine(std::vector<unsigned>& ids, double x0, double y0, double x1, double y1, double lineW,
                             unsigned teamID) const;
    void getObjIDArrWithCircle(std::vector<unsigned>& ids, double x, double y, double r, unsigned teamID) const;
    // angle is the full opening, rotationAngle its middle direction (degrees).
    void getObjIDArrWithSector(std::vector<unsigned>& ids, double x, double y, double r, double angle,
                               double rotationAngle, unsigned teamID) const;

    void clear() { objs.clear(); }
    size_t size() const { return objs.size(); }

private:
    std::map<unsigned, std::unique_ptr<QNMovableInfo>> objs;
};

}  // namespace qn
