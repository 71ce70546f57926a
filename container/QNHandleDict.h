#pragma once

#include <string>

#include "container/QNDict.h"
#include "container/QNContainerTexts.h"
#include "container/QNDictIterator.h"
#include "container/QNHandleDictOrders.h"
#include "container/QNObjectStore.h"
#include "container/QNOwnerChain.h"
#include "runtime/QNHandler.h"

namespace tinyxml2 {
class XMLElement;
}

namespace qn {

class QNHandleXml;

// The dictionary orders, iterators, and row dictionaries built from XML data
// tables. Dictionaries have the three lifetimes of arrays: temporary
// (dictCreate, dictCreateFromXml) in this library, process (p-prefixed) in
// the top parent script's library, global (g-prefixed) in QNGlobal.
// Iterators belong to the library of the script that made them. A script
// may use its own objects and its ancestors', and every global dictionary.
class QNHandleDict : public QNHandler {
public:
    using Lifetime = container::QNLifetime;

    QNHandleDict() { resetOnlyAfterUse(); }
    ~QNHandleDict() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // Validation for this script: own dictionaries, global ones, then the
    // parent chain's. Only the handle's address is compared.
    bool checkDict(const QNObject* dict) { return findDict(dict) != nullptr; }
    container::QNDict* findDict(const QNObject* dict) {
        // The own store is asked first in any case, and it remembers the
        // dictionary found last: the common case stays inline.
        if (container::QNDict* own = dicts.find(dict)) return own;
        return findDictInChain(dict);
    }
    container::QNDictIterator* findDictIt(const QNObject* it);
    // A new empty dictionary with the given lifetime (owned here, by the top
    // parent script's library, or by QNGlobal).
    container::QNDict* createDict(Lifetime lifetime = Lifetime::kTemporary);

    // One dictionary per row of the root's children (named rowName, or all
    // when rowName is empty), keyed by the text of each row's keyName child.
    // Every dictionary made has the given lifetime.
    container::QNDict* createDictFromXml(const tinyxml2::XMLElement& root, const std::string& keyName,
                                         const std::string& rowName, Lifetime lifetime);

    QN_ORDERS_QNHandleDict

private:
    friend class container::QNOwnerChain<QNHandleDict>;

    container::QNOwnerChain<QNHandleDict>& ownerChain() { return owners; }
    container::QNDict* findDictInChain(const QNObject* dict);
    // The create orders: a new empty dictionary of the lifetime as the result.
    bool createOrder(QNArgs& a, Lifetime lifetime);
    // The dictionary / iterator named by input i, or the report and the
    // unwind. A non-handle raises the conversion error.
    container::QNDict* dictAt(QNArgs& a, unsigned i) {
        const QNObject* handle = a.handle(i);
        return a.check(findDict(handle), texts::kInvalidDict);
    }
    container::QNDictIterator* iteratorAt(QNArgs& a, unsigned i);
    // The element at the end of the key path of inputs 2..; dict is the
    // dictionary holding it.
    const container::QNEntry& keyPath(QNArgs& a, container::QNDict*& dict);
    bool position(QNArgs& a, bool atBegin);
    bool step(QNArgs& a, bool forward);
    // The iterator of input 1 whose dictionary is still valid here.
    container::QNDictIterator* positionedIt(QNArgs& a);
    bool fromXml(QNArgs& a, Lifetime lifetime);

    container::QNObjectStore<container::QNDict> dicts;
    container::QNObjectStore<container::QNDictIterator> iterators;
    container::QNOwnerChain<QNHandleDict> owners{*this};
    QNLibraryRef<QNHandleXml> xmls;
};

}  // namespace qn
