#include "container/QNDict.h"

#include <iterator>
#include <new>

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
    for (const QNEntry& e : dense) element::destroy(elements, e);
    for (auto& [key, v] : numItems) element::destroy(elements, v);
    for (auto& [key, v] : strItems) element::destroy(elements, v);
}

uint32_t QNDict::nextDense(uint32_t i) const {
    while (i < dense.size() && !dense[i]) ++i;
    return i;
}

bool QNDict::prevDense(uint32_t i, uint32_t& found) const {
    while (i > 0)
        if (dense[--i]) {
            found = i;
            return true;
        }
    return false;
}

template <class T>
void QNDict::setNumber(uint32_t key, const T& value) {
    if (key < dense.size()) {
        if (QNEntry& existing = dense[key]) {
            element::assign(existing, value);
        } else {
            dense[key] = element::make(elements, value);
            ++denseCount;
        }
        return;
    }
    // A key past the dense part joins it while the part stays at least half
    // full and no key of numItems (all at or past its end) comes first: a
    // fill from 0 or 1 up, or by every other key, stays dense.
    if ((numItems.empty() || numItems.begin()->first > key) &&
        (uint64_t(denseCount) + 1) * 2 >= uint64_t(key) + 1) {
        const std::size_t oldSize = dense.size();
        try {
            while (dense.size() < key) dense.push_back(QNEntry());
            element::makeInto(elements, value, [&](const QNEntry& e) { dense.push_back(e); });
        } catch (...) {
            while (dense.size() > oldSize) dense.pop_back();
            throw;
        }
        ++denseCount;
        return;
    }
    // Keys filled in ascending order go straight to the end.
    auto hint = numItems.end();
    if (!numItems.empty() && key <= numItems.rbegin()->first) {
        if (QNEntry* existing = findEntry(key)) {
            element::assign(*existing, value);
            return;
        }
        hint = numItems.lower_bound(key);
    }
    element::makeInto(elements, value, [&](const QNEntry& e) { numItems.emplace_hint(hint, key, e); });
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
        element::assign(it->second, value);
        return;
    }
    element::makeInto(elements, value, [&](const QNEntry& e) { strItems.emplace_hint(it, key, e); });
}

void QNDict::set(uint32_t key, double value) { setNumber(key, value); }
void QNDict::set(uint32_t key, const std::string& value) { setNumber(key, value); }
void QNDict::set(uint32_t key, QNObject* value) { setNumber(key, value); }
void QNDict::set(uint32_t key, const QNVar* value) {
    // A number held directly: what dispatch passes on for it, without the
    // call through its lambda (a fill is a chain of these).
    if (value && value->isPlainNumber()) return setNumber(key, value->numberValue());
    element::dispatch(value, [this, key](const auto& v) { setNumber(key, v); });
}

void QNDict::set(const std::string& key, double value) { setText(key, value); }
void QNDict::set(const std::string& key, const std::string& value) { setText(key, value); }
void QNDict::set(const std::string& key, QNObject* value) { setText(key, value); }
void QNDict::set(const std::string& key, const QNVar* value) {
    element::dispatch(value, [this, &key](const auto& v) { setText(key, v); });
}

QNEntry* QNDict::findEntry(uint32_t key) {
    if (key < dense.size()) return dense[key] ? &dense[key] : nullptr;
    // The last element found, or the one after it (a walk by ascending keys).
    if (lastFound != numItems.end()) {
        if (lastFound->first == key) return &lastFound->second;
        auto next = std::next(lastFound);
        if (next != numItems.end() && next->first == key) {
            lastFound = next;
            return &next->second;
        }
    }
    auto it = numItems.find(key);
    if (it == numItems.end()) return nullptr;
    lastFound = it;
    return &it->second;
}

// A lookup writes only the remembered element (mutable).
const QNEntry* QNDict::findSparse(uint32_t key) const { return const_cast<QNDict*>(this)->findEntry(key); }

const QNEntry* QNDict::find(const std::string& key) const {
    unsigned index;
    if (QNCommon::string2UintIndex(key.c_str(), index)) return find(index);
    auto it = strItems.find(key);
    return it != strItems.end() ? &it->second : nullptr;
}

QNVar* QNDict::varOf(const QNEntry& element) { return element::varOf(elements, const_cast<QNEntry&>(element)); }

QNVar* QNDict::get(uint32_t key) {
    const QNEntry* e = find(key);
    return e ? varOf(*e) : nullptr;
}

QNVar* QNDict::get(const std::string& key) {
    const QNEntry* e = find(key);
    return e ? varOf(*e) : nullptr;
}

void QNDict::releaseIterators(const QNEntry* element) {
    for (QNDictIterator* it : iterators)
        if (it->entry() == element) it->toEnd();
}

void QNDict::remove(uint32_t key) {
    if (key < dense.size()) {
        QNEntry& e = dense[key];
        if (!e) return;
        releaseIterators(&e);
        element::destroy(elements, e);
        e.clear();
        --denseCount;
        // No position stands on an empty entry, so the trailing ones can go.
        while (!dense.empty() && !dense.back()) dense.pop_back();
        if (denseCount < dense.size() / 2) moveDenseToMap();
        return;
    }
    auto it = numItems.find(key);
    if (it == numItems.end()) return;
    releaseIterators(&it->second);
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
    releaseIterators(&it->second);
    element::destroy(elements, it->second);
    strItems.erase(it);
}

void QNDict::moveDenseToMap() {

    // Every dense key is below every key of numItems: each goes in just
    // before the old first one.
    const auto first = numItems.begin();
    try {
        for (std::size_t i = 0; i < dense.size(); ++i)
            if (dense[i]) numItems.emplace_hint(first, static_cast<uint32_t>(i), dense[i]);
    } catch (const std::bad_alloc&) {
        // Out of memory: the dense part stays as it was.
        forgetLastFound();
        numItems.erase(numItems.begin(), first);
        return;
    }
    for (QNDictIterator* it : iterators) {
        if (it->part != QNDictIterator::kDense) continue;
        it->part = QNDictIterator::kNumbers;
        it->numPos = numItems.find(it->denseIndex);
    }
    dense.clear();
    denseCount = 0;
}

void QNDict::clear() {
    forgetLastFound();
    destroyElements();
    dense.clear();
    denseCount = 0;
    numItems.clear();
    strItems.clear();
    elements.release();
    numNodes.release();
    // Only end positions are assigned, so the old ones are never read.
    for (QNDictIterator* it : iterators) it->toEnd();
}

QNDictIterator QNDict::begin() {
    QNDictIterator it;
    if (denseCount) {
        it.place(this, QNDictIterator::kDense, numItems.end(), strItems.end());
        it.denseIndex = nextDense(0);
    } else if (!numItems.empty())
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
