#pragma once

#include <cstdint>
#include <list>

#include <boost/thread/recursive_mutex.hpp>

namespace qn::container {

// The process-wide pool of 512-byte buffer blocks. Blocks handed back are
// reused first in, first out and never returned to the system while the
// process runs; the pool deletes them all at exit.
class QNBufBlockFactory {
public:
    static QNBufBlockFactory& getSingleton();

    // A block from the pool, or a new one; zero-filled when `zero` is set
    // (outside the lock).
    uint8_t* alloc(bool zero);
    void free(uint8_t* block);

    // Blocks waiting for reuse; for tests.
    std::size_t freeCount();

    ~QNBufBlockFactory();

private:
    QNBufBlockFactory() = default;

    std::list<uint8_t*> freeBlocks;
    boost::recursive_mutex poolLock;
};

}  // namespace qn::container
