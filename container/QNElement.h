#pragma once

#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "container/QNElementPool.h"
#include "container/QNEntry.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn::container {

// Element helpers shared by QNArr and QNDict: creating an element of a
// value's type, assigning into an existing one with sticky typing, reading
// one out.
namespace element {

inline uint32_t typeOf(double) { return QNVar::kNumber; }
inline uint32_t typeOf(const std::string&) { return QNVar::kString; }
inline uint32_t typeOf(QNObject*) { return QNVar::kHandle; }

// Ends a variable made by makeVar() (detaching the references to it).
inline void destroyVar(QNElementPool& pool, QNVar* element) {
    if (!element) return;
    element->~QNVar();
    pool.deallocate(element, sizeof(QNVar));
}

// Ends an element: its variable, when it has one.
inline void destroy(QNElementPool& pool, const QNEntry& element) { destroyVar(pool, element.var()); }

// A new variable of the value's type in the container's pool; end it with
// destroyVar() on the same pool.
template <class T>
QNVar* makeVar(QNElementPool& pool, const T& value) {
    static_assert(alignof(QNVar) <= QNElementPool::kSlotAlign, "a pool slot is not aligned enough for a variable");
    void* slot = pool.allocate(sizeof(QNVar));
    if constexpr (std::is_same_v<T, double>) return new (slot) QNVar(value);
    auto* v = new (slot) QNVar();
    v->setType(typeOf(value));
    try {
        v->setValue(value);
    } catch (...) {
        destroyVar(pool, v);
        throw;
    }
    return v;
}

// A new element of the value's type: a number is held in place.
template <class T>
QNEntry make(QNElementPool& pool, const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        // With the fast paths off a number gets its variable at once, as
        // texts and handles do: the differential test compares the two.
        if (QNScript::fastPaths()) return QNEntry::ofNumber(value);
    }
    return QNEntry::ofVar(makeVar(pool, value));
}

// A new element handed to `store`, which keeps it and may throw: a throw
// leaves no element behind.
template <class T, class Store>
void makeInto(QNElementPool& pool, const T& value, Store&& store) {
    const QNEntry e = make(pool, value);
    try {
        store(e);
    } catch (...) {
        destroy(pool, e);
        throw;
    }
}

// The element's variable, made now for a number held in place (which keeps
// it from then on); null for an empty entry.
inline QNVar* varOf(QNElementPool& pool, QNEntry& element) {
    if (element.holdsNumber()) element.setVar(makeVar(pool, element.number()));
    return element.var();
}

// QNVar converts numbers and strings by the element's type on its own; a
// handle goes only into a handle element, so other elements keep their value.
inline void assign(QNVar& element, const double& value) { element.setValue(value); }
inline void assign(QNVar& element, const std::string& value) { element.setValue(value); }
inline void assign(QNVar& element, QNObject* const& value) {
    if (element.getType() == QNVar::kHandle) element.setValue(value);
}
// A number held in place converts as a number variable does.
inline void assign(QNEntry& element, const double& value) {
    if (element.holdsNumber())
        element.setNumber(value);
    else
        assign(*element.var(), value);
}
inline void assign(QNEntry& element, const std::string& value) {
    if (element.holdsNumber())
        element.setNumber(QNVar::parseNumber(value));
    else
        assign(*element.var(), value);
}
inline void assign(QNEntry& element, QNObject* const& value) {
    if (!element.holdsNumber()) assign(*element.var(), value);
}

// What toString() and toHandle() of the element's variable give.
inline std::string textOf(const QNEntry& element) {
    return element.holdsNumber() ? QNVar::numberText(element.number()) : element.var()->toString();
}
inline QNObject* handleOf(const QNEntry& element) {
    // A number raises the conversion error its variable would.
    if (element.holdsNumber()) return QNVar(element.number()).toHandle();
    return element.var()->toHandle();
}

// What `result = element` leaves in a script variable: clearType, then the
// element's value.
inline void copyOut(const QNEntry& element, QNVar* result) {
    if (element.holdsNumber()) return result->setClearedNumber(element.number());
    const QNVar* v = element.var();
    // Elements are never references; for a number this is what clearType
    // and setValue do.
    if (v->isPlainNumber()) {
        result->setClearedNumber(v->numberValue());
    } else {
        result->clearType();
        result->setValue(*v);
    }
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

// dispatch() over an element (never empty).
template <class F>
void dispatch(const QNEntry& element, F&& f) {
    if (element.holdsNumber()) return f(element.number());
    dispatch(element.var(), f);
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

inline bool matches(const QNEntry& element, const QNVar* value) {
    if (!element.holdsNumber()) return matches(element.var(), value);
    return value && value->getType() == QNVar::kNumber && element.number() == value->toNumber();
}

}  // namespace element
}  // namespace qn::container
