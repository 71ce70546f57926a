#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {
class QNVar;
}

namespace qn::container {

// The indexed entries of an array (or of a dictionary's dense part):
// element pointers, null for an empty entry. Grows with realloc, which moves a big table by remapping its pages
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
    QNVar* operator[](std::size_t i) const { return entries[i]; }
    QNVar*& operator[](std::size_t i) { return entries[i]; }
    QNVar* const* begin() const { return entries; }
    QNVar* const* end() const { return entries + count; }
    QNVar* back() const { return entries[count - 1]; }

    void push_back(QNVar* entry) {
        if (count == capacity) grow(count + 1);
        entries[count++] = entry;
    }
    // Up to n entries, the new ones empty; never shrinks.
    void resize(std::size_t n);
    void pop_back() { --count; }
    // Later entries move down one.
    void erase(std::size_t i);
    // No entries, and the memory returned.
    void clear();

private:
    void grow(std::size_t atLeast);

    QNVar** entries = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

}  // namespace qn::container
