#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/QNObject.h"

namespace qn::container {

class QNBufBlockFactory;

// Growable byte buffer stored in 512-byte blocks from one process-wide pool.
// One position serves reading and writing; typed values are little-endian and
// unaligned. Growing never moves bytes already written, and consumed leading
// blocks can be dropped with popBlock, so a buffer doubles as a byte queue.
// Bytes past the size hold whatever a block's last owner left: a growth
// that writes no bytes (setPos past the end) zeroes the ones it adds.
// Sizes and positions are 32-bit: an operation whose end would lie past
// 4294967295 is refused (returns false) without touching the buffer.
class QNBuf : public QNObject {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kBlockShift = 9;

    QNBuf();
    ~QNBuf() override;

    uint32_t size() const { return pos > bufSize ? pos : bufSize; }
    uint32_t getPos() const { return pos; }
    // Moves the position; at or past the end the buffer grows to p + 1 bytes
    // so that the byte at p exists (and reads 0).
    bool setPos(uint32_t p);
    // setPos(0), inline for a buffer with bytes (a call's parameters, once
    // written): syncBlock for the first block, which the blocks then cover.
    void rewind() {
        settle();
        if (bufSize == 0) {
            setPos(0);
            return;
        }
        pos = 0;
        blockBase = reinterpret_cast<uintptr_t>(blocks.front());
        writeLimit = kBlockSize;
        readLimit = bufSize < kBlockSize ? bufSize : kBlockSize;
    }
    void setEnd();
    void fit();
    void clear();
    // Empties the buffer like clear, but keeps its first block (zeroed) for
    // the bytes that come next: a buffer refilled at every call or frame then
    // costs no trip to the pool. It holds at most that one block meanwhile.
    // Inline for a call's few bytes in one block: every call clears a few
    // buffers so.
    void clearForRefill() {
        settle();
        // Without blocks a buffer is empty, at position 0, and keeps its spare.
        if (blocks.empty()) return;
        if (!spare && bufSize <= kSmallCopy && blocks.size() == 1) {
            uint8_t* first = blocks.front();
            std::memset(first, 0, kSmallCopy);
            blocks.clear();
            keepAsSpare(first);
            return;
        }
        clearForRefillSpread();
    }
    // An owner keeping this buffer for reuse (QNObjectStore::clearKeeping)
    // retires it: emptied, its first block kept, its identity given up.
    // Revived, it is a new buffer.
    void retire() {
        clearForRefill();
        retireIdentity();
    }
    void revive() { renewIdentity(); }

    bool write(const void* src, uint32_t n) {
        // Inline when the bytes stay inside the block under pos. n - 1
        // wraps for n == 0, which the spread path takes: an empty buffer has
        // no block to copy into.
        if (n - 1 < writeLimit - pos) {
            std::memcpy(at(pos), src, n);
            pos += n;
            return true;
        }
        return writeSpread(src, n);
    }
    bool read(void* dst, uint32_t n) {
        // readLimit lies behind pos after writes in place.
        if (n != 0 && uint64_t(pos) + n <= readLimit) {
            std::memcpy(dst, at(pos), n);
            pos += n;
            return true;
        }
        return readSpread(dst, n);
    }

    // Inline, like write and read, so that a typed value costs one store.
    bool writeInt8(int8_t v) { return writeLE(static_cast<uint8_t>(v)); }
    bool writeUint8(uint8_t v) { return writeLE(v); }
    bool writeInt16(int16_t v) { return writeLE(static_cast<uint16_t>(v)); }
    bool writeUint16(uint16_t v) { return writeLE(v); }
    bool writeInt32(int32_t v) { return writeLE(static_cast<uint32_t>(v)); }
    bool writeUint32(uint32_t v) { return writeLE(v); }
    bool writeFloat(float v) { return writeLE(bitsOf<uint32_t>(v)); }
    bool writeDouble(double v) { return writeLE(bitsOf<uint64_t>(v)); }

    bool readInt8(int8_t& v) { return readAs<uint8_t>(v); }
    bool readUint8(uint8_t& v) { return readLE(v); }
    bool readInt16(int16_t& v) { return readAs<uint16_t>(v); }
    bool readUint16(uint16_t& v) { return readLE(v); }
    bool readInt32(int32_t& v) { return readAs<uint32_t>(v); }
    bool readUint32(uint32_t& v) { return readLE(v); }
    bool readFloat(float& v) { return readAs<uint32_t>(v); }
    bool readDouble(double& v) { return readAs<uint64_t>(v); }

    // Copies source bytes [start, start + length) to this buffer at its
    // position; length 0 means "to the end of the source". The source's
    // position and bytes are untouched.
    bool append(const QNBuf& source, uint32_t start = 0, uint32_t length = 0);
    // This buffer becomes a copy of the source's bytes, positioned at its
    // start: how a script's returned data reaches a caller's buffer, and its
    // parameters a buffer of its own.
    void copyReturn(const QNBuf& source) {
        if (!copySmall(source, false)) copyReturnSpread(source);
    }
    // This buffer becomes a copy of the source's bytes, positioned at their
    // end: how parameters and returned data pass between scripts.
    void assign(const QNBuf& source) {
        if (!copySmall(source, true)) assignSpread(source);
    }

    // The pack format's string at the position: count n + 1 (uint32), the n
    // bytes as stored, a 0 byte. All or nothing: false, and nothing written,
    // when the end would pass kMaxSize.
    bool writePackString(const std::string& text);

    uint32_t getBlockCount() const { return static_cast<uint32_t>(blocks.size()); }
    // Block i and its valid length; null and 0 when i is out of range.
    const uint8_t* getBlockData(uint32_t i, uint32_t& length) const;
    // Drops the first block; see the queue use in the class comment.
    void popBlock();

    // The largest size a buffer can have.
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFull;

private:
    // Byte order is fixed by the format, not by the host. A typed value that
    // fits in the current block is stored or loaded in place: with the
    // bytes going through a stack array handed to write, compilers kept the
    // byte-by-byte shifts.
    template <typename U>
    static void storeLE(uint8_t* p, U v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(p, &v, sizeof v);
#else
        for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
#endif
    }
    template <typename U>
    static U loadLE(const uint8_t* p) {
        U u = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(&u, p, sizeof u);
#else
        for (std::size_t i = 0; i < sizeof(U); ++i) u |= static_cast<U>(p[i]) << (8 * i);
#endif
        return u;
    }
    template <typename U>
    bool writeLE(U v) {
        // The room left in the block: writeLimit never lies behind pos.
        if (sizeof(U) <= writeLimit - pos) {
            storeLE(at(pos), v);
            pos += sizeof(U);
            return true;
        }
        // A refilled buffer's first value (a call's parameter or result).
        if (blocks.empty() && spare) {
            storeLE(fillSpare(sizeof(U)), v);
            return true;
        }
        uint8_t bytes[sizeof(U)];
        storeLE(bytes, v);
        return writeSpread(bytes, sizeof bytes);
    }
    template <typename U>
    bool readLE(U& v) {
        if (uint64_t(pos) + sizeof(U) <= readLimit) {
            v = loadLE<U>(at(pos));
            pos += sizeof(U);
            return true;
        }
        uint8_t bytes[sizeof(U)];
        if (!readSpread(bytes, sizeof bytes)) return false;
        v = loadLE<U>(bytes);
        return true;
    }
    // Reads the unsigned form U and reinterprets its bits as T.
    template <typename U, typename T>
    bool readAs(T& v) {
        U u;
        if (!readLE(u)) return false;
        if constexpr (std::is_integral_v<T>)
            v = static_cast<T>(u);
        else
            std::memcpy(&v, &u, sizeof v);
        return true;
    }
    template <typename U, typename T>
    static U bitsOf(T v) {
        static_assert(sizeof(U) == sizeof(T));
        U u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    }

    // Writes in place leave bufSize behind; everything else that looks at
    // it folds the position in first.
    void settle() {
        if (pos > bufSize) bufSize = pos;
    }
    // The byte at p, for p inside the block under pos (below writeLimit).
    uint8_t* at(uint32_t p) const { return reinterpret_cast<uint8_t*>(blockBase + p); }
    // Points blockBase and the limits at the block under pos again; after every change of pos, of the
    // blocks or of bufSize outside the inline paths. Defined in the .cpp,
    // its only user.
    inline void syncBlock();
    // The kept block becomes the first of an empty buffer.
    void useSpare();
    // useSpare for the first n bytes (up to a block) written into an empty
    // buffer, which is at 0: the buffer then holds n bytes, pos after them,
    // and the caller copies them into the block returned.
    uint8_t* fillSpare(uint32_t n) {
        uint8_t* block = spare;
        blocks.push_back(block);  // first: a failed one keeps the spare
        spare = nullptr;
        pos = bufSize = n;
        blockBase = reinterpret_cast<uintptr_t>(block);
        writeLimit = kBlockSize;
        readLimit = n;
        return block;
    }
    // clearForRefill for more than a call's few bytes.
    void clearForRefillSpread();
    void keepAsSpare(uint8_t* first) {
        spare = first;
        pos = 0;
        bufSize = 0;
        // What syncBlock gives an empty buffer, without its tests.
        blockBase = 0;
        writeLimit = readLimit = 0;
    }
    // The size limit of both sides of copySmall, in bytes.
    static constexpr uint32_t kSmallCopy = 16;
    // The bytes of a call (a number or two) from their source's first block
    // into this buffer when it holds at most as few in one block, or only
    // its kept block (a refilled one): one fixed copy, positioned at the end
    // or at the start, the block synced as syncBlock would. False, and
    // nothing changed, when the case is not that simple. Bytes past a size
    // are never read before a write covers them or a growth zeroes them
    // (see growTo), so a fixed copy of kSmallCopy bytes is exact for both
    // sizes up to it: what comes along past the size stays unseen.
    bool copySmall(const QNBuf& source, bool atEnd) {
        const uint32_t n = source.size();
        if (n - 1 >= kSmallCopy || &source == this) return false;  // n in [1, kSmallCopy]
        uint8_t* block;
        if (blocks.size() == 1) {
            if (size() > kSmallCopy) return false;
            block = blocks.front();
        } else if (blocks.empty() && spare) {
            blocks.push_back(spare);  // first: a failed one keeps the spare
            block = spare;
            spare = nullptr;
        } else {
            return false;
        }
        // Eight bytes (one number) in one load: a load wider than the store
        // that wrote the bytes an order before would wait for that store
        // instead of taking its value.
        if (n <= 8)
            std::memcpy(block, source.blocks.front(), 8);
        else
            std::memcpy(block, source.blocks.front(), kSmallCopy);
        bufSize = n;
        pos = atEnd ? n : 0;
        blockBase = reinterpret_cast<uintptr_t>(block);
        writeLimit = kBlockSize;
        readLimit = n;
        return true;
    }
    void assignSpread(const QNBuf& source);
    void copyReturnSpread(const QNBuf& source);
    // write and read across blocks, growing as needed.
    bool writeSpread(const void* src, uint32_t n);
    bool readSpread(void* dst, uint32_t n);
    // Makes the buffer at least `end` bytes long; false (nothing changed)
    // when `end` passes kMaxSize. Out of memory leaves the buffer as it was.
    // Blocks come from the pool as their last owner left them, so the bytes
    // gained read as zero only because growTo zeroes them, unless the caller
    // says it writes all of them next (`written`). The caller syncs the
    // block after moving pos.
    bool growTo(uint64_t end, bool written);
    // Appends a block from the pool; out of memory leaves the table as it was.
    void addBlock();
    // addBlock n times, in one trip to the pool.
    void addBlocks(std::size_t n);
    void zeroFill(uint32_t from, uint32_t to);
    // Block-wise copies at `pos`; the range must lie inside the buffer.
    void copyIn(const uint8_t* src, uint32_t n);
    void copyOut(uint8_t* dst, uint32_t n) const;

    // The pool, asked each time rather than kept: see the size note below.
    static QNBufBlockFactory& pool();

    // The size is max(bufSize, pos): see settle. The limits are positions and
    // there is no pool pointer, to keep the object small: stale handles are
    // told from live ones by address (QNObjectRegistry::liveId), and a buffer
    // in the arrays' allocation size class once let a new buffer answer for a
    // destroyed array's handle. (The order of the fields as it is: the pack
    // benchmark ran 6 % slower with the positions first.)
    uint32_t bufSize = 0;
    std::vector<uint8_t*> blocks;
    // The block under pos, so that a value inside it costs one compare and
    // one store or load: blockBase is that block's address less its start
    // (an integer: the difference points nowhere), writeLimit the end of the
    // block (never past kMaxSize), readLimit the end of the bytes valid in
    // it when it was last synced. With no block under pos both limits are
    // pos, and no inline path passes its test.
    uintptr_t blockBase = 0;
    uint32_t pos = 0;
    uint32_t writeLimit = 0;
    uint32_t readLimit = 0;
    // The block clearForRefill kept; the next growth takes it before asking
    // the pool, and zeroes what it exposes as for any block. Not in
    // `blocks`: the buffer is empty.
    uint8_t* spare = nullptr;
};

}  // namespace qn::container
