#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/network/HttpResponse.h"

namespace engine {

// Gathers one transfer's header and body bytes into its response within
// limits the peer cannot move. A body or header text that would pass its
// limit, or whose memory cannot be had, ends the transfer: the add returns
// false and the reason stays in getFailure(). The body's memory never grows
// past the limit (but for the allocator's rounding), whatever the peer
// announces or sends.
class HttpReceiver {
public:
    HttpReceiver(HttpResponse& into, std::size_t bodyLimit, std::size_t headerLimit);

    bool addHeader(const char* data, std::size_t size);
    // declared: the length the answer announced, -1 when it announced none;
    // read on the first piece only.
    bool addBody(const char* data, std::size_t size, int64_t declared);

    bool failed() const { return !failure.empty(); }
    const std::string& getFailure() const { return failure; }

private:
    bool fail(const char* what, std::size_t limit);

    HttpResponse& response;
    std::size_t bodyLimit;
    std::size_t headerLimit;
    bool bodyStarted = false;
    std::string failure;
};

}  // namespace engine
