/*
 * Copies a buffer's contents out by asking for its blocks by index until getBlockData returns
 * null, taking each block's length from the out parameter.
 */
#include "support/BufBytes.h"

#include "runtime/QNBuf.h"

namespace qntest {

std::vector<uint8_t> bufBytes(const qn::container::QNBuf& buf) {
    std::vector<uint8_t> out;
    uint32_t length = 0;
    for (uint32_t i = 0; const uint8_t* block = buf.getBlockData(i, length); ++i)
        out.insert(out.end(), block, block + length);
    return out;
}

std::string bufText(const qn::container::QNBuf& buf) {
    const std::vector<uint8_t> bytes = bufBytes(buf);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace qntest
