#include "engine/network/HttpReceiver.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace engine {

HttpReceiver::HttpReceiver(HttpResponse& into, std::size_t bodyLimit, std::size_t headerLimit)
    : response(into), bodyLimit(bodyLimit), headerLimit(headerLimit) {}

bool HttpReceiver::fail(const char* what, std::size_t limit) {
    if (failure.empty()) failure = std::string(what) + " is larger than " + std::to_string(limit) + " bytes";
    return false;
}

bool HttpReceiver::addHeader(const char* data, std::size_t size) {
    if (failed()) return false;
    std::string& headers = response.headers;
    if (size > headerLimit - headers.size()) return fail("the response header", headerLimit);
    try {
        headers.append(data, size);
    } catch (const std::bad_alloc&) {
        failure = "no memory for the response header";
        return false;
    }
    return true;
}

bool HttpReceiver::addBody(const char* data, std::size_t size, int64_t declared) {
    if (failed()) return false;
    std::string& body = response.body;
    try {
        if (!bodyStarted) {
            bodyStarted = true;
            // Refused before a byte is kept; an honest length is kept in one
            // piece.
            if (declared > 0 && static_cast<uint64_t>(declared) > bodyLimit) return fail("the response body", bodyLimit);
            if (declared > 0) body.reserve(static_cast<std::size_t>(declared));
        }
        if (size > bodyLimit - body.size()) return fail("the response body", bodyLimit);
        const std::size_t need = body.size() + size;
        if (need > body.capacity()) {
            // Doubling, but never past the limit: the last step of plain
            // growth could otherwise take twice the limit. A string's own
            // reserve may round a growth up to double, a new one's does not.
            const std::size_t doubled = body.capacity() > bodyLimit / 2 ? bodyLimit : body.capacity() * 2;
            std::string grown;
            grown.reserve(std::max(need, doubled));
            grown.append(body);
            body.swap(grown);
        }
        body.append(data, size);
    } catch (const std::bad_alloc&) {
        failure = "no memory for the response body";
        return false;
    } catch (const std::length_error&) {
        failure = "no memory for the response body";
        return false;
    }
    return true;
}

}  // namespace engine
