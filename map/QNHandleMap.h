#pragma once

#include <memory>
#include <vector>

#include "map/QNAStartMap.h"
#include "map/QNHandleMapOrders.h"
#include "map/QNMovableMap.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"

namespace qn {

class QNHandleArr;

namespace container {
class QNArr;
}

// The map orders: the moving objects of the scene with their proximity
// queries, and the path-finding grid. A script and every script it runs share
// the maps of the top script of their chain; each top script has its own.
class QNHandleMap : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // The maps this script's orders work on, those of the top script of its
    // chain (for native readers such as the map drawing). The grid is null
    // until mapCreate.
    QNMovableMap& getMovableMap() { return top().movableMap; }
    QNAStartMap* getAStartMap() { return top().aStartMap.get(); }

    QN_ORDERS_QNHandleMap

private:
    // The library whose maps every order works on.
    QNHandleMap& top();
    // The array of input 1, valid for this script, or the report and the
    // unwind. A non-handle raises the conversion error.
    container::QNArr* arrayAt(QNArgs& a);
    // The top script's grid, or (before mapCreate) the report and the unwind.
    QNAStartMap& grid(QNArgs& a);
    // mapLockRect / mapUnlockRect: the rectangle of inputs 1-6 on the grid.
    bool lockOrder(QNArgs& a, bool lock);

    QNMovableMap movableMap;
    std::unique_ptr<QNAStartMap> aStartMap;
    QNLibraryRef<QNHandleArr> arrayLib;
};

}  // namespace qn
