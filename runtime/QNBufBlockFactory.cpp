#include "runtime/QNBufBlockFactory.h"

#include <cstring>
#include <mutex>

#include "runtime/QNBuf.h"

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
    static ExitHook hook(instance);
    return *instance;
}

uint8_t* QNBufBlockFactory::alloc(bool zero) {
    uint8_t* block = nullptr;
    {
        std::lock_guard<boost::recursive_mutex> guard(poolLock);
        if (!freeBlocks.empty()) {
            block = freeBlocks.front();
            freeBlocks.pop_front();
        }
    }
    if (!block) block = new uint8_t[QNBuf::kBlockSize];
    if (zero) std::memset(block, 0, QNBuf::kBlockSize);
    return block;
}

void QNBufBlockFactory::free(uint8_t* block) {
    if (!block) return;
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    if (closed || freeBlocks.size() >= kMaxFreeBytes / QNBuf::kBlockSize) {
        delete[] block;
        return;
    }
    freeBlocks.push_back(block);
}

std::size_t QNBufBlockFactory::freeCount() {
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    return freeBlocks.size();
}

void QNBufBlockFactory::releaseAll() {
    std::lock_guard<boost::recursive_mutex> guard(poolLock);
    closed = true;
    for (uint8_t* block : freeBlocks) delete[] block;
    freeBlocks.clear();
}

}  // namespace qn::container
