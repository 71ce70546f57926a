// Feeds an answer's header lines and body pieces, as a peer would send them,
// to the receiver that keeps them for the HTTP client, under small limits
// the first bytes choose, and takes the Cookie line from the header text as
// the game layer does. The receiver must never keep more than its limits,
// must keep exactly what it was given while it accepts, and must refuse
// everything after its first refusal; the Cookie line must be a piece of
// the header text, one line, and no longer than its limit.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzBytes.h"
#include "engine/network/HttpReceiver.h"
#include "engine/network/HttpResponse.h"
#include "stage/GameLayer.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    const std::size_t bodyLimit = static_cast<std::size_t>(in.next()) * 64;
    const std::size_t headerLimit = static_cast<std::size_t>(in.next()) * 64;
    // The announced length: none, a small one, or far past any limit.
    const uint8_t pick = in.next();
    const int64_t declared = pick < 64 ? -1 : pick < 192 ? static_cast<int64_t>(pick) * 32 : (int64_t{1} << 40) + pick;

    engine::HttpResponse response;
    engine::HttpReceiver receiver(response, bodyLimit, headerLimit);
    std::string headersGiven, bodyGiven;
    bool refused = false;
    while (!in.empty()) {
        const uint8_t kind = in.next();
        const std::string piece = in.take(kind & 0x3f);
        const bool header = (kind & 0x80) != 0;
        const bool taken = header ? receiver.addHeader(piece.data(), piece.size())
                                  : receiver.addBody(piece.data(), piece.size(), declared);
        if (refused && taken) std::abort();
        if (taken) (header ? headersGiven : bodyGiven) += piece;
        if (!taken) refused = true;
        if (refused != receiver.failed()) std::abort();
        if (response.body.size() > bodyLimit || response.headers.size() > headerLimit) std::abort();
        if (response.body != bodyGiven || response.headers != headersGiven) std::abort();
        // A string's memory comes in rounded pieces; never a doubling past the limit.
        if (response.body.capacity() > bodyLimit + 64) std::abort();
    }

    const std::string line = GameLayer::cookieLineOf(response.headers);
    if (!line.empty()) {
        if (line.compare(0, 6, "Cookie") != 0 || line.size() > GameLayer::kMaxCookieLine) std::abort();
        if (line.find("\r\n") != std::string::npos) std::abort();
        if (response.headers.find(line + "\r\n") == std::string::npos) std::abort();
    }
    return 0;
}
