/*
 * Checks QNBuf, a byte buffer stored in 512-byte blocks with a single position that reads and
 * writes share, mostly by comparing its whole content with a plain byte vector. Tests typically
 * load a buffer through fill, move the position, take one step, then compare size, position and
 * the bytes gathered by bufBytes. Blocks come from a pool reached through a singleton and go back
 * there on clear or destruction, so the pool's state carries over from one test to the next. For
 * that reason pool tests measure the free count first or drive the pool to a known state instead
 * of assuming it starts empty. One randomized test runs long mixes of operations against a flat
 * model, and the others pin down single edge cases.
 */
#include "runtime/QNBuf.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNBufBlockFactory.h"
#include "runtime/QNObject.h"
#include "support/BufBytes.h"

using qn::container::QNBuf;
using qntest::bufBytes;
using qn::container::QNBufBlockFactory;
using Bytes = std::vector<uint8_t>;

namespace {

// Values wrap at 256: sequence(1500, 200) runs 200 to 255 and then goes on from 0.
Bytes sequence(uint32_t n, uint8_t first = 0) {
    Bytes b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Leaves the position at the end of the bytes, so a test that wants to read or overwrite must call
// setPos afterwards. Empty input is allowed and gives an empty buffer. A failed ASSERT returns
// from this helper only; the calling test keeps running.
void fill(QNBuf& buf, const Bytes& bytes) {
    buf.clear();
    ASSERT_TRUE(buf.write(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

}  // namespace

TEST(QNBuf, NewBufferIsEmpty) {
    QNBuf buf;
    EXPECT_EQ(buf.size(), 0u);
    EXPECT_EQ(buf.getPos(), 0u);
    EXPECT_EQ(buf.getBlockCount(), 0u);
    // 7 and 99 are sentinels. A failed read must leave its destination alone, while getBlockData
    // on a block that does not exist must set the length to 0.
    uint8_t byte = 7;
    EXPECT_FALSE(buf.readUint8(byte));
    EXPECT_EQ(byte, 7);
    uint32_t length = 99;
    EXPECT_EQ(buf.getBlockData(0, length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(QNBuf, BlockCountFollowsSize) {
    struct Case { uint32_t written, blocks, lastLength; };
    // The sizes sit on both sides of each block edge. 512 bytes fill one block exactly and must
    // not open an empty second one; 513 bytes need two blocks, the last holding a single byte.
    const Case cases[] = {
        {1, 1, 1}, {511, 1, 511}, {512, 1, 512}, {513, 2, 1}, {1024, 2, 512}, {1025, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        QNBuf buf;
        // Starts at 1 so that the first stored byte differs from the zero of a fresh block.
        const Bytes data = sequence(c.written, 1);
        ASSERT_TRUE(buf.write(data.data(), c.written));
        EXPECT_EQ(buf.size(), c.written);
        EXPECT_EQ(buf.getPos(), c.written);
        EXPECT_EQ(buf.getBlockCount(), c.blocks);
        uint32_t length = 0;
        EXPECT_NE(buf.getBlockData(c.blocks - 1, length), nullptr);
        EXPECT_EQ(length, c.lastLength);
        if (c.blocks > 1) {
            buf.getBlockData(0, length);
            EXPECT_EQ(length, 512u);
        }
        EXPECT_EQ(bufBytes(buf), data);
    }
}

TEST(QNBuf, TypedValuesAreLittleEndian) {
    struct Case {
        const char* name;
        bool (*write)(QNBuf&);
        Bytes bytes;
        bool (*readsBack)(QNBuf&);
    };
    // The byte lists are written low byte first: 258 is 0x0102 and is stored as 02 01, and 1.5f
    // has the bits 0x3FC00000 and is stored as 00 00 C0 3F. Comparing raw bytes matters because a
    // write and a read sharing the same wrong order would still agree with each other.
    const Case cases[] = {
        {"uint8 200", [](QNBuf& b) { return b.writeUint8(200); }, {0xC8},
         [](QNBuf& b) { uint8_t v = 0; return b.readUint8(v) && v == 200; }},
        {"int8 -2", [](QNBuf& b) { return b.writeInt8(-2); }, {0xFE},
         [](QNBuf& b) { int8_t v = 0; return b.readInt8(v) && v == -2; }},
        {"uint16 258", [](QNBuf& b) { return b.writeUint16(258); }, {0x02, 0x01},
         [](QNBuf& b) { uint16_t v = 0; return b.readUint16(v) && v == 258; }},
        {"int16 -1", [](QNBuf& b) { return b.writeInt16(-1); }, {0xFF, 0xFF},
         [](QNBuf& b) { int16_t v = 0; return b.readInt16(v) && v == -1; }},
        {"uint32 0x12345678", [](QNBuf& b) { return b.writeUint32(0x12345678); }, {0x78, 0x56, 0x34, 0x12},
         [](QNBuf& b) { uint32_t v = 0; return b.readUint32(v) && v == 0x12345678; }},
        {"int32 -2", [](QNBuf& b) { return b.writeInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF},
         [](QNBuf& b) { int32_t v = 0; return b.readInt32(v) && v == -2; }},
        {"float 1.5", [](QNBuf& b) { return b.writeFloat(1.5f); }, {0x00, 0x00, 0xC0, 0x3F},
         [](QNBuf& b) { float v = 0; return b.readFloat(v) && v == 1.5f; }},
        {"double 1.0", [](QNBuf& b) { return b.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
         [](QNBuf& b) { double v = 0; return b.readDouble(v) && v == 1.0; }},
        {"double 10001", [](QNBuf& b) { return b.writeDouble(10001); }, {0, 0, 0, 0, 0x80, 0x88, 0xC3, 0x40},
         [](QNBuf& b) { double v = 0; return b.readDouble(v) && v == 10001; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QNBuf buf;
        ASSERT_TRUE(c.write(buf));
        EXPECT_EQ(bufBytes(buf), c.bytes);
        EXPECT_EQ(buf.getPos(), c.bytes.size());
        // The write left the position behind the value, so without this step the read would find
        // no bytes left.
        buf.setPos(0);
        EXPECT_TRUE(c.readsBack(buf));
        EXPECT_EQ(buf.getPos(), c.bytes.size());
    }
}

TEST(QNBuf, ValuesStraddleBlocks) {
    QNBuf buf;
    // On an empty buffer this creates bytes 0 to 510. The uint32 then takes 510 to 513, two bytes
    // in each block, and the double takes 514 to 521, which makes the size 522.
    buf.setPos(510);
    ASSERT_TRUE(buf.writeUint32(0xA1B2C3D4));
    ASSERT_TRUE(buf.writeDouble(-3.25));
    EXPECT_EQ(buf.size(), 522u);
    uint32_t length = 0;
    const uint8_t* first = buf.getBlockData(0, length);
    EXPECT_EQ(first[510], 0xD4);
    EXPECT_EQ(first[511], 0xC3);
    const uint8_t* second = buf.getBlockData(1, length);
    EXPECT_EQ(second[0], 0xB2);
    EXPECT_EQ(second[1], 0xA1);
    buf.setPos(510);
    uint32_t u = 0;
    double d = 0;
    EXPECT_TRUE(buf.readUint32(u));
    EXPECT_TRUE(buf.readDouble(d));
    EXPECT_EQ(u, 0xA1B2C3D4u);
    EXPECT_EQ(d, -3.25);
}

TEST(QNBuf, SetPosPastEndGrowsWithZeros) {
    QNBuf buf;
    // setPos makes the byte at the new position exist, so position 10 gives a size of 11, not 10.
    ASSERT_TRUE(buf.setPos(10));
    EXPECT_EQ(buf.size(), 11u);
    EXPECT_EQ(buf.getPos(), 10u);
    EXPECT_EQ(bufBytes(buf), Bytes(11, 0));

    buf.setEnd();
    EXPECT_EQ(buf.size(), 11u);
    EXPECT_EQ(buf.getPos(), 11u);
    // setEnd and setPos(size()) land on the same position but differ in effect: setEnd adds
    // nothing, while setPos adds one zero byte, taking the size from 11 to 12. Code that wants to
    // append has to use setEnd.
    ASSERT_TRUE(buf.setPos(buf.size()));
    EXPECT_EQ(buf.size(), 12u);
    EXPECT_EQ(buf.getPos(), 11u);

    // Inside the buffer only the position moves.
    ASSERT_TRUE(buf.setPos(3));
    EXPECT_EQ(buf.size(), 12u);
}

TEST(QNBuf, WriteOverwritesAtPosition) {
    QNBuf buf;
    fill(buf, sequence(10));
    // Two of the four bytes replace 8 and 9, the other two extend the buffer, so the size becomes
    // 12 and not 14.
    buf.setPos(8);
    const Bytes tail = {0xAA, 0xBB, 0xCC, 0xDD};
    ASSERT_TRUE(buf.write(tail.data(), 4));
    EXPECT_EQ(bufBytes(buf), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 0xAA, 0xBB, 0xCC, 0xDD}));
    // A zero-length write succeeds even with a null pointer and changes nothing.
    EXPECT_TRUE(buf.write(nullptr, 0));
    EXPECT_EQ(buf.size(), 12u);
}

TEST(QNBuf, BytesWrittenAtTheEndCountForEveryLaterStep) {
    // Each row starts from 10 bytes followed by a uint32 written at the end,
    // inside the first block, then takes one step.
    struct Case {
        const char* step;
        std::function<void(QNBuf&)> take;
        uint32_t size, pos;
    };
    // Some sizes worked out: position 20 needs 21 bytes; appending the buffer to itself from
    // offset 10 adds the 4 bytes 10 to 13, giving 18; position 509 grows the buffer to 510, and
    // the 8-byte double then covers 509 to 516, giving 517.
    const Case cases[] = {
        {"nothing", [](QNBuf&) {}, 14, 14},
        {"rewind", [](QNBuf& b) { b.setPos(3); }, 14, 3},
        {"to the end", [](QNBuf& b) { b.setPos(3); b.setEnd(); }, 14, 14},
        {"grow by position", [](QNBuf& b) { b.setPos(20); }, 21, 20},
        {"read past the end", [](QNBuf& b) { uint8_t v; EXPECT_FALSE(b.readUint8(v)); }, 14, 14},
        {"append to itself", [](QNBuf& b) { b.append(b, 10); }, 18, 18},
        {"fit", [](QNBuf& b) { b.fit(); }, 14, 14},
        {"write across the block", [](QNBuf& b) { b.setPos(509); b.writeDouble(0); }, 517, 517},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        QNBuf buf;
        fill(buf, sequence(10));
        ASSERT_TRUE(buf.writeUint32(0xDDCCBBAAu));
        c.take(buf);
        EXPECT_EQ(buf.size(), c.size);
        EXPECT_EQ(buf.getPos(), c.pos);
        Bytes bytes = bufBytes(buf);
        ASSERT_EQ(bytes.size(), c.size);
        // No step may disturb the first 14 bytes. The last four are the uint32, low byte first.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xAA, 0xBB, 0xCC, 0xDD}));
        // Appending to a second buffer checks that the source side of append also sees the late
        // bytes, wherever the step left the position.
        QNBuf copy;
        ASSERT_TRUE(copy.append(buf));
        EXPECT_EQ(bufBytes(copy), bytes);
    }
}

// Random steps against a byte vector and a position: the block walk, the
// inline paths and the size that trails the position must all agree with it.
// Pooled blocks come back as they were left, so the pool is first filled
// with blocks of nonzero bytes: a byte that should read as zero and was not
// zeroed shows.
TEST(QNBuf, RandomStepsMatchAFlatModel) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        {
            // The inner scope ends before buf is created, so these 64 blocks are back in the pool
            // when the steps begin to draw on it.
            QNBuf dirty;
            fill(dirty, Bytes(64 * QNBuf::kBlockSize, 0xEE));
        }
        std::mt19937 random(seed);
        // The argument must not be 0, as it is a divisor. Callers that pass a size derived from
        // the model add 1 or 600 for that reason.
        auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
        QNBuf buf;
        Bytes model;
        uint32_t pos = 0;
        // Model of a write: grow if the bytes reach past the end, overwrite in place, advance. It
        // relies on pos never exceeding the model's size.
        auto put = [&](const Bytes& bytes) {
            if (pos + bytes.size() > model.size()) model.resize(pos + bytes.size());
            std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
            pos += static_cast<uint32_t>(bytes.size());
        };
        // Model of a read. A request for more than is left must fail and keep the position; the
        // bytes in got are then ignored. With n of 0 the read must succeed, even at the very end.
        auto take = [&](uint32_t n, const Bytes& got, bool ok) {
            if (n > model.size() - pos) {
                EXPECT_FALSE(ok);
                return;
            }
            EXPECT_TRUE(ok);
            EXPECT_EQ(got, Bytes(model.begin() + pos, model.begin() + pos + n));
            pos += n;
        };
        for (int step = 0; step < 400; ++step) {
            // Small values mostly, so that many land on block edges.
            const uint32_t n = pick(4) == 0 ? pick(1100) : pick(9);
            Bytes bytes(n);
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
            // Values 10 and 11 reach the default branch, so fit runs about twice as often as any
            // other step. It must leave size, position and bytes as they are.
            switch (pick(12)) {
            case 0: ASSERT_TRUE(buf.write(bytes.data(), n)); put(bytes); break;
            case 1: {
                const uint32_t v = random();
                ASSERT_TRUE(buf.writeUint32(v));
                put({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
                break;
            }
            case 2: ASSERT_TRUE(buf.writeUint8(bytes.empty() ? 7 : bytes[0])); put({bytes.empty() ? uint8_t(7) : bytes[0]}); break;
            case 3: {
                Bytes got(n);
                const bool ok = buf.read(got.data(), n);
                take(n, got, ok);
                break;
            }
            case 4: {
                uint16_t v = 0;
                const bool ok = buf.readUint16(v);
                take(2, {uint8_t(v), uint8_t(v >> 8)}, ok);
                break;
            }
            case 5: {
                // Reaches up to 599 bytes past the end, which can add a whole block or more. The
                // model grows to p + 1 zeros, since the byte at the position has to exist.
                const uint32_t p = pick(static_cast<uint32_t>(model.size()) + 600);
                ASSERT_TRUE(buf.setPos(p));
                if (p >= model.size()) model.resize(p + 1, 0);
                pos = p;
                break;
            }
            case 6: buf.setEnd(); pos = static_cast<uint32_t>(model.size()); break;
            case 7:
                buf.popBlock();
                // With 512 bytes or fewer the first block is all there is, so everything goes.
                // Otherwise the position moves back with the bytes and stops at 0 if it lay in the
                // dropped block.
                if (model.size() <= QNBuf::kBlockSize) {
                    model.clear();
                    pos = 0;
                } else {
                    model.erase(model.begin(), model.begin() + QNBuf::kBlockSize);
                    pos = pos < QNBuf::kBlockSize ? 0 : pos - QNBuf::kBlockSize;
                }
                break;
            case 8: {
                // The start may equal the size; append then copies nothing and still returns true.
                const uint32_t start = pick(static_cast<uint32_t>(model.size()) + 1);
                ASSERT_TRUE(buf.append(buf, start, n));
                if (start < model.size()) {
                    // A length of 0 means everything from start to the end, and longer requests
                    // are cut at the end.
                    const std::size_t count = n == 0 ? model.size() - start : std::min<std::size_t>(n, model.size() - start);
                    // The range is copied into a temporary before put changes the model. This
                    // gives the required result for self-append: the source bytes as they were
                    // before the copy began.
                    put(Bytes(model.begin() + start, model.begin() + start + count));
                }
                break;
            }
            case 9:
                // Both ways of emptying must look the same from outside, so the model does not
                // tell them apart.
                if (pick(2) == 0)
                    buf.clear();
                else
                    buf.clearForRefill();
                model.clear();
                pos = 0;
                break;
            default: buf.fit(); break;
            }
            // Checked after each step with ASSERT, so a run stops at the first step that diverges
            // and does not report its consequences. Seed and step number are enough to replay it.
            ASSERT_EQ(buf.size(), model.size()) << "step " << step;
            ASSERT_EQ(buf.getPos(), pos) << "step " << step;
            ASSERT_EQ(bufBytes(buf), model) << "step " << step;
        }
        EXPECT_EQ(bufBytes(buf), model);
    }
}

TEST(QNBuf, ShortReadChangesNothing) {
    QNBuf buf;
    fill(buf, sequence(5));
    buf.setPos(2);
    uint8_t dest[4] = {9, 9, 9, 9};
    // Three bytes remain after position 2. A read of four fails as a whole: it neither delivers
    // those three nor moves the position, so a caller can retry with a smaller count.
    EXPECT_FALSE(buf.read(dest, 4));
    EXPECT_EQ(buf.getPos(), 2u);
    EXPECT_EQ(Bytes(dest, dest + 4), Bytes(4, 9));
    int32_t i = 77;
    float f = 1.0f;
    double d = 2.0;
    EXPECT_FALSE(buf.readInt32(i));
    EXPECT_FALSE(buf.readFloat(f));
    EXPECT_FALSE(buf.readDouble(d));
    EXPECT_EQ(i, 77);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(buf.getPos(), 2u);
    EXPECT_TRUE(buf.read(dest, 3));
    EXPECT_EQ(buf.getPos(), 5u);
    // The position is at the end here, yet asking for nothing still succeeds.
    EXPECT_TRUE(buf.read(dest, 0));
}

TEST(QNBuf, PopBlockDropsTheFirstBlock) {
    struct Case { uint32_t size, pos, sizeAfter, posAfter; };
    // From 1000 bytes, 488 stay. Position 700 becomes 188, while 300 lay in the dropped block and
    // becomes 0. A buffer of exactly 512 bytes has only one block and ends up empty.
    const Case cases[] = {
        {1000, 700, 488, 188}, {1000, 300, 488, 0}, {1024, 512, 512, 0},
        {300, 100, 0, 0}, {512, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "@" << c.pos);
        QNBuf buf;
        const Bytes data = sequence(c.size);
        fill(buf, data);
        buf.setPos(c.pos);
        buf.popBlock();
        EXPECT_EQ(buf.size(), c.sizeAfter);
        EXPECT_EQ(buf.getPos(), c.posAfter);
        EXPECT_EQ(buf.getBlockCount(), (c.sizeAfter + 511) / 512);
        if (c.sizeAfter) {
            EXPECT_EQ(bufBytes(buf), Bytes(data.begin() + 512, data.end()));
        }
    }
    QNBuf empty;
    // Popping an empty buffer is allowed and does nothing.
    empty.popBlock();
    EXPECT_EQ(empty.size(), 0u);
}

TEST(QNBuf, QueueUseKeepsPositionsConsistent) {
    // A writer appends at the end, a reader consumes at pos and drops whole
    // consumed blocks: every value comes out in order.
    QNBuf queue;
    uint32_t expected = 0;
    for (uint32_t next = 0; next < 5000;) {
        // Reader and writer share the one position, so the reader's place is saved before the
        // writer moves to the end and restored before reading.
        const uint32_t readPos = queue.getPos();
        queue.setEnd();
        for (int k = 0; k < 300; ++k) ASSERT_TRUE(queue.writeUint32(next++));
        // Restoring cannot grow the queue: the writer has just added 1200 bytes, so readPos lies
        // inside it.
        queue.setPos(readPos);
        uint32_t v = 0;
        for (int k = 0; k < 290 && queue.readUint32(v); ++k) ASSERT_EQ(v, expected++);
        // The count is fixed before the loop because each pop lowers the position by 512. After
        // the first round the position is 1160, so two blocks go and the reader continues at 136.
        // Only blocks that were read completely are dropped.
        for (uint32_t n = queue.getPos() / 512; n > 0; --n) queue.popBlock();
        // The backlog grows by 40 bytes a round; memory follows the backlog.
        EXPECT_LE(queue.getBlockCount(), (queue.size() - queue.getPos()) / 512 + 2);
    }
    uint32_t v = 0;
    while (queue.readUint32(v)) ASSERT_EQ(v, expected++);
    // The writer stops only between rounds: 16 rounds give 4800 values, still below 5000, so a
    // 17th brings the total to 5100. The rounds read 290 each, 4930 in all, and the loop above
    // drains the last 170.
    EXPECT_EQ(expected, 5100u);
}

TEST(QNBuf, AppendCopiesARangeOfTheSource) {
    struct Case { uint32_t sourceSize, start, length, from, to; };
    // from and to mark the source bytes expected in the copy. Length 0 runs to the end of the
    // source, a length past the end is cut (5 + 100 stops at 20), and a start at or beyond the end
    // copies nothing without being an error.
    const Case cases[] = {
        {20, 5, 0, 5, 20}, {20, 20, 0, 0, 0}, {20, 25, 3, 0, 0}, {20, 5, 100, 5, 20},
        {20, 2, 3, 2, 5}, {2000, 100, 1500, 100, 1600}, {2000, 0, 0, 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        QNBuf source;
        const Bytes data = sequence(c.sourceSize, 1);
        fill(source, data);
        // The range counts from the start of the source, not from its position, and the source's
        // position must survive the call.
        source.setPos(7);
        QNBuf dest;
        ASSERT_TRUE(dest.writeUint16(0xFFFF));
        ASSERT_TRUE(dest.append(source, c.start, c.length));
        Bytes want = {0xFF, 0xFF};
        want.insert(want.end(), data.begin() + c.from, data.begin() + c.to);
        EXPECT_EQ(bufBytes(dest), want);
        EXPECT_EQ(dest.getPos(), want.size());
        EXPECT_EQ(source.getPos(), 7u);
        EXPECT_EQ(bufBytes(source), data);
    }
}

TEST(QNBuf, AppendWritesAtTheDestinationPosition) {
    QNBuf source;
    fill(source, {0xA, 0xB});
    QNBuf dest;
    fill(dest, sequence(6));
    // Despite its name, append writes at the destination's position: here it replaces bytes 1 and
    // 2 and keeps the size at 6.
    dest.setPos(1);
    ASSERT_TRUE(dest.append(source));
    EXPECT_EQ(bufBytes(dest), (Bytes{0, 0xA, 0xB, 3, 4, 5}));
    EXPECT_EQ(dest.getPos(), 3u);
}

TEST(QNBuf, AppendOverAndPastTheEndAcrossBlocks) {
    // Source and destination cross their block boundaries at different
    // places: the copy goes piece by piece over both.
    const Bytes data = sequence(2000, 3);
    QNBuf source;
    fill(source, data);
    QNBuf dest;
    const Bytes old = sequence(1500, 200);
    fill(dest, old);
    // The source reaches its block edge after 212 bytes (300 to 512), the destination after 324
    // (700 to 1024). The first 800 bytes copied replace old ones and the remaining 700 extend the
    // buffer to 2200.
    dest.setPos(700);
    ASSERT_TRUE(dest.append(source, 300, 1500));
    Bytes want(old.begin(), old.begin() + 700);
    want.insert(want.end(), data.begin() + 300, data.begin() + 1800);
    EXPECT_EQ(bufBytes(dest), want);
    EXPECT_EQ(dest.getPos(), 2200u);
    EXPECT_EQ(dest.getBlockCount(), 5u);
    uint8_t next = 0;
    // Once the copy has extended the buffer, the position must be the true end: nothing can be
    // read there, and the next write adds exactly one byte.
    EXPECT_FALSE(dest.readUint8(next));
    ASSERT_TRUE(dest.writeUint8(0x5A));
    EXPECT_EQ(dest.size(), 2201u);
}

TEST(QNBuf, AppendToItselfCopiesTheBytesAsTheyWere) {
    // Overlapping ranges of one buffer must not feed copied bytes back in.
    QNBuf buf;
    const Bytes data = sequence(1000);
    fill(buf, data);
    buf.setPos(10);
    // Copies bytes 0 to 899 onto 10 to 909. A plain front-to-back copy would overwrite byte 10
    // before reading it and repeat the first ten bytes over and over. The 90 bytes from 910 on
    // stay, and the size remains 1000.
    ASSERT_TRUE(buf.append(buf, 0, 900));
    Bytes want(data.begin(), data.begin() + 10);
    want.insert(want.end(), data.begin(), data.begin() + 900);
    want.insert(want.end(), data.begin() + 910, data.end());
    EXPECT_EQ(bufBytes(buf), want);
    EXPECT_EQ(buf.getPos(), 910u);
}

TEST(QNBuf, AssignCopiesTheSourceAndLeavesNoOldBytesBehind) {
    // dest holds `before` bytes of 0xEE; after assign it holds exactly the
    // source, positioned at its end, and growing it shows zeros past that,
    // whatever the two sizes (one block or more, smaller or larger).
    struct Case {
        uint32_t before;
        uint32_t source;
    };
    // The sizes around 16 straddle the small copy's bound on either side.
    const Case cases[] = {{0, 8}, {8, 8}, {300, 8}, {8, 300}, {512, 512}, {100, 0},
                          {1500, 8}, {8, 1500}, {1500, 1500}, {16, 16}, {15, 1}, {1, 16},
                          {16, 17}, {17, 16}, {17, 3}, {3, 17}, {0, 16}};
    // A dest emptied for refill first keeps its block aside, as a callee's
    // buffers do between calls; copyReturn is assign positioned at the start.
    for (const bool refilled : {false, true}) {
        for (const bool rewind : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::to_string(c.before) + " <- " + std::to_string(c.source) +
                             (refilled ? " refilled" : "") + (rewind ? " copyReturn" : ""));
                QNBuf dest;
                if (refilled) {
                    // A different value from the 0xEE below, so a stray byte tells which of the
                    // two fills it came from.
                    fill(dest, Bytes(40, 0xDD));
                    dest.clearForRefill();
                }
                fill(dest, Bytes(c.before, 0xEE));
                QNBuf source;
                fill(source, sequence(c.source, 1));
                if (rewind)
                    dest.copyReturn(source);
                else
                    dest.assign(source);
                // copyReturn ends at position 0, and on an empty buffer that position brings one
                // zero byte into being. assign leaves an empty buffer empty.
                const Bytes want = rewind && c.source == 0 ? Bytes{0} : sequence(c.source, 1);
                EXPECT_EQ(bufBytes(dest), want);
                EXPECT_EQ(dest.getPos(), rewind ? 0u : c.source);
                EXPECT_EQ(source.getPos(), c.source);
                // Growing to 2000 bytes exposes what lies behind the copied bytes in the reused
                // block: old content that was not zeroed would show up there.
                dest.setPos(1999);
                Bytes grown = want;
                grown.resize(2000, 0);
                EXPECT_EQ(bufBytes(dest), grown);
            }
        }
    }
}

TEST(QNBuf, ClearedBlocksComeBackZeroFilled) {
    QNBufBlockFactory& pool = QNBufBlockFactory::getSingleton();
    {
        QNBuf dirty;
        fill(dirty, Bytes(1500, 0xAB));
        // Read after the fill, because filling may itself take blocks out of the pool. The 1500
        // bytes occupy three blocks, which clear must hand back at once and not only at
        // destruction.
        const std::size_t before = pool.freeCount();
        dirty.clear();
        EXPECT_EQ(dirty.getBlockCount(), 0u);
        EXPECT_EQ(dirty.size(), 0u);
        EXPECT_EQ(pool.freeCount(), before + 3);
    }
    const std::size_t pooled = pool.freeCount();
    ASSERT_GE(pooled, 3u);
    QNBuf next;
    // Sized to take exactly as many blocks as the pool holds. A free count of 0 then proves that
    // the blocks filled with 0xAB are among those in use, which gives the check for zeros its
    // meaning.
    next.setPos(static_cast<uint32_t>(pooled * 512 - 1));
    EXPECT_EQ(pool.freeCount(), 0u);
    EXPECT_EQ(bufBytes(next), Bytes(pooled * 512, 0));
}

TEST(QNBuf, DestroyingReturnsBlocksToThePool) {
    QNBufBlockFactory& pool = QNBufBlockFactory::getSingleton();
    const std::size_t before = pool.freeCount();
    {
        QNBuf buf;
        // 2001 bytes past what the pool holds: 4 new blocks.
        buf.setPos(static_cast<uint32_t>(before * 512 + 2000));
        EXPECT_EQ(buf.getBlockCount(), before + 4);
        EXPECT_EQ(pool.freeCount(), 0u);
    }
    EXPECT_EQ(pool.freeCount(), before + 4);
}

#if defined(__SANITIZE_ADDRESS__)
// A block waiting in the pool is poisoned: a pointer kept into a buffer
// that is gone is reported when used, though the block is not freed.
TEST(QNBuf, APooledBlockCannotBeReadThroughAStalePointer) {
    const uint8_t* stale = nullptr;
    {
        QNBuf buf;
        fill(buf, sequence(10));
        uint32_t length = 0;
        stale = buf.getBlockData(0, length);
    }
    // The read happens in a child process, so the abort does not end the test run. The volatile
    // variable keeps the compiler from dropping a read whose result is unused.
    EXPECT_DEATH(
        {
            volatile uint8_t byte = stale[3];
            (void)byte;
        },
        "use-after-poison");
}
#endif

TEST(QNBuf, SizeIsCappedAtThirtyTwoBits) {
    QNBuf buf;
    fill(buf, sequence(4));
    buf.setPos(1);
    // This position would need a size of 2^32, one more than a uint32_t can hold. The call has to
    // fail before it changes size, position or bytes.
    EXPECT_FALSE(buf.setPos(0xFFFFFFFFu));
    EXPECT_EQ(buf.size(), 4u);
    EXPECT_EQ(buf.getPos(), 1u);
    EXPECT_EQ(bufBytes(buf), sequence(4));
}

TEST(QNBuf, HasAnIdentity) {
    auto buf = std::make_unique<QNBuf>();
    // The id is kept in a local because the object is gone when the second lookup is made.
    // Destruction must remove the entry, or find would return a dangling pointer.
    const uint32_t id = buf->getId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(qn::QNObjectRegistry::find(id), buf.get());
    buf.reset();
    EXPECT_EQ(qn::QNObjectRegistry::find(id), nullptr);
}

TEST(QNBuf, PoolIsSharedAcrossThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread works on its own buffers, so only the pool is shared. The value i * 4 + t
        // leaves remainder t when divided by 4, so a block handed to two threads at once shows up
        // as foreign values. t is captured by value because the loop goes on changing it.
        threads.emplace_back([t] {
            for (int round = 0; round < 200; ++round) {
                QNBuf buf;
                for (uint32_t i = 0; i < 400; ++i) buf.writeUint32(i * 4 + t);
                buf.setPos(0);
                uint32_t v = 0;
                for (uint32_t i = 0; i < 400; ++i)
                    if (!buf.readUint32(v) || v != i * 4 + t) ADD_FAILURE() << "thread " << t;
            }
        });
    }
    // Joining is required before the vector goes away: destroying a joinable std::thread
    // terminates the program.
    for (std::thread& th : threads) th.join();
}

// Count n + 1, the bytes as stored (a zero byte inside included), then 0.
TEST(QNBufPackTest, PackStringsAreCountedAndEndInZero) {
    QNBuf buf;
    ASSERT_TRUE(buf.writePackString("ab"));
    ASSERT_TRUE(buf.writePackString(""));
    // The explicit length 3 keeps the inner zero; built from the literal alone, the string would
    // end after x.
    ASSERT_TRUE(buf.writePackString(std::string("x\0y", 3)));
    const Bytes expected = {3, 0, 0, 0, 'a', 'b', 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 'x', 0, 'y', 0};
    EXPECT_EQ(bufBytes(buf), expected);
    EXPECT_EQ(buf.getPos(), expected.size());
}

TEST(QNBufPackTest, CopyReturnReplacesTheBytesAndRewinds) {
    QNBuf returned, target;
    // 600 bytes span two blocks while the target held ten bytes, so the copy has to add a block as
    // well as replace content.
    fill(returned, sequence(600, 1));
    fill(target, sequence(10, 200));
    target.copyReturn(returned);
    EXPECT_EQ(bufBytes(target), sequence(600, 1));
    EXPECT_EQ(target.getPos(), 0u);
    EXPECT_EQ(returned.getPos(), 600u);

    // Nothing returned: the target is emptied, then holds the one byte a
    // position of 0 makes exist.
    QNBuf empty;
    target.copyReturn(empty);
    EXPECT_EQ(bufBytes(target), Bytes{0});
    EXPECT_EQ(target.getPos(), 0u);
}

TEST(QNBuf, ThePoolKeepsAtMostItsBoundOfFreeBlocks) {
    QNBufBlockFactory& pool = QNBufBlockFactory::getSingleton();
    const std::size_t bound = QNBufBlockFactory::kMaxFreeBytes / 512;
    {
        // A buffer larger than the bound comes and goes.
        QNBuf huge;
        // The position of the last byte in the last block, so the size is a whole number of
        // blocks. On destruction the pool keeps blocks up to its bound and does not retain the
        // other 1000 or more.
        huge.setPos(static_cast<uint32_t>((bound + 1000) * 512 - 1));
        EXPECT_EQ(huge.getBlockCount(), bound + 1000);
    }
    EXPECT_EQ(pool.freeCount(), bound);
    QNBuf next;
    // Needs 512 bytes, one block, which must come from the pool and lower its count by one.
    next.setPos(511);
    EXPECT_EQ(pool.freeCount(), bound - 1);
}
