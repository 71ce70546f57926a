#include "container/QNDict.h"

#include <iterator>

#include "container/QNElement.h"
#include "util/QNCommon.h"

namespace qn::container {

QNDict::~QNDict() {
    for (QNDictIterator* it : iterators) {
        it->dict = nullptr;
        it->part = QNDictIterator::kUnset;
    }
    iterators.clear();
    destroyElements();
}

void QNDict::destroyElements() {
    for (auto& [key, v] : numItems) element::destroy(elements, v);
    for (auto& [key, v] : strItems) element::destroy(elements, v);
}

template <class T>
void QNDict::setNumber(uint32_t key, const T& value) {
    // Keys filled in ascending order go straight to the end.
    auto hint = numItems.end();
    if (!numItems.empty() && key <= numItems.rbegin()->first) {
        if (QNVar* existing = get(key)) {
            element::assign(*existing, value);
            return;
        }
        hint = numItems.lower_bound(key);
    }
    QNVar* v = element::make(elements, value);
    try {
        numItems.emplace_hint(hint, key, v);
    } catch (...) {
        element::destroy(elements, v);
        throw;
    }
}

template <class T>
void QNDict::setText(const std::string& key, const T& value) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) {
        setNumber(index, value);
        return;
    }
    auto it = strItems.lower_bound(key);
    if (it != strItems.end() && it->first == key) {
        element::assign(*it->second, value);
        return;
    }
    QNVar* v = element::make(elements, value);
    try {
        strItems.emplace_hint(it, key, v);
    } catch (...) {
        element::destroy(elements, v);
        throw;
    }
}

void QNDict::set(uint32_t key, double value) { setNumber(key, value); }
void QNDict::set(uint32_t key, const std::string& value) { setNumber(key, value); }
void QNDict::set(uint32_t key, QNObject* value) { setNumber(key, value); }
void QNDict::set(uint32_t key, const QNVar* value) {
    element::dispatch(value, [this, key](const auto& v) { setNumber(key, v); });
}

void QNDict::set(const std::string& key, double value) { setText(key, value); }
void QNDict::set(const std::string& key, const std::string& value) { setText(key, value); }
void QNDict::set(const std::string& key, QNObject* value) { setText(key, value); }
void QNDict::set(const std::string& key, const QNVar* value) {
    element::dispatch(value, [this, &key](const auto& v) { setText(key, v); });
}

QNVar* QNDict::get(uint32_t key) const {
    // The last element found, or the one after it (a walk by ascending keys).
    if (lastFound != numItems.end()) {
        if (lastFound->first == key) return lastFound->second;
        auto next = std::next(lastFound);
        if (next != numItems.end() && next->first == key) {
            lastFound = next;
            return next->second;
        }
    }
    auto it = numItems.find(key);
    if (it == numItems.end()) return nullptr;
    lastFound = it;
    return it->second;
}

QNVar* QNDict::get(const std::string& key) const {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) return get(index);
    auto it = strItems.find(key);
    return it != strItems.end() ? it->second : nullptr;
}

void QNDict::releaseIterators(const QNVar* element) {
    for (QNDictIterator* it : iterators)
        if (it->val() == element) it->toEnd();
}

void QNDict::remove(uint32_t key) {
    auto it = numItems.find(key);
    if (it == numItems.end()) return;
    releaseIterators(it->second);
    forgetLastFound();
    element::destroy(elements, it->second);
    numItems.erase(it);
}

void QNDict::remove(const std::string& key) {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) {
        remove(index);
        return;
    }
    auto it = strItems.find(key);
    if (it == strItems.end()) return;
    releaseIterators(it->second);
    element::destroy(elements, it->second);
    strItems.erase(it);
}

void QNDict::clear() {
    forgetLastFound();
    destroyElements();
    numItems.clear();
    strItems.clear();
    elements.release();
    numNodes.release();
    // Only end positions are assigned, so the old ones are never read.
    for (QNDictIterator* it : iterators) it->toEnd();
}

QNDictIterator QNDict::begin() {
    QNDictIterator it;
    if (!numItems.empty())
        it.place(this, QNDictIterator::kNumbers, numItems.begin(), strItems.end());
    else
        it.place(this, QNDictIterator::kTexts, numItems.end(), strItems.begin());
    return it;
}

QNDictIterator QNDict::end() {
    QNDictIterator it;
    it.place(this, QNDictIterator::kTexts, numItems.end(), strItems.end());
    it.toEnd();
    return it;
}

}  // namespace qn::container
