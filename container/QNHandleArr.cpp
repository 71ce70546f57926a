#include "container/QNHandleArr.h"

#include <algorithm>
#include <new>
#include <string>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNArr;

namespace {

constexpr QNText kInvalidArr{"\xce\xde\xd0\xa7\xca\xfd\xd7\xe9", "无效数组"};
constexpr QNText kInvalidSrcArr{"\xce\xde\xd0\xa7\xd4\xb4\xca\xfd\xd7\xe9", "无效源数组"};
constexpr QNText kInvalidKey{"\xce\xde\xd0\xa7\xcb\xf7\xd2\xfd", "无效索引"};
constexpr QNText kLookupFailed{"\xca\xfd\xd7\xe9\xcb\xf7\xd2\xfd\xb2\xe9\xd5\xd2\xca\xa7\xb0\xdc", "数组索引查找失败"};
constexpr QNText kNoMemory{"\xca\xfd\xd7\xe9\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3", "数组内存不足"};
constexpr QNText kTexts[] = {kInvalidArr, kInvalidSrcArr, kInvalidKey, kLookupFailed, kNoMemory};

#include "container/QNHandleArrTable.h"

// The global store's arrays, for the owner chain.
struct GlobalArrs {
    QNArr* find(const QNObject* arr) const { return QNGlobal::getSingleton().findArr(arr); }
    QNArr* create() const { return QNGlobal::getSingleton().createArr(); }
    bool destroy(const QNObject* arr) const { return QNGlobal::getSingleton().destroyArr(arr); }
};

}  // namespace

QNOrderTable QNHandleArr::orders() const { return orderTable(kOrders); }
QNTextList QNHandleArr::texts() const { return textList(kTexts); }

QNHandleArr::~QNHandleArr() { reset(); }

void QNHandleArr::reset() { arrays.clear(); }

QNArr* QNHandleArr::findArrInChain(const QNObject* arr) { return owners.find(arr, &QNHandleArr::arrays, GlobalArrs{}); }

QNArr* QNHandleArr::createArr() { return create(Lifetime::kTemporary); }

QNArr* QNHandleArr::createProcessArr() { return create(Lifetime::kProcess); }

QNArr* QNHandleArr::create(Lifetime lifetime) { return owners.create(lifetime, &QNHandleArr::arrays, GlobalArrs{}); }

void QNHandleArr::reportInvalid(QNOrder* o, const QNText& invalid) { onRunError(o, invalid.gbk); }

const container::QNEntry* QNHandleArr::inputElement(QNOrder* o, QNArr*& arr) {
    arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return nullptr;
    const container::QNEntry* element = nullptr;
    if (!container::element::byKey(o->getParam(2), [&](const auto& key) { element = arr->find(key); })) {
        onRunError(o, kInvalidKey.gbk);
        return nullptr;
    }
    if (!element) onRunError(o, kLookupFailed.gbk);
    return element;
}

bool QNHandleArr::createOrder(QNScript* s, QNOrder* o, Lifetime lifetime) {
    return finishHandle(s, o, create(lifetime));
}

bool QNHandleArr::gArrCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kGlobal); }

bool QNHandleArr::arrDestroy(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const QNObject* arr = o->getParam(1)->toHandle();
    owners.destroy(arr, &QNHandleArr::arrays, GlobalArrs{});
    return succeed(s, o);
}

bool QNHandleArr::pArrCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kProcess); }
bool QNHandleArr::arrCreate(QNScript* s, QNOrder* o) { return createOrder(s, o, Lifetime::kTemporary); }

bool QNHandleArr::arrSize(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    return finishNumber(s, o, arr->size());
}

bool QNHandleArr::arrClear(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    arr->clear();
    return succeed(s, o);
}

bool QNHandleArr::arrPush(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    for (std::size_t i = 2; i < o->vars.size(); ++i) arr->push(o->getParam(i));
    return succeed(s, o);
}

bool QNHandleArr::arrSet(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    const QNVar* val = o->getParam(3);
    bool keyValid = false;
    try {
        keyValid = container::element::byKey(o->getParam(2), [&](const auto& key) { arr->set(key, val); });
    } catch (const std::bad_alloc&) {
        // An index near 2^32 asks for tens of gigabytes of empty entries; the
        // script gets an error instead of the game ending. The array is
        // unchanged (the growth failed as a whole).
        onRunError(o, kNoMemory.gbk);
        return false;
    }
    if (!keyValid) {
        onRunError(o, kInvalidKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleArr::arrGet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNArr* arr;
    const container::QNEntry* element = inputElement(o, arr);
    if (!element) return false;
    container::element::copyOut(*element, o->getParam(0));
    s->nextOrder();
    return true;
}

bool QNHandleArr::arrGetRef(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNArr* arr;
    const container::QNEntry* element = inputElement(o, arr);
    if (!element) return false;
    QNVar* result = typeResult(o, QNVar::kRef);
    result->ref(*arr->varOf(*element), true);
    s->nextOrder();
    return true;
}

bool QNHandleArr::strSplit(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    // Copies first: the text may be an element of the array being cleared.
    const std::string text = o->getParam(2)->toString();
    const std::string delimiters = o->getParam(3)->toString();
    arr->clear();
    arr->fromSplitString(text.c_str(), delimiters.c_str());
    return finishHandle(s, o, arr);
}

bool QNHandleArr::sub(QNScript* s, QNOrder* o, Lifetime lifetime) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kHandle);
    QNArr* src = inputArr(o, 1, kInvalidSrcArr);
    if (!src) return false;
    const uint32_t begin = o->getParam(2) ? o->getParam(2)->toUint() : 0;
    uint32_t count = o->getParam(3) ? o->getParam(3)->toUint() : 0;
    if (count == 0) count = src->size();
    QNArr* dest = create(lifetime);
    if (begin < src->size()) {
        count = std::min(count, src->size() - begin);
        for (uint32_t i = 0; i < count; ++i)
            if (const container::QNEntry* element = src->find(begin + i))
                container::element::dispatch(*element, [&](const auto& v) { dest->set(i, v); });
    }
    return finishHandle(s, o, dest);
}

bool QNHandleArr::arrSub(QNScript* s, QNOrder* o) { return sub(s, o, Lifetime::kTemporary); }
bool QNHandleArr::pArrSub(QNScript* s, QNOrder* o) { return sub(s, o, Lifetime::kProcess); }
bool QNHandleArr::gArrSub(QNScript* s, QNOrder* o) { return sub(s, o, Lifetime::kGlobal); }

bool QNHandleArr::arrRemove(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    if (!container::element::byKey(o->getParam(2), [&](const auto& key) { arr->remove(key); })) {
        onRunError(o, kInvalidKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleArr::arrFindNumberKey(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    uint32_t index = 0;
    return finishNumber(s, o, arr->findUint32Key(index, o->getParam(2)) ? static_cast<double>(index) : -1.0);
}

bool QNHandleArr::arrFindStringKey(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kString);
    QNArr* arr = inputArr(o, 1, kInvalidArr);
    if (!arr) return false;
    std::string key;
    arr->findStringKey(key, o->getParam(2));
    return finishText(s, o, key);
}

}  // namespace qn
