#pragma once

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "container/QNElementPool.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNVar.h"

namespace qn::container {

// Element helpers shared by QNArr and QNDict: creating an element of a
// value's type and assigning into an existing one with sticky typing.
namespace element {

inline uint32_t typeOf(double) { return QNVar::kNumber; }
inline uint32_t typeOf(const std::string&) { return QNVar::kString; }
inline uint32_t typeOf(QNObject*) { return QNVar::kHandle; }

// Ends an element made by make() (detaching the references to it).
inline void destroy(QNElementPool& pool, QNVar* element) {
    if (!element) return;
    element->~QNVar();
    pool.deallocate(element, sizeof(QNVar));
}

// A new element of the value's type in the container's pool; destroy it
// with destroy() on the same pool.
template <class T>
QNVar* make(QNElementPool& pool, const T& value) {
    static_assert(alignof(QNVar) <= QNElementPool::kSlotAlign, "a pool slot is not aligned enough for a variable");
    void* slot = pool.allocate(sizeof(QNVar));
    if constexpr (std::is_same_v<T, double>) return new (slot) QNVar(value);
    auto* v = new (slot) QNVar();
    v->setType(typeOf(value));
    try {
        v->setValue(value);
    } catch (...) {
        destroy(pool, v);
        throw;
    }
    return v;
}

// A new element handed to `store`, which keeps it and may throw: a throw
// leaves no element behind.
template <class T, class Store>
void makeInto(QNElementPool& pool, const T& value, Store&& store) {
    QNVar* v = make(pool, value);
    try {
        store(v);
    } catch (...) {
        destroy(pool, v);
        throw;
    }
}

// QNVar converts numbers and strings by the element's type on its own; a
// handle goes only into a handle element, so other elements keep their value.
inline void assign(QNVar& element, const double& value) { element.setValue(value); }
inline void assign(QNVar& element, const std::string& value) { element.setValue(value); }
inline void assign(QNVar& element, QNObject* const& value) {
    if (element.getType() == QNVar::kHandle) element.setValue(value);
}

// Calls f with the source's value as double, std::string or QNObject*;
// untyped (or a dangling reference): nothing.
template <class F>
void dispatch(const QNVar* source, F&& f) {
    if (!source) return;
    // A number held directly: what the switch below does for it.
    if (source->isPlainNumber()) return f(source->numberValue());
    switch (source->getType()) {
    case QNVar::kNumber:
        f(source->toNumber());
        break;
    case QNVar::kString:
        f(source->toString());
        break;
    case QNVar::kHandle:
        f(source->toHandle());
        break;
    default:
        break;
    }
}

// Calls f with a key input as uint32_t (a number, by toUint) or as
// std::string (a text; a numeric text is the same key as its number inside
// the containers). Any other type: false, f not called.
template <class F>
bool byKey(const QNVar* key, F&& f) {
    if (!key) return false;
    // A number held directly: toUint's own conversion of it.
    if (key->isPlainNumber()) {
        f(saturate<uint32_t>(key->numberValue()));
        return true;
    }
    switch (key->getType()) {
    case QNVar::kNumber:
        f(key->toUint());
        return true;
    case QNVar::kString:
        f(key->toString());
        return true;
    default:
        return false;
    }
}

// Same type and equal value; untyped never matches.
inline bool matches(const QNVar* element, const QNVar* value) {
    if (!element || !value) return false;
    const uint32_t type = value->getType();
    if (type != element->getType()) return false;
    switch (type) {
    case QNVar::kNumber:
        return element->toNumber() == value->toNumber();
    case QNVar::kString:
        return std::strcmp(element->toString().c_str(), value->toString().c_str()) == 0;
    case QNVar::kHandle:
        return element->toHandle() == value->toHandle();
    default:
        return false;
    }
}

}  // namespace element
}  // namespace qn::container
