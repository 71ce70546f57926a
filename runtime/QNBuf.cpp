#include "runtime/QNBuf.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/QNBufBlockFactory.h"

namespace qn::container {

namespace {

constexpr uint32_t kOffsetMask = QNBuf::kBlockSize - 1;

}  // namespace

QNBuf::QNBuf() = default;

QNBufBlockFactory& QNBuf::pool() {
    // One guard to test here instead of getSingleton's two on every block.
    static QNBufBlockFactory& shared = QNBufBlockFactory::getSingleton();
    return shared;
}

// Inline: every refill and copy of a call's buffers ends here, usually
// where the block table is known.
inline void QNBuf::syncBlock() {
    const std::size_t index = pos >> kBlockShift;
    if (index >= blocks.size()) {
        blockBase = 0;
        writeLimit = readLimit = pos;
        return;
    }
    const uint64_t start = uint64_t(index) << kBlockShift;
    blockBase = reinterpret_cast<uintptr_t>(blocks[index]) - start;
    writeLimit = static_cast<uint32_t>(std::min<uint64_t>(start + kBlockSize, kMaxSize));
    readLimit = std::min(writeLimit, bufSize);
}

QNBuf::~QNBuf() {
    pool().free(blocks.data(), blocks.size());
    if (spare) pool().free(spare);
}

bool QNBuf::setPos(uint32_t p) {
    settle();
    if (p >= bufSize && !growTo(uint64_t(p) + 1, false)) return false;
    pos = p;
    syncBlock();
    return true;
}

void QNBuf::setEnd() {
    settle();
    pos = bufSize;
    syncBlock();
}

void QNBuf::fit() {
    settle();
    const std::size_t needed = static_cast<std::size_t>((uint64_t(bufSize) + kBlockSize - 1) >> kBlockShift);
    if (blocks.size() > needed) {
        pool().free(blocks.data() + needed, blocks.size() - needed);
        blocks.resize(needed);
    }
    if (spare && blocks.size() < needed) useSpare();
    if (blocks.size() < needed) addBlocks(needed - blocks.size());
    syncBlock();
}

void QNBuf::addBlocks(std::size_t n) {
    // resize grows the table geometrically, as push_back does: reserving
    // exactly what one growth needs would copy the whole table every time.
    const std::size_t old = blocks.size();
    blocks.resize(old + n);
    try {
        pool().allocMany(blocks.data() + old, n);
    } catch (...) {
        blocks.resize(old);
        throw;
    }
}

void QNBuf::addBlock() {
    uint8_t* block = pool().alloc(false);
    try {
        blocks.push_back(block);
    } catch (...) {
        pool().free(block);
        throw;
    }
}

bool QNBuf::growTo(uint64_t end, bool written) {
    settle();
    if (end > kMaxSize) return false;
    if (end <= bufSize) return true;
    const uint32_t oldSize = bufSize;
    const uint64_t covered = uint64_t(blocks.size()) << kBlockShift;
    // Inside the last block the blocks cover it already. One block more is
    // what appending takes every 512 bytes; anything else goes through fit,
    // which takes the kept block first, if there is one.
    if (end > covered) {
        if (end - covered <= kBlockSize && !spare) {
            addBlock();
        } else {
            bufSize = static_cast<uint32_t>(end);
            try {
                fit();
            } catch (...) {
                bufSize = oldSize;
                fit();
                throw;
            }
        }
    }
    bufSize = static_cast<uint32_t>(end);
    if (!written) zeroFill(oldSize, bufSize);
    return true;
}

void QNBuf::zeroFill(uint32_t from, uint32_t to) {
    std::size_t index = from >> kBlockShift;
    uint32_t offset = from & kOffsetMask;
    for (uint32_t n = to - from; n > 0; ++index, offset = 0) {
        const uint32_t piece = std::min(n, kBlockSize - offset);
        std::memset(blocks[index] + offset, 0, piece);
        n -= piece;
    }
}

void QNBuf::clear() {
    pos = 0;
    bufSize = 0;
    fit();
}

void QNBuf::useSpare() {
    // Cleared only after the push: a failed one keeps it.
    blocks.push_back(spare);
    spare = nullptr;
}

void QNBuf::clearForRefillSpread() {
    if (spare) {
        clear();
        return;
    }
    // The kept block holds no old bytes of the call; reads never see past
    // the size in any case (a growth that writes nothing zeroes what it adds).
    uint8_t* first = blocks.front();
    std::memset(first, 0, std::min(bufSize, kBlockSize));
    const std::size_t count = blocks.size();
    for (std::size_t i = 1; i < count; ++i) pool().free(blocks[i]);
    blocks.clear();
    keepAsSpare(first);
}

bool QNBuf::writeSpread(const void* src, uint32_t n) {
    settle();
    if (n == 0) return true;
    if (blocks.empty() && spare && n <= kBlockSize) {
        // A refilled buffer's first bytes (parameters, returned data).
        std::memcpy(fillSpare(n), src, n);
        return true;
    }
    if (n > bufSize - pos && !growTo(uint64_t(pos) + n, true)) return false;
    copyIn(static_cast<const uint8_t*>(src), n);
    pos += n;
    syncBlock();
    return true;
}

bool QNBuf::readSpread(void* dst, uint32_t n) {
    settle();
    if (n == 0) return true;
    if (n > bufSize - pos) return false;
    copyOut(static_cast<uint8_t*>(dst), n);
    pos += n;
    syncBlock();
    return true;
}

void QNBuf::copyIn(const uint8_t* src, uint32_t n) {
    std::size_t index = pos >> kBlockShift;
    uint32_t offset = pos & kOffsetMask;
    while (n > 0) {
        const uint32_t piece = std::min(n, kBlockSize - offset);
        std::memcpy(blocks[index] + offset, src, piece);
        src += piece;
        n -= piece;
        ++index;
        offset = 0;
    }
}

void QNBuf::copyOut(uint8_t* dst, uint32_t n) const {
    std::size_t index = pos >> kBlockShift;
    uint32_t offset = pos & kOffsetMask;
    while (n > 0) {
        const uint32_t piece = std::min(n, kBlockSize - offset);
        std::memcpy(dst, blocks[index] + offset, piece);
        dst += piece;
        n -= piece;
        ++index;
        offset = 0;
    }
}


void QNBuf::assignSpread(const QNBuf& source) {
    settle();
    const uint32_t n = source.size();
    const bool small = n > 0 && n <= kBlockSize && &source != this;
    if (small && blocks.empty() && spare) useSpare();
    if (small && blocks.size() == 1) {
        // A few bytes into a one-block buffer, as at every call: the block
        // stays, and what lay past the new size is zeroed as in a new block.
        uint8_t* block = blocks.front();
        std::memcpy(block, source.blocks.front(), n);
        if (bufSize > n) std::memset(block + n, 0, bufSize - n);
        bufSize = pos = n;
        syncBlock();
        return;
    }
    clearForRefill();
    if (n > 0) append(source);
}

void QNBuf::copyReturnSpread(const QNBuf& source) {
    assignSpread(source);
    setPos(0);
}

bool QNBuf::writePackString(const std::string& text) {
    const uint64_t n = text.size();
    if (n >= kMaxSize || uint64_t(pos) + 4 + n + 1 > kMaxSize) return false;
    writeUint32(static_cast<uint32_t>(n + 1));
    write(text.data(), static_cast<uint32_t>(n));
    writeUint8(0);
    return true;
}

bool QNBuf::append(const QNBuf& source, uint32_t start, uint32_t length) {
    settle();
    const uint32_t sourceSize = source.size();
    if (start >= sourceSize) return true;
    const uint32_t left = sourceSize - start;
    const uint32_t n = (length == 0 || length > left) ? left : length;
    if (uint64_t(pos) + n > kMaxSize) return false;
    if (&source == this) {
        // Writing into the range being read would copy bytes already
        // overwritten; take the source bytes as they stand first.
        std::vector<uint8_t> copy(n);
        const uint32_t saved = pos;
        pos = start;
        copyOut(copy.data(), n);
        pos = saved;
        return write(copy.data(), n);
    }
    // Room for all of it first (the blocks in one trip to the pool), then
    // the bytes block to block.
    if (!growTo(uint64_t(pos) + n, true)) return false;
    std::size_t from = start >> kBlockShift;
    uint32_t fromOffset = start & kOffsetMask;
    std::size_t to = pos >> kBlockShift;
    uint32_t toOffset = pos & kOffsetMask;
    for (uint32_t rest = n; rest > 0;) {
        const uint32_t piece = std::min({rest, kBlockSize - fromOffset, kBlockSize - toOffset});
        std::memcpy(blocks[to] + toOffset, source.blocks[from] + fromOffset, piece);
        rest -= piece;
        fromOffset += piece;
        toOffset += piece;
        if (fromOffset == kBlockSize) {
            ++from;
            fromOffset = 0;
        }
        if (toOffset == kBlockSize) {
            ++to;
            toOffset = 0;
        }
    }
    pos += n;
    syncBlock();
    return true;
}

const uint8_t* QNBuf::getBlockData(uint32_t i, uint32_t& length) const {
    if (i >= blocks.size()) {
        length = 0;
        return nullptr;
    }
    if (i + 1 < blocks.size()) {
        length = kBlockSize;
    } else {
        const uint32_t tail = size() & kOffsetMask;
        length = tail == 0 ? kBlockSize : tail;
    }
    return blocks[i];
}

void QNBuf::popBlock() {
    settle();
    if (blocks.empty()) return;
    if (blocks.size() == 1) {
        clear();
        return;
    }
    pool().free(blocks.front());
    blocks.erase(blocks.begin());
    bufSize -= kBlockSize;
    pos = pos < kBlockSize ? 0 : pos - kBlockSize;
    syncBlock();
}

}  // namespace qn::container
