#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/QNPoison.h"

namespace qn::container {

// Storage for the elements of one container (its QNVars, its map nodes):
// slots of one size carved from chunks the pool owns, so filling a
// container costs no allocation per element. A freed slot goes back to this
// pool only, for the container's next element; the chunks are returned by
// release() (the container was cleared) and with the pool. So the memory kept
// is the container's own peak number of elements, never more, and never
// beyond its life.
//
// The slot size is fixed by the first allocation; a request of another size
// goes to the global heap (one pool serves one kind of object). Under
// AddressSanitizer a free slot and the unused rest of a chunk are poisoned,
// so a use after free through an element is still reported.
//
// Like its container, used from the script thread only.
class QNElementPool {
public:
    // Slots are aligned for what containers keep (variables, which hold a
    // double; map nodes, which hold pointers and sizes), not for
    // every type: a 40-byte variable then takes 40 bytes, not 48. On 32-bit
    // ARM a double wants 8 where a pointer wants 4.
    static constexpr std::size_t kSlotAlign = std::max({alignof(void*), alignof(double), alignof(std::int64_t)});
    static_assert(kSlotAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "chunks from new are aligned for a slot");

    QNElementPool() = default;
    ~QNElementPool();
    QNElementPool(const QNElementPool&) = delete;
    QNElementPool& operator=(const QNElementPool&) = delete;

    void* allocate(std::size_t bytes) {
#ifndef QN_ASAN
        // A free slot or the next one of the newest chunk; the rest (the
        // first call, a new chunk, another size, poisoning) out of line.
        if (bytes == firstBytes) {
            if (FreeSlot* slot = freeSlots) {
                freeSlots = slot->next;
                return slot;
            }
            if (next != limit) {
                void* slot = next;
                next += slotSize;
                return slot;
            }
        }
#endif
        return allocateSlow(bytes);
    }
    void deallocate(void* slot, std::size_t bytes);
    // Returns every chunk to the heap; only when no slot is in use.
    void release();

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    void* allocateSlow(std::size_t bytes);
    void* fromNewChunk();

    std::size_t firstBytes = 0;  // the size of the kind served
    std::size_t slotSize = 0;
    FreeSlot* freeSlots = nullptr;
    unsigned char* next = nullptr;  // the unused rest of the newest chunk
    unsigned char* limit = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;
};

// A std allocator over a pool, for the node-based maps of a container.
template <class T>
struct QNPoolAllocator {
    using value_type = T;

    explicit QNPoolAllocator(QNElementPool& pool) : pool(&pool) {}
    template <class U>
    QNPoolAllocator(const QNPoolAllocator<U>& other) : pool(other.pool) {}

    static_assert(alignof(T) <= QNElementPool::kSlotAlign, "a pool slot is not aligned enough for this type");

    T* allocate(std::size_t n) { return static_cast<T*>(pool->allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { pool->deallocate(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const QNPoolAllocator<U>& other) const {
        return pool == other.pool;
    }
    template <class U>
    bool operator!=(const QNPoolAllocator<U>& other) const {
        return pool != other.pool;
    }

    QNElementPool* pool;
};

}  // namespace qn::container
