#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include <boost/thread/recursive_mutex.hpp>

namespace qn::container {

// The process-wide pool of 512-byte buffer blocks. Blocks handed back are
// reused first in, first out; up to kMaxFreeBytes of them wait in the pool,
// the rest go back to the system at once, so one huge buffer does not keep
// its memory after it is gone. At exit every pooled block is deleted.
//
// The pool object itself is never destroyed: buffers owned by singletons may
// die after the exit hook has run, so a block freed after that point is
// deleted at once instead of pooled.
class QNBufBlockFactory {
public:
    static QNBufBlockFactory& getSingleton();
    static constexpr std::size_t kMaxFreeBytes = 64u << 20;

    // A block from the pool, or a new one; zero-filled when `zero` is set
    // (outside the lock). The caller owns the block until it calls free.
    uint8_t* alloc(bool zero);
    void free(uint8_t* block);

    // Blocks waiting for reuse; for tests.
    std::size_t freeCount();

private:
    class ExitHook;

    QNBufBlockFactory() = default;
    ~QNBufBlockFactory() = delete;
    void releaseAll();

    // A deque rather than a node list, so recycling a block costs no
    // allocation in steady state.
    std::deque<uint8_t*> freeBlocks;
    boost::recursive_mutex poolLock;
    bool closed = false;
};

}  // namespace qn::container
