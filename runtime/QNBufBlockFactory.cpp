/*
 * Blocks leave the free table through alloc and allocMany, which fall back to new when it is
 * empty, and both free overloads return them through keep, which pools or deletes. A block is
 * poisoned exactly while it sits in the table, so each path out of it unpoisons first. The lock
 * covers the table and the closed flag, not new or zeroing.
 */
#include "runtime/QNBufBlockFactory.h"

#include <cstring>
#include <mutex>

#include "runtime/QNBuf.h"
#include "runtime/QNPoison.h"

namespace qn::container {

class QNBufBlockFactory::ExitHook {
public:
    explicit ExitHook(QNBufBlockFactory* pool) : pool(pool) {}
    ~ExitHook() { pool->releaseAll(); }

private:
    QNBufBlockFactory* pool;
};

QNBufBlockFactory& QNBufBlockFactory::getSingleton() {
    static QNBufBlockFactory* instance = new QNBufBlockFactory;
    // Built after the pool exists; its destructor runs at exit and empties the pool, while
    // instance stays valid for later frees.
    static ExitHook hook(instance);
    return *instance;
}

uint8_t* QNBufBlockFactory::alloc(bool zero) {
    uint8_t* block = nullptr;
    {
        std::lock_guard<boost::recursive_mutex> guard(poolLock);
        if (!freeBlocks.empty()) {
            block = freeBlocks.back();
            freeBlocks.pop_back();
        }
    }
    if (block)
        QN_UNPOISON(block, QNBuf::kBlockSize);
    else
        block = new uint8_t[QNBuf::kBlockSize];
    if (zero) std::memset(block, 0, QNBuf::kBlockSize);
    return block;
}

void QNBufBlockFactory::allocMany(uint8_t** out, std::size_t n) {
    std::size_t taken = 0;
    {
        std::lock_guard<boost::recursive_mutex> guard(poolLock);
        while (taken < n && !freeBlocks.empty()) {
            out[taken++] = freeBlocks.back();
            freeBlocks.pop_back();
        }
    }
    // Only the first `taken` blocks came from the table poisoned; those from new need nothing.
    for (std::size_t i = 0; i < taken; ++i) QN_UNPOISON(out[i], QNBuf::kBlockSize);
    try {
        for (; taken < n; ++taken) out[taken] = new uint8_t[QNBuf::kBlockSize];
    } catch (...) {
        // `taken` counts pooled and new blocks alike: with n = 5, two pooled and the second new
        // failing, out[0] to out[2] go back.
        free(out, taken);
        throw;
    }
}

void QNBufBlockFactory::keep(uint8_t* block) {
    // The cap is 67108864 / 512 = 131072 blocks.
    if (closed || freeBlocks.size() >= kMaxFreeBytes / QNBuf::kBlockSize) {
        delete[] block;
        return;
    }
    try {
        freeBlocks.push_back(block);
    } catch (...) {
        // Out of memory for the table: the block goes back to the system.
        delete[] block;
        return;
    }
    // Last, so that the delete paths above get an unpoisoned block.
    QN_POISON(block, QNBuf::kBlockSize);
}

void QNBufBlockFactory::free(uint8_t* block) {
    if (!block) return;
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    keep(block);
}

void QNBufBlockFactory::free(uint8_t* const* blocks, std::size_t count) {
    // An empty buffer dies without touching the lock.
    if (count == 0) return;
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    // Last in, first out: the first block goes on top.
    for (std::size_t i = count; i-- > 0;)
        if (blocks[i]) keep(blocks[i]);
}

std::size_t QNBufBlockFactory::freeCount() {
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    return freeBlocks.size();
}

void QNBufBlockFactory::releaseAll() {
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    closed = true;
    for (uint8_t* block : freeBlocks) {
        QN_UNPOISON(block, QNBuf::kBlockSize);
        delete[] block;
    }
    freeBlocks.clear();
    // clear alone keeps the capacity, and no destructor will ever release the table.
    freeBlocks.shrink_to_fit();
}

}  // namespace qn::container
