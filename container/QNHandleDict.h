#pragma once

#include <string>

#include "container/QNDict.h"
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
    bool checkDictIt(const QNObject* it) { return findDictIt(it) != nullptr; }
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
    bool createOrder(QNScript* s, QNOrder* o, Lifetime lifetime);
    // The dictionary / iterator named by input i, or null (reported).
    container::QNDict* inputDict(QNOrder* o, std::size_t i) {
        container::QNDict* dict = findDict(o->getParam(i)->toHandle());
        if (!dict) reportInvalidDict(o);
        return dict;
    }
    void reportInvalidDict(QNOrder* o);
    container::QNDictIterator* inputIt(QNOrder* o, std::size_t i);
    // The element at the end of the key path of inputs 2.., or null
    // (reported); dict is the dictionary holding it.
    const container::QNEntry* keyPath(QNOrder* o, container::QNDict*& dict);
    bool position(QNScript* s, QNOrder* o, bool atBegin);
    bool step(QNScript* s, QNOrder* o, bool forward);
    // The iterator of input 1 whose dictionary is still valid here, or null
    // (reported).
    container::QNDictIterator* positionedIt(QNOrder* o);
    bool fromXml(QNScript* s, QNOrder* o, Lifetime lifetime);

    container::QNObjectStore<container::QNDict> dicts;
    container::QNObjectStore<container::QNDictIterator> iterators;
    container::QNOwnerChain<QNHandleDict> owners{*this};
    QNLibraryRef<QNHandleXml> xmls;
};

}  // namespace qn
