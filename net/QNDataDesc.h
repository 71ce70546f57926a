#pragma once

#include <cstdint>

namespace qn::net {

// One piece of data to send; the bytes are not owned.
struct QNDataDesc {
    const char* data;
    uint32_t size;
};

}  // namespace qn::net
