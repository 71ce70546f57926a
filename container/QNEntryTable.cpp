#include "container/QNEntryTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qn::container {

QNEntryTable::~QNEntryTable() { std::free(entries); }

void QNEntryTable::grow(std::size_t atLeast) {
    constexpr std::size_t kMaxEntries = std::size_t(-1) / sizeof(QNEntry);
    if (atLeast > kMaxEntries) throw std::bad_alloc();
    // Comparing with half the limit keeps the doubling from overflowing.
    const std::size_t doubled = capacity <= kMaxEntries / 2 ? capacity * 2 : kMaxEntries;
    // A push at capacity 8 asks for 9 and gets 16; the first push gets 8.
    const std::size_t n = std::max<std::size_t>({atLeast, doubled, 8});
    void* moved = std::realloc(entries, n * sizeof(QNEntry));
    if (!moved) throw std::bad_alloc();
    entries = static_cast<QNEntry*>(moved);
    capacity = n;
}

void QNEntryTable::resize(std::uint64_t wanted) {
    if (wanted <= count) return;
    if (wanted > std::size_t(-1) / sizeof(QNEntry)) throw std::bad_alloc();
    const auto n = static_cast<std::size_t>(wanted);
    // Exactly what is asked: a set far past the end is not doubled.
    if (n > capacity) {
        void* moved = std::realloc(entries, n * sizeof(QNEntry));
        if (!moved) throw std::bad_alloc();
        entries = static_cast<QNEntry*>(moved);
        capacity = n;
    }
    std::memset(static_cast<void*>(entries + count), 0, (n - count) * sizeof(QNEntry));
    count = n;
}

void QNEntryTable::erase(std::size_t i) {
    // The ranges overlap, hence memmove. i must be below count, or count - i - 1 wraps to a huge
    // length.
    std::memmove(entries + i, entries + i + 1, (count - i - 1) * sizeof(QNEntry));
    --count;
}

void QNEntryTable::clear() {
    std::free(entries);
    entries = nullptr;
    count = capacity = 0;
}

}  // namespace qn::container
