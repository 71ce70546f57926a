#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct HttpResponse;

// One request for the HTTP client. The callback runs on the main thread in
// the frame loop; when a target is set and is gone by then, it is skipped.
// The response is the callback's to keep: it may move the body out.
class HttpRequest {
public:
    enum class Type { Get, Post };
    using Callback = std::function<void(HttpResponse& response)>;

    void setUrl(std::string u) { url = std::move(u); }
    const std::string& getUrl() const { return url; }
    void setRequestType(Type t) { type = t; }
    Type getRequestType() const { return type; }
    // Whole header lines, such as "Connection: Keep-Alive".
    void setHeaders(std::vector<std::string> lines) { headers = std::move(lines); }
    const std::vector<std::string>& getHeaders() const { return headers; }
    // The body of a POST.
    void setRequestData(std::string bytes) { data = std::move(bytes); }
    const std::string& getRequestData() const { return data; }
    void setResponseCallback(Callback cb) { callback = std::move(cb); }
    const Callback& getResponseCallback() const { return callback; }
    void setTarget(std::weak_ptr<void> t) {
        target = std::move(t);
        hasTarget = true;
    }
    // False when the request has a target that no longer exists.
    bool isTargetAlive() const { return !hasTarget || !target.expired(); }
    void setTag(std::string t) { tag = std::move(t); }
    const std::string& getTag() const { return tag; }

private:
    std::string url;
    Type type = Type::Get;
    std::vector<std::string> headers;
    std::string data;
    Callback callback;
    std::weak_ptr<void> target;
    bool hasTarget = false;
    std::string tag;
};

}  // namespace engine
