#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "container/QNDictIterator.h"
#include "runtime/QNObject.h"

namespace qn::container {

// Script dictionary: elements under numeric keys (ascending) and under text
// keys (unsigned byte order). A text key in canonical unsigned decimal form
// ("7", not "07", "+7" or "7.0") is the same key as that number
// (QNCommon::string2UintIndex), so "7" and 7 address one element.
//
// Elements are owned by the dictionary, of type string, number or handle (a
// QNEntry: a number is held in place until something asks for its
// variable); a handle element holds only the pointer, never the object.
// Assigning into an existing element keeps its type (QNVar's sticky typing;
// a handle goes only into a handle element). Remove an element to retype it.
//
// Walk it with begin()/end() and QNDictIterator:
//     for (QNDictIterator it = dict.begin(); it; ++it) use(it.keyString(), it.val());
// Live iterators are tracked, so they never reach freed storage (see
// QNDictIterator). Used from the script thread only.
class QNDict : public QNObject {
public:
    QNDict() = default;
    ~QNDict() override;

    // Elements under both kinds of key.
    uint32_t size() const { return static_cast<uint32_t>(denseCount + numItems.size() + strItems.size()); }

    // Numbers are passed as double: a literal 0 would also match the pointer
    // overloads, so write 0.0.
    // Assigns into the element under key (sticky type) or creates one of the
    // value's type.
    void set(uint32_t key, double value);
    void set(uint32_t key, const char* value) { set(key, std::string(value)); }
    void set(uint32_t key, const std::string& value);
    void set(uint32_t key, QNObject* value);
    // By the source's type (references followed); untyped: nothing.
    void set(uint32_t key, const QNVar* value);
    // A numeric key text is the numeric form.
    void set(const std::string& key, double value);
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, QNObject* value);
    void set(const std::string& key, const QNVar* value);

    // The element's variable (made now for a number held in place), or
    // null.
    QNVar* get(uint32_t key);
    QNVar* get(const std::string& key);
    // The element as stored, or null: reading it this way makes no variable.
    const QNEntry* find(uint32_t key) const {
        // The dense part inline: a fill from 0 up is read through it.
        if (key < dense.size()) return dense[key] ? &dense[key] : nullptr;
        return findSparse(key);
    }
    const QNEntry* find(const std::string& key) const;
    // The variable of an element of this dictionary (made now for a number
    // held in place).
    QNVar* varOf(const QNEntry& element);

    // Destroys the element; iterators on it move to the end. Absent: nothing.
    void remove(uint32_t key);
    void remove(const std::string& key);
    // Destroys every element; every iterator moves to the end.
    void clear();

    // The first element (part 1 when there are numeric keys), or the end.
    QNDictIterator begin();
    // Past the last element; tests false.
    QNDictIterator end();

    // The numeric elements in ascending key order, as (key, element) pairs.
    QNDictNumView getNumItems() const { return QNDictNumView(dense, denseCount, numItems); }
    const QNDictStrItems& getStrItems() const { return strItems; }

private:
    friend class QNDictIterator;
    template <class T>
    void setNumber(uint32_t key, const T& value);
    template <class T>
    void setText(const std::string& key, const T& value);
    // Moves the iterators on the element to the end.
    void releaseIterators(const QNEntry* element);
    // find(), for writing; it writes only lastFound.
    QNEntry* findEntry(uint32_t key);
    const QNEntry* findSparse(uint32_t key) const;
    void forgetLastFound() { lastFound = numItems.end(); }

    void destroyElements();
    // The first element of the dense part at or after index i, or its size.
    uint32_t nextDense(uint32_t i) const;
    // The last element of the dense part before index i; false when none.
    bool prevDense(uint32_t i, uint32_t& found) const;
    // Moves the dense part's elements into numItems (it became sparse).
    void moveDenseToMap();

    // Every element variable lives in `elements`, owned through the
    // entries.
    QNElementPool elements;
    QNElementPool numNodes;
    // Numeric keys filled from 0 or 1 up live in `dense` (empty: absent), as
    // an array's do; every other numeric key in numItems, whose keys are all
    // at or past dense.size(). At most about half of `dense` is empty: a key
    // joins it only so, and past that removals move its elements to
    // numItems.
    QNEntryTable dense;
    uint32_t denseCount = 0;
    QNDictNumItems numItems{QNDictNumItems::allocator_type(numNodes)};
    QNDictStrItems strItems;
    std::unordered_set<QNDictIterator*> iterators;  // attached, not owned
    // The numeric element get found last, or the end: a lookup writes it, so
    // like the rest of the dictionary it belongs to the script thread.
    // Inserting keeps it valid; removing and clearing forget it.
    mutable QNDictNumItems::iterator lastFound = numItems.end();
};

}  // namespace qn::container
