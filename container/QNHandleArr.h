#pragma once

#include "container/QNArr.h"
#include "container/QNContainerTexts.h"
#include "container/QNHandleArrOrders.h"
#include "container/QNObjectStore.h"
#include "container/QNOwnerChain.h"
#include "runtime/QNHandler.h"

namespace qn {

// The array orders. Arrays have three lifetimes, chosen by the creating
// order: temporary (arrCreate, arrSub) in this library, process (pArrCreate,
// pArrSub) in the library of the top parent script, global (gArrCreate,
// gArrSub) in QNGlobal. A script may use its own arrays, its ancestors' and
// every global one, never a child's or a sibling's.
class QNHandleArr : public QNHandler {
public:
    QNHandleArr() { resetOnlyAfterUse(); }
    ~QNHandleArr() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // Validation for this script: own arrays, global arrays, then the parent
    // chain's. Only the handle's address is compared.
    bool checkArr(const QNObject* arr) { return findArr(arr) != nullptr; }
    // The array behind a handle valid for this script, or null.
    container::QNArr* findArr(const QNObject* arr) {
        // The own store is asked first in any case, and it remembers the
        // array found last: the common case stays inline.
        if (container::QNArr* own = arrays.find(arr)) return own;
        return findArrInChain(arr);
    }
    QN_ORDERS_QNHandleArr

private:
    using Lifetime = container::QNLifetime;
    friend class container::QNOwnerChain<QNHandleArr>;

    container::QNOwnerChain<QNHandleArr>& ownerChain() { return owners; }
    container::QNArr* create(Lifetime lifetime);
    container::QNArr* findArrInChain(const QNObject* arr);
    // The create orders: a new empty array of the lifetime as the result.
    bool createOrder(QNArgs& a, Lifetime lifetime);
    // The element of input 1's array under input 2's key; arr is its array.
    const container::QNEntry& elementAt(QNArgs& a, container::QNArr*& arr);
    bool sub(QNArgs& a, Lifetime lifetime);

    container::QNObjectStore<container::QNArr> arrays;
    container::QNOwnerChain<QNHandleArr> owners{*this};
};

// The array behind input i when `arrays` (the script's array library, null
// when it has none) lets the script use it; otherwise the report of `invalid`
// and the unwind. A non-handle input raises the conversion error.
inline container::QNArr* arrayArg(QNArgs& a, QNHandleArr* arrays, unsigned i,
                                  const QNText& invalid = texts::kInvalidArr) {
    const QNObject* handle = a.handle(i);
    return a.check(arrays ? arrays->findArr(handle) : nullptr, invalid);
}

}  // namespace qn
