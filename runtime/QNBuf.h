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
// Sizes and positions are 32-bit: an operation whose end would lie past
// 4294967295 is refused (returns false) without touching the buffer.
class QNBuf : public QNObject {
public:
    static constexpr uint32_t kBlockSize = 512;
    static constexpr uint32_t kBlockShift = 9;

    QNBuf();
    ~QNBuf() override;

    uint32_t size() const { return bufSize; }
    uint32_t getPos() const { return pos; }
    // Moves the position; at or past the end the buffer grows to p + 1 bytes
    // so that the byte at p exists (and reads 0).
    bool setPos(uint32_t p);
    void setEnd() { pos = bufSize; }
    void fit();
    void clear();
    // Empties the buffer like clear, but keeps its first block (zeroed) for
    // the bytes that come next: a buffer refilled at every call or frame then
    // costs no trip to the pool. It holds at most that one block meanwhile.
    void clearForRefill();
    // An owner keeping this buffer for reuse (QNObjectStore::clearKeeping)
    // retires it: emptied, its first block kept, its identity given up.
    // Revived, it is a new buffer.
    void retire() {
        clearForRefill();
        retireIdentity();
    }
    void revive() { renewIdentity(); }

    bool write(const void* src, uint32_t n) {
        // Inline when the bytes stay inside one block the buffer has: the
        // typed writes of a pack.
        const uint32_t offset = pos & (kBlockSize - 1);
        const uint64_t end = uint64_t(pos) + n;
        if (n != 0 && offset + n <= kBlockSize && end <= writableEnd) {
            std::memcpy(blocks[pos >> kBlockShift] + offset, src, n);
            pos = static_cast<uint32_t>(end);
            if (pos > bufSize) bufSize = pos;
            return true;
        }
        return writeSpread(src, n);
    }
    bool read(void* dst, uint32_t n) {
        const uint32_t offset = pos & (kBlockSize - 1);
        if (n != 0 && offset + n <= kBlockSize && n <= bufSize - pos) {
            std::memcpy(dst, blocks[pos >> kBlockShift] + offset, n);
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
    // This buffer becomes a copy of the source's bytes, positioned at their
    // end: how parameters and returned data pass between scripts.
    void assign(const QNBuf& source);
    // This buffer becomes a copy of the source's bytes, positioned at its
    // start: how a script's returned data reaches a caller's buffer.
    void copyReturn(const QNBuf& source);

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
    // Byte order is fixed by the format, not by the host: shifts, which
    // compilers turn into one plain store or load on little-endian targets.
    template <typename U>
    bool writeLE(U v) {
        uint8_t bytes[sizeof(U)];
        for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
        return write(bytes, sizeof bytes);
    }
    template <typename U>
    bool readLE(U& v) {
        uint8_t bytes[sizeof(U)];
        if (!read(bytes, sizeof bytes)) return false;
        U u = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) u |= static_cast<U>(bytes[i]) << (8 * i);
        v = u;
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

    void noteBlocks() {
        const uint64_t covered = uint64_t(blocks.size()) << kBlockShift;
        writableEnd = covered < kMaxSize ? covered : kMaxSize;
    }
    // The kept block becomes the first of an empty buffer.
    void useSpare();
    // write and read across blocks, growing as needed.
    bool writeSpread(const void* src, uint32_t n);
    bool readSpread(void* dst, uint32_t n);
    // Makes the buffer at least `end` bytes long; false (nothing changed)
    // when `end` passes kMaxSize. Out of memory leaves the buffer as it was.
    bool growTo(uint64_t end);
    // Block-wise copies at `pos`; the range must lie inside the buffer.
    void copyIn(const uint8_t* src, uint32_t n);
    void copyOut(uint8_t* dst, uint32_t n) const;

    QNBufBlockFactory* factory;
    std::vector<uint8_t*> blocks;
    // The block clearForRefill kept, zero-filled; the next growth takes it
    // before asking the pool. Not in `blocks`: the buffer is empty.
    uint8_t* spare = nullptr;
    // The end the blocks cover, kMaxSize at most: an inline write checks
    // only this. Kept by fit and popBlock, the only ones changing blocks.
    uint64_t writableEnd = 0;
    uint32_t bufSize = 0;
    uint32_t pos = 0;
};

}  // namespace qn::container
