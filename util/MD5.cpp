/*
 * Turns bytes into an MD5 digest without needing the whole message in memory. Input collects in a
 * 64-byte buffer, and each full block is folded into the four state words by transform. Finishing
 * sends the padding and the length through the same addData path, so the last block needs no
 * separate code. After endCal the state holds the result, so a second message on the same object
 * must start with beginCal. GenerateFileMD5 drives that sequence over a file read in chunks.
 */
#include "util/MD5.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace qn {

// One constant for each of the 64 steps, in step order: transform reads 16 per round, so moving an
// entry changes every digest.
const uint32_t MD5::m_T[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

namespace {

// The shift s must lie between 1 and 31, since shifting a 32-bit value by 32 is undefined;
// transform passes 4 to 23.
inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Bitwise choice: where x has a 1 the result takes the bit of y, elsewhere that of z.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Updates only a, in place. The sums are meant to wrap modulo 2^32, which unsigned arithmetic
// guarantees.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + rotl(a + F(b, c, d) + x + t, s);
}
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + rotl(a + G(b, c, d) + x + t, s);
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + rotl(a + H(b, c, d) + x + t, s);
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + rotl(a + I(b, c, d) + x + t, s);
}

}  // namespace

void MD5::beginCal() {
    std::memset(m_buf, 0, sizeof m_buf);
    m_bufLen = 0;
    m_total = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

void MD5::addData(const char* data, unsigned len) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    m_total += len;
    if (m_bufLen > 0) {
        // With 60 bytes waiting and 10 new ones, take is 4: that completes the block, and the
        // other 6 end up in m_buf below.
        unsigned take = 64 - m_bufLen < len ? 64 - m_bufLen : len;
        std::memcpy(m_buf + m_bufLen, p, take);
        m_bufLen += take;
        p += take;
        len -= take;
        if (m_bufLen < 64) return;
        transform(m_buf);
        m_bufLen = 0;
    }
    // Whole blocks are hashed straight from the caller's memory, without a copy.
    for (; len >= 64; p += 64, len -= 64) transform(p);
    // At most 63 bytes remain, so m_bufLen is below 64 between calls; the padding arithmetic in
    // endCal relies on that.
    if (len > 0) {
        std::memcpy(m_buf, p, len);
        m_bufLen = len;
    }
}

void MD5::endCal() {
    // Taken before padding, because addData also counts the padding bytes in m_total.
    const uint64_t bits = m_total * 8;
    static const unsigned char pad[64] = {0x80};
    // Pad to 56 bytes mod 64, leaving room for the length.
    unsigned padLen = m_bufLen < 56 ? 56 - m_bufLen : 120 - m_bufLen;
    const uint64_t total = m_total;
    // padLen runs from 1 to 64: 55 buffered bytes need 1, 56 need 64. The buffer then holds 56,
    // and the eight length bytes complete the final block.
    addData(reinterpret_cast<const char*>(pad), padLen);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
    addData(reinterpret_cast<const char*>(length), 8);
    m_total = total;
}

void MD5::getCode(char* out) const {
    // Low byte first: a word 0x67452301 is written as 01 23 45 67.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<char>(m_state[i] >> (8 * j));
}

void MD5::transform(const unsigned char* block) {
    // Assembling words byte by byte gives the same values on any host byte order and needs no
    // alignment of block.
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
               uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    const uint32_t* t = m_T;

    // The variables trade roles instead of being moved, so four calls update each of them once.
    for (int i = 0; i < 16; i += 4) {
        FF(a, b, c, d, x[i], 7, t[i]);
        FF(d, a, b, c, x[i + 1], 12, t[i + 1]);
        FF(c, d, a, b, x[i + 2], 17, t[i + 2]);
        FF(b, c, d, a, x[i + 3], 22, t[i + 3]);
    }
    for (int i = 0; i < 16; i += 4) {
        // Each round visits all 16 words in a different order; here i = 4 reads word 21 % 16 = 5.
        GG(a, b, c, d, x[(5 * i + 1) % 16], 5, t[16 + i]);
        GG(d, a, b, c, x[(5 * i + 6) % 16], 9, t[17 + i]);
        GG(c, d, a, b, x[(5 * i + 11) % 16], 14, t[18 + i]);
        GG(b, c, d, a, x[(5 * i) % 16], 20, t[19 + i]);
    }
    for (int i = 0; i < 16; i += 4) {
        HH(a, b, c, d, x[(3 * i + 5) % 16], 4, t[32 + i]);
        HH(d, a, b, c, x[(3 * i + 8) % 16], 11, t[33 + i]);
        HH(c, d, a, b, x[(3 * i + 11) % 16], 16, t[34 + i]);
        HH(b, c, d, a, x[(3 * i + 14) % 16], 23, t[35 + i]);
    }
    for (int i = 0; i < 16; i += 4) {
        II(a, b, c, d, x[(7 * i) % 16], 6, t[48 + i]);
        II(d, a, b, c, x[(7 * i + 7) % 16], 10, t[49 + i]);
        II(c, d, a, b, x[(7 * i + 14) % 16], 15, t[50 + i]);
        II(b, c, d, a, x[(7 * i + 21) % 16], 21, t[51 + i]);
    }

    // Adding to the old state, not replacing it, chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

char* GenerateFileMD5(const char* path, char* out) {
    std::memset(out, 0, 16);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return nullptr;

    // One 1 MiB buffer, whatever the file's size.
    constexpr unsigned kChunk = 1048576;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    MD5 md5;
    size_t got;
    // Short reads are harmless, as addData accepts any length. Zero means end of file or an error,
    // told apart after the loop.
    while ((got = std::fread(buffer.get(), 1, kChunk, file.get())) > 0)
        md5.addData(buffer.get(), static_cast<unsigned>(got));
    // A read error would otherwise pass off a partial digest as the file's.
    if (std::ferror(file.get())) return nullptr;
    md5.endCal();
    md5.getCode(out);
    return out;
}

}  // namespace qn
