#pragma once

#include <cstdint>
#include <string>

// What one form request came to, held by the order that waits for it (and
// by the game layer while it is the last request sent): its state, in the
// game layer's kHttp values, and the body of a successful answer.
struct HttpFormOutcome {
    uint32_t state = 0;
    std::string body;
};
