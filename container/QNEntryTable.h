#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "container/QNEntry.h"

namespace qn::container {

// The indexed entries of an array (or of a dictionary's dense part), empty
// ones included. Grows with realloc, which moves a big table by remapping its pages
// instead of copying them into fresh ones (a fill of a million elements
// otherwise touches twice the table's bytes). A growth that cannot be had
// throws std::bad_alloc and leaves the table as it was.
//
// Used from the script thread only, like its container.
class QNEntryTable {
public:
    QNEntryTable() = default;
    ~QNEntryTable();
    QNEntryTable(const QNEntryTable&) = delete;
    QNEntryTable& operator=(const QNEntryTable&) = delete;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const QNEntry& operator[](std::size_t i) const { return entries[i]; }
    QNEntry& operator[](std::size_t i) { return entries[i]; }
    QNEntry* begin() { return entries; }
    QNEntry* end() { return entries + count; }
    const QNEntry* begin() const { return entries; }
    const QNEntry* end() const { return entries + count; }
    const QNEntry& back() const { return entries[count - 1]; }

    void push_back(const QNEntry& entry) {
        if (count == capacity) grow(count + 1);
        entries[count++] = entry;
    }
    // Up to n entries, the new ones empty; never shrinks. n is 64-bit so that
    // an index + 1 cannot wrap where size_t has 32 bits: more entries than
    // the address space holds throw std::bad_alloc like any failed growth.
    void resize(std::uint64_t n);
    void pop_back() { --count; }
    // Later entries move down one.
    void erase(std::size_t i);
    // No entries, and the memory returned.
    void clear();

private:
    void grow(std::size_t atLeast);

    static_assert(std::is_trivially_copyable_v<QNEntry>, "entries are moved as bytes");

    QNEntry* entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

}  // namespace qn::container
