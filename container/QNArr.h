#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "container/QNElement.h"
#include "container/QNElementPool.h"
#include "container/QNEntryTable.h"
#include "runtime/QNObject.h"

namespace qn {
class QNVar;
}

namespace qn::container {

// Script array: a dense indexed part (entries 0..size()-1, an entry may be
// empty after a set past the end) plus elements under text keys. A text key
// in canonical unsigned decimal form ("0", "7", not "07" or "+7") is the same
// key as that index (QNCommon::string2UintIndex).
//
// Elements are owned by the array: string, number or handle, never untyped
// or references (QNEntry: a number is held in place until something asks for
// its variable). A handle element holds only the pointer; the array
// never owns or destroys the object it designates. Assigning into an existing
// element follows QNVar's sticky typing: the element keeps the type it was
// created with (a number set into a string element becomes its text; a
// handle set into a non-handle element, or a value set into a handle element,
// changes nothing). Remove an element to give it a new type.
//
// Removing an element destroys its variable, which detaches every script
// reference to it. Used from the script thread only.
class QNArr : public QNObject {
public:
    QNArr() = default;
    ~QNArr() override;

    // Number of indexed entries, empty ones included; named elements are not
    // counted.
    uint32_t size() const { return static_cast<uint32_t>(items.size()); }

    // Numbers are passed as double: a literal 0 would also match the pointer
    // overloads, so write 0.0.
    // Appends a new element of the value's type.
    void push(double value);
    void push(const char* value) { push(std::string(value)); }
    void push(const std::string& value);
    void push(QNObject* value);
    // By the source's type (references followed); an untyped source pushes
    // nothing.
    void push(const QNVar* value);

    // An index at or past size() grows the array to index + 1 entries, the
    // new ones empty. An existing element is assigned into (sticky type),
    // an empty entry gets a new element of the value's type.
    void set(uint32_t index, double value);
    void set(uint32_t index, const char* value) { set(index, std::string(value)); }
    void set(uint32_t index, const std::string& value);
    void set(uint32_t index, QNObject* value);
    // By the source's type; an untyped source changes nothing.
    void set(uint32_t index, const QNVar* value);
    // A numeric key text is the index form; any other text a named element.
    void set(const std::string& key, double value);
    void set(const std::string& key, const char* value) { set(key, std::string(value)); }
    void set(const std::string& key, const std::string& value);
    void set(const std::string& key, QNObject* value);
    void set(const std::string& key, const QNVar* value);

    // The element's variable (made now for a number held in place), or null
    // (out of range, empty entry, absent name).
    QNVar* get(uint32_t index) { return index < items.size() ? element::varOf(pool, items[index]) : nullptr; }
    QNVar* get(const std::string& key);
    // The element as stored, or null: reading it this way makes no variable.
    const QNEntry* find(uint32_t index) const {
        return index < items.size() && items[index] ? &items[index] : nullptr;
    }
    const QNEntry* find(const std::string& key) const;
    // The variable of an element of this array (made now for a number held
    // in place).
    QNVar* varOf(const QNEntry& element) { return element::varOf(pool, const_cast<QNEntry&>(element)); }

    // Removing an index erases its entry: later elements move down one index.
    // Out of range or absent: nothing.
    void remove(uint32_t index);
    void remove(const std::string& key);
    // Destroys every element, indexed and named.
    void clear();

    // Lowest index whose element matches (same type, equal number, equal
    // bytes or equal pointer; empty entries and untyped values never match).
    // No match: false, index untouched.
    bool findUint32Key(uint32_t& index, const QNVar* value) const;
    // First text key, in key order, whose element matches.
    bool findStringKey(std::string& key, const QNVar* value) const;

    // Appends each token of text as a string element; tokens are separated by
    // runs of any of the delimiter bytes, so no token is empty.
    void fromSplitString(const char* text, const char* delimiters);

    // Named elements in key order, for native readers.
    const std::map<std::string, QNEntry>& getNamedItems() const { return namedItems; }

private:
    template <class T>
    void setIndexed(uint32_t index, const T& value);
    template <class T>
    void setNamed(const std::string& key, const T& value);
    template <class T>
    void append(const T& value);

    // Every element variable lives in the pool, owned through these
    // entries: a reference into an element stays valid while the entries
    // move.
    QNElementPool pool;
    QNEntryTable items;
    std::map<std::string, QNEntry> namedItems;
};

}  // namespace qn::container
