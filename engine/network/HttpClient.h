#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

typedef void CURLM;

namespace engine {

class Scheduler;

// Sends requests on one worker thread and hands the responses back on the
// main thread, in the frame loop: the worker posts each completion to the
// director's scheduler. Up to kMaxTransfers requests are in flight at once,
// so a server that never answers holds one of them, not every later
// request. Only http and https URLs are fetched, redirects included (at
// most 10 are followed).
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    // Requests in flight at once; later ones wait their turn in order.
    static constexpr std::size_t kMaxTransfers = 4;
    // A body is kept whole in memory for its reader, so it is refused past
    // this size (a form answer is a text for a script; nothing sent there
    // comes near it), as is a header text past kMaxHeaderBytes (every
    // response of a redirect chain counted).
    static constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;
    // A transfer slower than this many bytes a second for this many seconds,
    // a silent server included, fails.
    static constexpr long kLowSpeedBytesPerSecond = 1024;
    static constexpr long kLowSpeedSeconds = 30;

    struct Limits {
        std::size_t bodyBytes = kMaxBodyBytes;
        std::size_t headerBytes = kMaxHeaderBytes;
        long lowSpeedBytesPerSecond = kLowSpeedBytesPerSecond;
        long lowSpeedSeconds = kLowSpeedSeconds;
    };

    static HttpClient& getInstance();
    // Stops the worker (transfers in progress are aborted) and drops what
    // has not been delivered.
    static void destroyInstance();

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void send(std::shared_ptr<HttpRequest> request);
    // Seconds.
    void setTimeoutForConnect(int seconds);
    int getTimeoutForConnect() const;
    void setTimeoutForRead(int seconds);
    int getTimeoutForRead() const;
    // For tests, which cannot wait half a minute or send 64 MiB; requests
    // that start after the call take them.
    void setLimits(const Limits& limits);
    Limits getLimits() const;
    // Requests sent and not yet delivered.
    std::size_t pendingCount() const;

private:
    explicit HttpClient(Scheduler& mainThread);
    void start();
    void work(const std::weak_ptr<HttpClient>& self);
    void complete(HttpResponse response, const std::weak_ptr<HttpClient>& self);
    void deliver();

    mutable std::mutex lock;
    std::deque<std::shared_ptr<HttpRequest>> queue;
    std::deque<HttpResponse> done;
    std::size_t inFlight = 0;
    int connectTimeout = 30;
    int readTimeout = 60;
    Limits limits;
    Scheduler& mainThread;
    std::atomic<bool> stopping{false};
    CURLM* multi = nullptr;  // the worker's; woken from other threads
    std::thread worker;
};

}  // namespace engine
