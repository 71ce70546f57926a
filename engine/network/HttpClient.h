#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/network/HttpRequest.h"
#include "engine/network/HttpResponse.h"

namespace engine {

class Scheduler;

// Sends requests on one worker thread and hands the responses back on the
// main thread, in the frame loop: the worker posts each completion to the
// director's scheduler. Only http and https URLs are fetched, redirects
// included (at most 10 are followed).
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static HttpClient& getInstance();
    // Stops the worker (a transfer in progress is aborted) and drops what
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
    // Requests sent and not yet delivered.
    std::size_t pendingCount() const;

private:
    explicit HttpClient(Scheduler& mainThread);
    void start();
    void work(const std::weak_ptr<HttpClient>& self);
    HttpResponse perform(const std::shared_ptr<HttpRequest>& request, int connectTimeout, int readTimeout);
    void deliver();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<std::shared_ptr<HttpRequest>> queue;
    std::deque<HttpResponse> done;
    std::size_t inFlight = 0;
    int connectTimeout = 30;
    int readTimeout = 60;
    Scheduler& mainThread;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

}  // namespace engine
