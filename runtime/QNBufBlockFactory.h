#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

namespace qn::container {

// The process-wide pool of 512-byte buffer blocks. The block handed back
// last is reused first, while it is still in the cache; up to kMaxFreeBytes
// of them wait in the pool, the rest go back to the system at once, so one
// huge buffer does not keep its memory after it is gone. At exit every
// pooled block is deleted. Under AddressSanitizer a waiting block is
// poisoned, so a use after a buffer let it go is still reported.
//
// The pool object itself is never destroyed: buffers owned by singletons may
// die after the exit hook has run, so a block freed after that point is
// deleted at once instead of pooled.
class QNBufBlockFactory {
public:
    static QNBufBlockFactory& getSingleton();
    static constexpr std::size_t kMaxFreeBytes = 64u << 20;

    // A block from the pool, or a new one; zero-filled when `zero` is set
    // (outside the lock), else with whatever bytes it held. The caller owns
    // the block until it calls free.
    uint8_t* alloc(bool zero);
    // n blocks into out, as alloc(false) would give them one by one, under
    // one lock. Out of memory frees those taken and throws.
    void allocMany(uint8_t** out, std::size_t n);
    void free(uint8_t* block);
    // Hands back `count` blocks under one lock; blocks[0] is reused first,
    // so a buffer rebuilt from the pool gets its blocks in the same order.
    void free(uint8_t* const* blocks, std::size_t count);

    // Blocks waiting for reuse; for tests.
    std::size_t freeCount();

private:
    class ExitHook;

    QNBufBlockFactory() = default;
    ~QNBufBlockFactory() = delete;
    void releaseAll();
    // Under poolLock.
    void keep(uint8_t* block);

    // A stack: the capacity stays, so recycling costs no allocation in
    // steady state.
    std::vector<uint8_t*> freeBlocks;
    boost::recursive_mutex poolLock;
    bool closed = false;
};

}  // namespace qn::container
