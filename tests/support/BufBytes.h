#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qn::container {
class QNBuf;
}

namespace qntest {

// Every byte a buffer holds, block after block, read from the blocks
// directly as a test oracle: the buffer's position is not disturbed.
std::vector<uint8_t> bufBytes(const qn::container::QNBuf& buf);
// The same bytes as a string.
std::string bufText(const qn::container::QNBuf& buf);

}  // namespace qntest
