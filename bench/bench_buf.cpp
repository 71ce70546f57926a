// Block buffer throughput against plain memcpy of the same bytes:
//  1. pack and read back 1,000,000 mixed values (numbers, counted strings,
//     handles, 16- and 8-bit values) in the pack format's layout;
//  2. append 256 MiB in 4 KiB pieces, into a new buffer each time (its blocks
//     past the pool's 64 MiB come from the system, as the pages the system
//     has to fault in: the flat copy's are faulted in once, before);
//  3. the same for 32 MiB, whose blocks the pool holds after the first run.
// The two sides of a workload run in turn over several rounds, and the
// figures are the medians of each side's times and of the rounds' ratios;
// the pack sides run once more before, so the pool and the array are warm.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/OneProcessor.h"
#include "runtime/QNBuf.h"

using qn::container::QNBuf;

namespace {

constexpr int kValues = 1000000;
constexpr int kRounds = 7;
constexpr uint32_t kPiece = 4096;
constexpr uint64_t kAppendTotal = 256ull << 20;
constexpr uint64_t kAppendInPool = 32ull << 20;

const char* const kWords[] = {"abc", "player", "guild_invitation", "x", "item:1042:3", "hello world, again"};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

volatile uint64_t sink;

double seconds(const std::function<uint64_t()>& work) {
    const auto start = std::chrono::steady_clock::now();
    sink = sink + work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct InTurn {
    double first, second;  // median seconds of each side
    double ratio;          // median of first / second over the rounds
};

// The two sides run in turn, kRounds times, and each round's ratio pairs
// runs made moments apart: the machine's state (clock, caches, other
// processes) drifts and flips between runs, and with one side measured
// after the other, or each side's best taken alone, the ratio moved with it.
InTurn medianInTurn(const std::function<uint64_t()>& first, const std::function<uint64_t()>& second) {
    std::vector<double> firstTimes, secondTimes, ratios;
    for (int i = 0; i < kRounds; ++i) {
        firstTimes.push_back(seconds(first));
        secondTimes.push_back(seconds(second));
        ratios.push_back(firstTimes.back() / secondTimes.back());
    }
    return {median(firstTimes), median(secondTimes), median(ratios)};
}

// The mixed value sequence: value i has kind i % 5.
uint64_t packBuffer(QNBuf& buf) {
    buf.clear();
    for (int i = 0; i < kValues; ++i) {
        switch (i % 5) {
        case 0: buf.writeDouble(i * 0.5); break;
        case 1: {
            const char* w = kWords[i % kWordCount];
            const uint32_t n = static_cast<uint32_t>(std::strlen(w));
            buf.writeUint32(n + 1);
            buf.write(w, n);
            buf.writeUint8(0);
            break;
        }
        case 2: buf.writeUint32(static_cast<uint32_t>(i)); break;
        case 3: buf.writeInt16(static_cast<int16_t>(i)); break;
        default: buf.writeUint8(static_cast<uint8_t>(i)); break;
        }
    }
    buf.setPos(0);
    uint64_t sum = 0;
    char text[64];
    for (int i = 0; i < kValues; ++i) {
        switch (i % 5) {
        case 0: { double d = 0; buf.readDouble(d); sum += static_cast<uint64_t>(d); break; }
        case 1: { uint32_t n = 0; buf.readUint32(n); buf.read(text, n); sum += n + static_cast<uint8_t>(text[0]); break; }
        case 2: { uint32_t u = 0; buf.readUint32(u); sum += u; break; }
        case 3: { int16_t s = 0; buf.readInt16(s); sum += static_cast<uint16_t>(s); break; }
        default: { uint8_t b = 0; buf.readUint8(b); sum += b; break; }
        }
    }
    return sum + buf.size();
}

// The same pieces with memcpy into and out of a flat array sized in advance.
uint64_t packFlat(std::vector<uint8_t>& flat) {
    uint8_t* p = flat.data();
    for (int i = 0; i < kValues; ++i) {
        switch (i % 5) {
        case 0: { const double d = i * 0.5; std::memcpy(p, &d, 8); p += 8; break; }
        case 1: {
            const char* w = kWords[i % kWordCount];
            const uint32_t n = static_cast<uint32_t>(std::strlen(w));
            const uint32_t count = n + 1;
            std::memcpy(p, &count, 4);
            std::memcpy(p + 4, w, n);
            p[4 + n] = 0;
            p += 4 + count;
            break;
        }
        case 2: { const uint32_t u = static_cast<uint32_t>(i); std::memcpy(p, &u, 4); p += 4; break; }
        case 3: { const int16_t s = static_cast<int16_t>(i); std::memcpy(p, &s, 2); p += 2; break; }
        default: *p++ = static_cast<uint8_t>(i); break;
        }
    }
    const uint64_t size = static_cast<uint64_t>(p - flat.data());
    const uint8_t* q = flat.data();
    uint64_t sum = 0;
    char text[64];
    for (int i = 0; i < kValues; ++i) {
        switch (i % 5) {
        case 0: { double d; std::memcpy(&d, q, 8); q += 8; sum += static_cast<uint64_t>(d); break; }
        case 1: {
            uint32_t n;
            std::memcpy(&n, q, 4);
            std::memcpy(text, q + 4, n);
            q += 4 + n;
            sum += n + static_cast<uint8_t>(text[0]);
            break;
        }
        case 2: { uint32_t u; std::memcpy(&u, q, 4); q += 4; sum += u; break; }
        case 3: { int16_t s; std::memcpy(&s, q, 2); q += 2; sum += static_cast<uint16_t>(s); break; }
        default: sum += *q++; break;
        }
    }
    return sum + size;
}

uint64_t appendBuffer(const QNBuf& piece, uint64_t total) {
    QNBuf dest;
    for (uint64_t done = 0; done < total; done += kPiece) dest.append(piece);
    uint32_t length = 0;
    return dest.size() + dest.getBlockData(dest.getBlockCount() - 1, length)[0];
}

uint64_t appendFlat(const std::vector<uint8_t>& piece, std::vector<uint8_t>& flat, uint64_t total) {
    for (uint64_t done = 0; done < total; done += kPiece) std::memcpy(flat.data() + done, piece.data(), kPiece);
    return flat.size() + flat.back();
}

}  // namespace

int main() {
    // Both sides on one processor: they are compared round by round.
    stayOnThisProcessor();
    QNBuf packed;
    const uint64_t check = packBuffer(packed);
    const uint32_t packedBytes = packed.size();
    std::vector<uint8_t> flat(packedBytes);
    if (packFlat(flat) != check) {
        std::fprintf(stderr, "pack: buffer and flat copy disagree\n");
        return 1;
    }
    const InTurn pack = medianInTurn([&] { return packBuffer(packed); }, [&] { return packFlat(flat); });

    std::vector<uint8_t> pieceBytes(kPiece);
    for (uint32_t i = 0; i < kPiece; ++i) pieceBytes[i] = static_cast<uint8_t>(i * 7);
    QNBuf piece;
    piece.write(pieceBytes.data(), kPiece);
    std::vector<uint8_t> big(kAppendTotal);
    const InTurn append = medianInTurn([&] { return appendBuffer(piece, kAppendTotal); },
                                       [&] { return appendFlat(pieceBytes, big, kAppendTotal); });
    const InTurn inPool = medianInTurn([&] { return appendBuffer(piece, kAppendInPool); },
                                       [&] { return appendFlat(pieceBytes, big, kAppendInPool); });

    std::printf("pack + read back %d mixed values (%u bytes): QNBuf %.2f ms, memcpy %.2f ms\n", kValues, packedBytes,
                pack.first * 1e3, pack.second * 1e3);
    std::printf("append 256 MiB in 4 KiB pieces: QNBuf %.2f ms, memcpy %.2f ms\n", append.first * 1e3,
                append.second * 1e3);
    std::printf("append 32 MiB in 4 KiB pieces (blocks from the pool): QNBuf %.2f ms, memcpy %.2f ms\n",
                inPool.first * 1e3, inPool.second * 1e3);
    std::printf("ratio pack+read (QNBuf / memcpy): %.2f (target <= 2.0: %s)\n", pack.ratio,
                pack.ratio <= 2.0 ? "holds" : "MISSED");
    std::printf("ratio append    (QNBuf / memcpy): %.2f (target <= 2.0: %s)\n", append.ratio,
                append.ratio <= 2.0 ? "holds" : "MISSED");
    std::printf("ratio append from the pool (QNBuf / memcpy): %.2f\n", inPool.ratio);
    return 0;
}
