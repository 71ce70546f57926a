/*
 * Writes by position, at the end or by text key each go through one template, and the typed
 * overloads only choose the value type for it. A QNVar source is first unwrapped by
 * element::dispatch, which calls back with the concrete value. Entries in items and namedItems
 * refer to variables in the shared pool, so removing one takes two steps: destroy the element,
 * then drop its entry. Each text key is tested as an index first and reaches namedItems only when
 * that fails.
 */
#include "container/QNArr.h"

#include <cstring>

#include "container/QNElement.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn::container {

// Runs before the members are destroyed, so the entries can still hand their elements back to
// pool.
QNArr::~QNArr() { clear(); }

// The steps of a set are inlined into it: a fill is a chain of them.
template <class T>
[[gnu::always_inline]] inline void QNArr::append(const T& value) {
    element::makeInto(pool, value, [&](const QNEntry& e) { items.push_back(e); });
}

template <class T>
[[gnu::always_inline]] inline void QNArr::setIndexed(uint32_t index, const T& value) {
    if (index < items.size()) {
        if (QNEntry& entry = items[index])
            element::assign(entry, value);
        else
            items[index] = element::make(pool, value);
        return;
    }
    // Filling in ascending order appends; a key further on leaves empty
    // entries between.
    if (index == items.size()) return append(value);
    // Widened before adding: in 32 bits, index 4294967295 would wrap to 0 and empty the table.
    // With size 2 and index 5, entries 2 to 4 stay empty and 5 is filled.
    items.resize(uint64_t(index) + 1);
    items[index] = element::make(pool, value);
}

template <class T>
void QNArr::setNamed(const std::string& key, const T& value) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) {
        setIndexed(index, value);
        return;
    }
    // One search serves both cases: it lands on the key itself or on the place to insert before.
    // With "a" and "c" present, "b" lands on "c", which becomes the hint.
    auto it = namedItems.lower_bound(key);
    if (it != namedItems.end() && it->first == key) {
        element::assign(it->second, value);
        return;
    }
    element::makeInto(pool, value, [&](const QNEntry& e) { namedItems.emplace_hint(it, key, e); });
}

void QNArr::push(double value) { append(value); }
void QNArr::push(const std::string& value) { append(value); }
void QNArr::push(QNObject* value) { append(value); }
void QNArr::push(const QNVar* value) {
    // The generic lambda is compiled per value type, so push(v) resolves to the number, string or
    // object overload and does not call itself.
    element::dispatch(value, [this](const auto& v) { push(v); });
}

void QNArr::set(uint32_t index, double value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, const std::string& value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, QNObject* value) { setIndexed(index, value); }
void QNArr::set(uint32_t index, const QNVar* value) {
    // A number held directly: what dispatch passes on for it, without the
    // call through its lambda (a fill is a chain of these).
    if (value && value->isPlainNumber()) return setIndexed(index, value->numberValue());
    element::dispatch(value, [this, index](const auto& v) { setIndexed(index, v); });
}

void QNArr::set(const std::string& key, double value) { setNamed(key, value); }
void QNArr::set(const std::string& key, const std::string& value) { setNamed(key, value); }
void QNArr::set(const std::string& key, QNObject* value) { setNamed(key, value); }
void QNArr::set(const std::string& key, const QNVar* value) {
    element::dispatch(value, [this, &key](const auto& v) { setNamed(key, v); });
}

QNVar* QNArr::get(const std::string& key) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) return get(index);
    auto it = namedItems.find(key);
    return it != namedItems.end() ? element::varOf(pool, it->second) : nullptr;
}

const QNEntry* QNArr::find(const std::string& key) const {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) return find(index);
    auto it = namedItems.find(key);
    return it != namedItems.end() ? &it->second : nullptr;
}

void QNArr::remove(uint32_t index) {
    if (index >= items.size()) return;
    // Must precede the erase, which moves the next element into this slot: removing 1 from a, b, c
    // leaves c at 1.
    element::destroy(pool, items[index]);
    items.erase(index);
}

void QNArr::remove(const std::string& key) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index))
        remove(index);
    else if (auto it = namedItems.find(key); it != namedItems.end()) {
        element::destroy(pool, it->second);
        namedItems.erase(it);
    }
}

void QNArr::clear() {
    for (const QNEntry& e : items) element::destroy(pool, e);
    items.clear();
    for (auto& [key, v] : namedItems) element::destroy(pool, v);
    namedItems.clear();
    // Comes last, when no entry refers to the pool any more.
    pool.release();
}

bool QNArr::findUint32Key(uint32_t& index, const QNVar* value) const {
    // A linear scan in which gaps count: in 4, empty, 9 the value 9 is found at index 2.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (element::matches(items[i], value)) {
            index = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

bool QNArr::findStringKey(std::string& key, const QNVar* value) const {
    // Map order is by bytes, so "b10" is tried before "b2".
    for (const auto& [name, item] : namedItems) {
        if (element::matches(item, value)) {
            key = name;
            return true;
        }
    }
    return false;
}

void QNArr::fromSplitString(const char* text, const char* delimiters) {
    if (!text) return;
    if (!delimiters) delimiters = "";
    const char* p = text;
    while (*p) {
        // Skips leading and repeated delimiters: ",a,,b" split on "," gives "a" and "b".
        p += std::strspn(p, delimiters);
        if (!*p) break;
        // At least 1, since p stands on a non-delimiter here, so the loop always advances.
        const std::size_t n = std::strcspn(p, delimiters);
        push(std::string(p, n));
        p += n;
    }
}

}  // namespace qn::container
