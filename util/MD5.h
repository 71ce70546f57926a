#pragma once

#include <cstdint>

namespace qn {

// Incremental MD5 digest (RFC 1321): beginCal, any number of addData, endCal,
// then getCode.
class MD5 {
public:
    MD5() { beginCal(); }

    void beginCal();
    void addData(const char* data, unsigned len);
    void endCal();
    // Writes the 16 digest bytes; valid after endCal.
    void getCode(char* out) const;

private:
    void transform(const unsigned char* block);

    unsigned char m_buf[64];
    uint32_t m_bufLen;
    // 64 bits, so that streaming a file past 4 GiB still pads with its true
    // bit length instead of a wrapped one.
    uint64_t m_total;
    uint32_t m_state[4];

    static const uint32_t m_T[64];
};

// Digest of the file at `path` into the 16 bytes at `out`, which it returns;
// null (with `out` zeroed) when the file cannot be opened or read.
char* GenerateFileMD5(const char* path, char* out);

}  // namespace qn
