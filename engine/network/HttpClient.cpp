/*
 * Runs HTTP transfers one at a time on a worker thread and passes the results to the main thread.
 * A request goes from send() into `queue`, through perform() on the worker and into `done`; a
 * posted closure then calls deliver(), which runs the callbacks. The mutex `lock` guards both
 * queues, the in-flight count and the timeouts, and is not held during a transfer or a callback.
 */
#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/WebTransfer.h"

namespace engine {

namespace {

std::mutex& instanceLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<HttpClient>& instanceSlot() {
    static std::shared_ptr<HttpClient> slot;
    return slot;
}

// Serves for both body and headers, with `out` pointing to the receiving string. The bytes carry
// no terminating zero, so the length is passed on; libcurl takes a returned count that differs
// from the one it gave as a write error and ends the transfer.
size_t appendBytes(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// A nonzero result makes libcurl abort the transfer. The flag is atomic because this reads it
// without the client's lock.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

}  // namespace

HttpClient& HttpClient::getInstance() {
    // The director is made before the slot, so at exit it (and the scheduler
    // the worker posts to) outlives a client never destroyed.
    Scheduler& mainThread = Director::getInstance().getScheduler();
    std::lock_guard<std::mutex> guard(instanceLock());
    auto& slot = instanceSlot();
    if (!slot) {
        // The slot must own the client before start() runs: weak_from_this() gives an empty
        // pointer until a shared_ptr holds the object, and then no response would be delivered.
        slot.reset(new HttpClient(mainThread));
        slot->start();
    }
    return *slot;
}

void HttpClient::destroyInstance() {
    // The client is moved out under the lock but released after it, so joining the worker does not
    // block other callers of getInstance().
    std::shared_ptr<HttpClient> old;
    {
        std::lock_guard<std::mutex> guard(instanceLock());
        old.swap(instanceSlot());
    }
}

HttpClient::HttpClient(Scheduler& mainThread) : mainThread(mainThread) { curl_global_init(CURL_GLOBAL_DEFAULT); }

void HttpClient::start() {
    // The worker itself uses `this`, as the destructor joins it; what it
    // posts holds the client only weakly, so a destroyed client delivers
    // nothing and the posts never keep it alive.
    worker = std::thread([this, self = weak_from_this()] { work(self); });
}

HttpClient::~HttpClient() {
    {
        // Although the flag is atomic, it is set under the lock. Otherwise the worker could test
        // it, miss the notification and then go to sleep, and join() would never return.
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(request));
        // Counted from queueing until deliver() takes the response, so a request being transferred
        // or waiting in `done` is still included.
        ++inFlight;
    }
    wake.notify_one();
}

void HttpClient::setTimeoutForConnect(int seconds) {
    std::lock_guard<std::mutex> guard(lock);
    connectTimeout = seconds;
}

int HttpClient::getTimeoutForConnect() const {
    std::lock_guard<std::mutex> guard(lock);
    return connectTimeout;
}

void HttpClient::setTimeoutForRead(int seconds) {
    std::lock_guard<std::mutex> guard(lock);
    readTimeout = seconds;
}

int HttpClient::getTimeoutForRead() const {
    std::lock_guard<std::mutex> guard(lock);
    return readTimeout;
}

std::size_t HttpClient::pendingCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return inFlight;
}

void HttpClient::work(const std::weak_ptr<HttpClient>& self) {
    for (;;) {
        std::shared_ptr<HttpRequest> request;
        int connect, read;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            // Tested before the queue is touched, so requests still waiting at shutdown are
            // dropped rather than sent.
            if (stopping) return;
            request = std::move(queue.front());
            queue.pop_front();
            // Copied under the lock, so a changed timeout applies from the next request taken, not
            // to the one in progress.
            connect = connectTimeout;
            read = readTimeout;
        }
        HttpResponse response = perform(request, connect, read);
        {
            std::lock_guard<std::mutex> guard(lock);
            done.push_back(std::move(response));
        }
        mainThread.performInMainThread([self] {
            if (auto client = self.lock()) client->deliver();
        });
    }
}

HttpResponse HttpClient::perform(const std::shared_ptr<HttpRequest>& request, int connect, int read) {
    HttpResponse response;
    response.request = request;
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "cannot start a transfer";
        return response;
    }
    curl_slist* headers = nullptr;
    for (const auto& line : request->getHeaders()) headers = curl_slist_append(headers, line.c_str());
    // Starts out empty so that the check after the transfer can tell whether libcurl wrote a
    // message; if not, the generic text for the code is used.
    char errorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request->getUrl().c_str());
    useWebOnly(curl);
    // Keeps libcurl from using signals for timeouts, which is unsuitable off the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect));
    // In libcurl this limits the whole transfer, connecting included, not the pause between two
    // reads.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(read));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    // When redirects are followed, the header blocks of the intermediate responses are collected
    // too, ahead of the final one.
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    // The progress callback is called only when this is switched off; without it, shutdown would
    // wait for the transfer to finish.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
    if (request->getRequestType() == HttpRequest::Type::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The explicit size lets the body contain zero bytes. libcurl does not copy the data, so
        // the request must stay alive and unchanged during the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request->getRequestData().size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request->getRequestData().data());
    }
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.responseCode);
    // A 404 is a completed transfer: `succeed` is false, yet `error` stays empty and the code
    // tells what happened.
    response.succeed = code == CURLE_OK && response.responseCode >= 200 && response.responseCode < 300;
    if (code != CURLE_OK) response.error = errorText[0] ? errorText : curl_easy_strerror(code);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

void HttpClient::deliver() {
    std::deque<HttpResponse> ready;
    {
        std::lock_guard<std::mutex> guard(lock);
        // One call takes everything finished so far, so the call posted for a later response may
        // find nothing left to do.
        ready.swap(done);
        inFlight -= ready.size();
    }
    // The lock is free by now, so a callback can call send() or pendingCount() without deadlock.
    for (const auto& response : ready) {
        const auto& request = response.request;
        if (!request->isTargetAlive() || !request->getResponseCallback()) continue;
        request->getResponseCallback()(response);
    }
}

}  // namespace engine
