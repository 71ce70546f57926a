/*
 * Hands out fixed-size slots from a free list first, then from the rest of the newest chunk, then
 * from a new chunk. deallocate repeats the size test of allocateSlow to tell a slot from a heap
 * block, so it must be given the byte count that was allocated.
 */
#include "container/QNElementPool.h"

#include <algorithm>
#include <new>

namespace qn::container {

namespace {

// Chunks double from a few slots (most containers are small) up to a size
// that keeps the per-chunk cost negligible for big ones.
constexpr std::size_t kFirstChunkSlots = 8;
constexpr std::size_t kMaxChunkSlots = 1024;

std::size_t chunkSlots(std::size_t index) {
    // Index 0 gives 8 slots, 3 gives 64, and from 7 on 1024; the capped shift cannot overflow.
    return std::min(kFirstChunkSlots << std::min<std::size_t>(index, 16), kMaxChunkSlots);
}

}  // namespace

QNElementPool::~QNElementPool() { release(); }

void* QNElementPool::allocateSlow(std::size_t bytes) {
    if (slotSize == 0) {
        firstBytes = bytes;
        slotSize = (std::max(bytes, sizeof(FreeSlot)) + kSlotAlign - 1) / kSlotAlign * kSlotAlign;
    } else if (bytes > slotSize || bytes + kSlotAlign <= slotSize) {
        // With 8-byte alignment and 40-byte slots, 36 bytes still use a slot, 32 do not (32 + 8 <=
        // 40).
        return ::operator new(bytes);
    }
    if (FreeSlot* slot = freeSlots) {
        QN_UNPOISON(slot, slotSize);
        freeSlots = slot->next;
        return slot;
    }
    if (next == limit) return fromNewChunk();
    void* slot = next;
    next += slotSize;
    QN_UNPOISON(slot, slotSize);
    return slot;
}

void* QNElementPool::fromNewChunk() {
    const std::size_t size = chunkSlots(chunks.size()) * slotSize;
    // Reserved before the new, so emplace_back cannot throw and leak the chunk.
    chunks.reserve(chunks.size() + 1);
    chunks.emplace_back(new unsigned char[size]);
    unsigned char* chunk = chunks.back().get();
    QN_POISON(chunk + slotSize, size - slotSize);
    next = chunk + slotSize;
    limit = chunk + size;
    return chunk;
}

void QNElementPool::deallocate(void* slot, std::size_t bytes) {
    if (!slot) return;
    if (bytes > slotSize || bytes + kSlotAlign <= slotSize) {
        ::operator delete(slot);
        return;
    }
    auto* free = static_cast<FreeSlot*>(slot);
    free->next = freeSlots;
    freeSlots = free;
    QN_POISON(slot, slotSize);
}

void QNElementPool::release() {
    for (std::size_t i = 0; i < chunks.size(); ++i) QN_UNPOISON(chunks[i].get(), chunkSlots(i) * slotSize);
    chunks.clear();
    freeSlots = nullptr;
    next = limit = nullptr;
}

}  // namespace qn::container
