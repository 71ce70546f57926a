/*
 * Owns the global arrays and dictionaries in maps keyed by the object's own address. A pointer is
 * therefore checked by lookup alone, without reading through it, and an unknown one gives null or
 * false.
 */
#include "frame/QNGlobal.h"

#include "runtime/QNClock.h"

namespace qn {

using container::QNArr;
using container::QNDict;

QNGlobal& QNGlobal::getSingleton() {
    // Built on the first call, which is also where tick starts counting.
    static QNGlobal instance;
    return instance;
}

QNGlobal::QNGlobal() : startTime(QNClock::now()) {}

double QNGlobal::tick() const { return QNClock::now() - startTime; }

QNArr* QNGlobal::createArr() {
    auto arr = std::make_unique<QNArr>();
    // Taken before the move below empties arr.
    QNArr* raw = arr.get();
    globalArrs.emplace(raw, std::move(arr));
    return raw;
}

QNArr* QNGlobal::findArr(const QNObject* arr) const {
    auto it = globalArrs.find(arr);
    return it != globalArrs.end() ? it->second.get() : nullptr;
}

// False if the array is unknown or already destroyed.
bool QNGlobal::destroyArr(const QNObject* arr) { return globalArrs.erase(arr) != 0; }

QNDict* QNGlobal::createDict() {
    auto dict = std::make_unique<QNDict>();
    QNDict* raw = dict.get();
    globalDicts.emplace(raw, std::move(dict));
    return raw;
}

QNDict* QNGlobal::findDict(const QNObject* dict) const {
    auto it = globalDicts.find(dict);
    return it != globalDicts.end() ? it->second.get() : nullptr;
}

bool QNGlobal::destroyDict(const QNObject* dict) { return globalDicts.erase(dict) != 0; }

}  // namespace qn
