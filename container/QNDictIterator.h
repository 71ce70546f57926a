#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "container/QNElementPool.h"
#include "runtime/QNObject.h"
#include "runtime/QNVar.h"

namespace qn::container {

class QNDict;

// The two maps of a dictionary: numeric keys ascending, then text keys in
// unsigned byte order (std::string's ordering). The elements and the numeric
// keys' nodes live in the dictionary's pools.
using QNDictNumItems =
    std::map<uint32_t, QNVar*, std::less<uint32_t>, QNPoolAllocator<std::pair<const uint32_t, QNVar*>>>;
using QNDictStrItems = std::map<std::string, QNVar*>;

// A position in a QNDict: every numeric key ascending, then every text key.
// A default-constructed iterator is unpositioned (part 0) and tests false.
//
// Unlike a plain map position it stays safe when the dictionary changes
// under it: the dictionary knows its live iterators, so removing the element
// an iterator stands on, or clearing the dictionary, moves it to the end
// (designating nothing), and destroying the dictionary makes it unpositioned
// with getDict() null. Adding or removing other elements leaves it where it
// is. Copies are positions of their own (with their own handle identity).
class QNDictIterator : public QNObject {
public:
    QNDictIterator() = default;
    QNDictIterator(const QNDictIterator& other);
    QNDictIterator& operator=(const QNDictIterator& other);
    ~QNDictIterator() override;

    // True when it designates an element.
    explicit operator bool() const;
    // Next element; from the last numeric key on to the first text key. At
    // the end or unpositioned: nothing.
    QNDictIterator& operator++();
    // Previous element; from the end to the last element; from the first
    // element to the end. Unpositioned: nothing.
    QNDictIterator& operator--();

    // The designated element, or null.
    QNVar* val() const;
    // The numeric key when it designates a numeric-keyed element, else 0.
    uint32_t keyUint32() const;
    // The text key when it designates a text-keyed element, else null.
    const char* keyString() const;
    // The dictionary walked; null when unpositioned or when it was destroyed.
    QNDict* getDict() const { return dict; }

private:
    friend class QNDict;
    enum Part : uint32_t { kUnset = 0, kNumbers = 1, kTexts = 2 };

    // Positions on `d` (attaching to it); both positions must belong to d.
    // In part 1 strPos is at the end of the text keys, in part 2 numPos is at
    // the end of the numeric keys.
    void place(QNDict* d, uint32_t p, QNDictNumItems::iterator n, QNDictStrItems::iterator s);
    void toEnd();
    // The last element, or the end when there is none.
    void toLast();
    // The last numeric key's element, or the end when there is none.
    void toLastNumber();
    void attach(QNDict* d);
    void detach();
    bool atEnd() const;

    QNDict* dict = nullptr;
    uint32_t part = kUnset;
    QNDictNumItems::iterator numPos;
    QNDictStrItems::iterator strPos;
};

}  // namespace qn::container
