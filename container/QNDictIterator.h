#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "container/QNElementPool.h"
#include "container/QNEntry.h"
#include "container/QNEntryTable.h"
#include "runtime/QNObject.h"
#include "runtime/QNVar.h"

namespace qn::container {

class QNDict;

// The two maps of a dictionary: numeric keys ascending, then text keys in
// unsigned byte order (std::string's ordering). The elements and the numeric
// keys' nodes live in the dictionary's pools.
using QNDictNumItems =
    std::map<uint32_t, QNEntry, std::less<uint32_t>, QNPoolAllocator<std::pair<const uint32_t, QNEntry>>>;
using QNDictStrItems = std::map<std::string, QNEntry>;

// The numeric elements of a dictionary in ascending key order, as (key,
// element) pairs: its dense part, then its map.
class QNDictNumView {
public:
    class const_iterator {
    public:
        std::pair<uint32_t, const QNEntry&> operator*() const {
            return i < dense->size() ? std::pair<uint32_t, const QNEntry&>(static_cast<uint32_t>(i), (*dense)[i])
                                     : std::pair<uint32_t, const QNEntry&>(m->first, m->second);
        }
        const_iterator& operator++() {
            if (i < dense->size())
                i = skipEmpty(*dense, i + 1);
            else
                ++m;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i == o.i && m == o.m; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        friend class QNDictNumView;
        const_iterator(const QNEntryTable* d, std::size_t i, QNDictNumItems::const_iterator m)
            : dense(d), i(i), m(m) {}
        const QNEntryTable* dense;
        std::size_t i;
        QNDictNumItems::const_iterator m;
    };

    QNDictNumView(const QNEntryTable& dense, uint32_t denseCount, const QNDictNumItems& items)
        : dense(dense), denseCount(denseCount), items(items) {}
    std::size_t size() const { return denseCount + items.size(); }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return const_iterator(&dense, skipEmpty(dense, 0), items.begin()); }
    const_iterator end() const { return const_iterator(&dense, dense.size(), items.end()); }

private:
    static std::size_t skipEmpty(const QNEntryTable& d, std::size_t i) {
        while (i < d.size() && !d[i]) ++i;
        return i;
    }
    const QNEntryTable& dense;
    uint32_t denseCount;
    const QNDictNumItems& items;
};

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

    // The designated element's variable (made now for a number held in
    // place), or null.
    QNVar* val() const;
    // The designated element as stored, or null: reading it this way makes
    // no variable.
    const QNEntry* entry() const;
    // The numeric key when it designates a numeric-keyed element, else 0.
    uint32_t keyUint32() const;
    // The text key when it designates a text-keyed element, else null.
    const char* keyString() const;
    // The dictionary walked; null when unpositioned or when it was destroyed.
    QNDict* getDict() const { return dict; }

private:
    friend class QNDict;
    // kDense (the dictionary's dense numeric part) comes before kNumbers.
    enum Part : uint32_t { kUnset = 0, kNumbers = 1, kTexts = 2, kDense = 3 };

    // Positions on `d` (attaching to it); both positions must belong to d.
    // In part 1 strPos is at the end of the text keys, in part 2 numPos is at
    // the end of the numeric keys.
    void place(QNDict* d, uint32_t p, QNDictNumItems::iterator n, QNDictStrItems::iterator s);
    void toEnd();
    // On the element of the dense part at index i.
    void toDense(uint32_t i);
    // The last element, or the end when there is none.
    void toLast();
    // The last numeric key's element, or the end when there is none.
    void toLastNumber();
    void attach(QNDict* d);
    void detach();
    bool atEnd() const;
    // The designated element, or null.
    QNEntry* at() const;

    QNDict* dict = nullptr;
    uint32_t part = kUnset;
    QNDictNumItems::iterator numPos;
    QNDictStrItems::iterator strPos;
    uint32_t denseIndex = 0;  // in part kDense
};

}  // namespace qn::container
