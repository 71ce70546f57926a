/*
 * Walks a dictionary's dense numbers, then its numeric map, then its text map, and reads the
 * element at the current position. The part field picks which of denseIndex, numPos and strPos
 * counts. An attached iterator is registered in the dictionary's set, through which removal,
 * clearing and destruction reposition it. Reads go through at(), which gives null when no element
 * is designated.
 */
#include "container/QNDictIterator.h"

#include "container/QNDict.h"
#include "container/QNElement.h"

namespace qn::container {

// The copy registers itself, since the set holds the source's address only. denseIndex is copied
// apart because place() does not take it.
QNDictIterator::QNDictIterator(const QNDictIterator& other) : QNObject() {
    if (other.dict) place(other.dict, other.part, other.numPos, other.strPos);
    denseIndex = other.denseIndex;
}

QNDictIterator& QNDictIterator::operator=(const QNDictIterator& other) {
    if (this == &other) return *this;
    if (other.dict)
        place(other.dict, other.part, other.numPos, other.strPos);
    else
        detach();
    denseIndex = other.denseIndex;
    return *this;
}

QNDictIterator::~QNDictIterator() { detach(); }

void QNDictIterator::attach(QNDict* d) {
    if (dict == d) return;
    detach();
    dict = d;
    dict->iterators.insert(this);
}

void QNDictIterator::detach() {
    if (dict) dict->iterators.erase(this);
    dict = nullptr;
    part = kUnset;
}

void QNDictIterator::place(QNDict* d, uint32_t p, QNDictNumItems::iterator n, QNDictStrItems::iterator s) {
    // Attaching comes first: a change of dictionary goes through detach(), which resets part to
    // kUnset.
    attach(d);
    part = p;
    numPos = n;
    strPos = s;
}

// Needs an attached iterator. The part is never kDense here, so an old denseIndex has no effect,
// and both map positions are at their ends, so atEnd() holds.
void QNDictIterator::toEnd() {
    part = dict->strItems.empty() ? kNumbers : kTexts;
    numPos = dict->numItems.end();
    strPos = dict->strItems.end();
}

void QNDictIterator::toDense(uint32_t i) {
    part = kDense;
    denseIndex = i;
    numPos = dict->numItems.end();
    strPos = dict->strItems.end();
}

void QNDictIterator::toLast() {
    if (dict->strItems.empty()) return toLastNumber();
    part = kTexts;
    numPos = dict->numItems.end();
    strPos = std::prev(dict->strItems.end());
}

void QNDictIterator::toLastNumber() {
    if (dict->numItems.empty()) {
        uint32_t last;
        if (dict->prevDense(static_cast<uint32_t>(dict->dense.size()), last)) return toDense(last);
        return toEnd();
    }
    part = kNumbers;
    numPos = std::prev(dict->numItems.end());
    strPos = dict->strItems.end();
}

bool QNDictIterator::atEnd() const {
    // Removing the element a dense position is on moves it to the end, so
    // the test is only a guard.
    if (part == kDense) return denseIndex >= dict->dense.size() || !dict->dense[denseIndex];
    return part == kNumbers ? numPos == dict->numItems.end() : strPos == dict->strItems.end();
}

QNDictIterator::operator bool() const { return dict && part != kUnset && !atEnd(); }

QNDictIterator& QNDictIterator::operator++() {
    if (!*this) return *this;
    if (part == kDense) {
        // With keys 0 and 2 in a dense part of size 3, index 0 steps to 2; from 2 the search
        // returns 3, the size, and the walk goes on to numItems.
        const uint32_t i = dict->nextDense(denseIndex + 1);
        if (i < dict->dense.size()) {
            denseIndex = i;
            return *this;
        }
        part = kNumbers;
        numPos = dict->numItems.begin();
        if (numPos == dict->numItems.end()) {
            part = kTexts;
            strPos = dict->strItems.begin();
        }
    } else if (part == kNumbers) {
        // strPos is fetched afresh on entering the texts; with no text keys it equals the end and
        // the iterator tests false.
        if (++numPos == dict->numItems.end()) {
            part = kTexts;
            strPos = dict->strItems.begin();
        }
    } else {
        ++strPos;
    }
    return *this;
}

QNDictIterator& QNDictIterator::operator--() {
    if (!dict || part == kUnset) return *this;
    // Any end position steps back to the last element, whichever part it was
    // placed in; elements may have been added since.
    if (atEnd()) {
        toLast();
    } else if (part == kDense) {
        uint32_t i;
        if (dict->prevDense(denseIndex, i))
            denseIndex = i;
        else
            toEnd();
    } else if (part == kNumbers) {
        uint32_t i;
        if (numPos != dict->numItems.begin())
            --numPos;
        else if (dict->prevDense(static_cast<uint32_t>(dict->dense.size()), i))
            toDense(i);
        else
            toEnd();
    } else if (strPos != dict->strItems.begin()) {
        --strPos;
    } else {
        toLastNumber();
    }
    return *this;
}

// Gives the address of the stored entry, not a copy: releaseIterators() compares it to find the
// iterators on a removed element.
QNEntry* QNDictIterator::at() const {
    if (!*this) return nullptr;
    if (part == kDense) return &dict->dense[denseIndex];
    return part == kNumbers ? &numPos->second : &strPos->second;
}

const QNEntry* QNDictIterator::entry() const { return at(); }

// Though const, this can change the stored entry, which keeps the variable made for its number.
QNVar* QNDictIterator::val() const {
    QNEntry* e = at();
    return e ? element::varOf(dict->elements, *e) : nullptr;
}

// Key 0 and a text key both give 0; keyString() tells them apart.
uint32_t QNDictIterator::keyUint32() const {
    if (!*this) return 0;
    if (part == kDense) return denseIndex;
    return part == kNumbers ? numPos->first : 0;
}

// The pointer is into the map's own key and dies with the element.
const char* QNDictIterator::keyString() const { return *this && part == kTexts ? strPos->first.c_str() : nullptr; }

}  // namespace qn::container
