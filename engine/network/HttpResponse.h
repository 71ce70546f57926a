#pragma once

#include <memory>
#include <string>

namespace engine {

class HttpRequest;

// What came back. `succeed` is true for a completed transfer with a 2xx
// status; `headers` holds the raw header bytes as received.
struct HttpResponse {
    std::shared_ptr<HttpRequest> request;
    bool succeed = false;
    long responseCode = 0;
    std::string body;
    std::string headers;
    std::string error;
};

}  // namespace engine
