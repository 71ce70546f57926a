#include "container/QNHandleArr.h"

#include <algorithm>
#include <new>
#include <string>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNArr;
using namespace texts;

namespace {

#include "container/QNHandleArrTable.h"

// The global store's arrays, for the owner chain.
struct GlobalArrs {
    // The three calls the owner chain is offered for global arrays. Each reaches the singleton
    // anew, so the struct holds no state and a fresh GlobalArrs{} can be passed every time.
    QNArr* find(const QNObject* arr) const { return QNGlobal::getSingleton().findArr(arr); }
    QNArr* create() const { return QNGlobal::getSingleton().createArr(); }
    bool destroy(const QNObject* arr) const { return QNGlobal::getSingleton().destroyArr(arr); }
};

}  // namespace

QNOrderTable QNHandleArr::orders() const { return orderTable(kOrders); }
QNTextList QNHandleArr::texts() const { return textList(kQNHandleArrTexts); }

QNHandleArr::~QNHandleArr() { reset(); }

// Empties this object's own store. Global arrays sit in QNGlobal and are not touched, so they
// outlive the reset and this object.
void QNHandleArr::reset() { arrays.clear(); }

// The member pointer names the store without saying whose it is, which leaves owners to apply it
// to the QNHandleArr it chooses.
QNArr* QNHandleArr::findArrInChain(const QNObject* arr) { return owners.find(arr, &QNHandleArr::arrays, GlobalArrs{}); }

// Array creation in this class ends here: createArr, createProcessArr, the create orders and sub
// differ only in the lifetime they hand on.
QNArr* QNHandleArr::create(Lifetime lifetime) { return owners.create(lifetime, &QNHandleArr::arrays, GlobalArrs{}); }

const container::QNEntry& QNHandleArr::elementAt(QNArgs& a, QNArr*& arr) {
    arr = arrayArg(a, this, 1);
    const container::QNEntry* element = nullptr;
    a.check(container::element::byKey(a.var(2), [&](const auto& key) { element = arr->find(key); }), kInvalidArrKey);
    return *a.check(element, kArrLookupFailed);
}

bool QNHandleArr::createOrder(QNArgs& a, Lifetime lifetime) { return a.doneHandle(create(lifetime)); }

bool QNHandleArr::gArrCreate(QNArgs& a) { return createOrder(a, Lifetime::kGlobal); }

bool QNHandleArr::arrDestroy(QNArgs& a) {
    owners.destroy(a.handle(1), &QNHandleArr::arrays, GlobalArrs{});
    return a.done();
}

bool QNHandleArr::pArrCreate(QNArgs& a) { return createOrder(a, Lifetime::kProcess); }
bool QNHandleArr::arrCreate(QNArgs& a) { return createOrder(a, Lifetime::kTemporary); }

bool QNHandleArr::arrSize(QNArgs& a) { return a.doneNumber(arrayArg(a, this, 1)->size()); }

bool QNHandleArr::arrClear(QNArgs& a) {
    arrayArg(a, this, 1)->clear();
    return a.done();
}

bool QNHandleArr::arrPush(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    for (unsigned i = 2; i <= a.count(); ++i) arr->push(a.var(i));
    return a.done();
}

bool QNHandleArr::arrSet(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    const QNVar* val = a.var(3);
    bool keyValid = false;
    try {
        keyValid = container::element::byKey(a.var(2), [&](const auto& key) { arr->set(key, val); });
    } catch (const std::bad_alloc&) {
        // An index near 2^32 asks for tens of gigabytes of empty entries; the
        // script gets an error instead of the game ending. The array is
        // unchanged (the growth failed as a whole).
        a.fail(kArrNoMemory);
    }
    a.check(keyValid, kInvalidArrKey);
    return a.done();
}

bool QNHandleArr::arrGet(QNArgs& a) {
    QNArr* arr;
    container::element::copyOut(elementAt(a, arr), a.result());
    return a.next();
}

bool QNHandleArr::arrGetRef(QNArgs& a) {
    QNArr* arr;
    const container::QNEntry& element = elementAt(a, arr);
    QNVar* result = a.result();
    result->setType(QNVar::kRef);
    result->ref(*arr->varOf(element), true);
    return a.next();
}

bool QNHandleArr::strSplit(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    // Copies first: the text may be an element of the array being cleared.
    const std::string text = a.text(2);
    const std::string delimiters = a.text(3);
    arr->clear();
    arr->fromSplitString(text.c_str(), delimiters.c_str());
    return a.doneHandle(arr);
}

bool QNHandleArr::sub(QNArgs& a, Lifetime lifetime) {
    QNArr* src = arrayArg(a, this, 1, kInvalidSrcArr);
    const uint32_t begin = a.uns(2, 0);
    uint32_t count = a.uns(3, 0);
    if (count == 0) count = src->size();
    QNArr* dest = create(lifetime);
    if (begin < src->size()) {
        count = std::min(count, src->size() - begin);
        for (uint32_t i = 0; i < count; ++i)
            if (const container::QNEntry* element = src->find(begin + i))
                container::element::dispatch(*element, [&](const auto& v) { dest->set(i, v); });
    }
    return a.doneHandle(dest);
}

bool QNHandleArr::arrSub(QNArgs& a) { return sub(a, Lifetime::kTemporary); }
bool QNHandleArr::pArrSub(QNArgs& a) { return sub(a, Lifetime::kProcess); }
bool QNHandleArr::gArrSub(QNArgs& a) { return sub(a, Lifetime::kGlobal); }

bool QNHandleArr::arrRemove(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    a.check(container::element::byKey(a.var(2), [&](const auto& key) { arr->remove(key); }), kInvalidArrKey);
    return a.done();
}

bool QNHandleArr::arrFindNumberKey(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    uint32_t index = 0;
    return a.doneNumber(arr->findUint32Key(index, a.var(2)) ? static_cast<double>(index) : -1.0);
}

bool QNHandleArr::arrFindStringKey(QNArgs& a) {
    QNArr* arr = arrayArg(a, this, 1);
    std::string key;
    arr->findStringKey(key, a.var(2));
    return a.doneText(key);
}

}  // namespace qn
