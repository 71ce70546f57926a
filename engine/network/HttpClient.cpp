/*
 * Runs HTTP requests on one worker thread through curl's multi interface and hands the responses
 * back on the main thread. send queues a request, work turns it into a Transfer and drives it,
 * finishTransfer takes the response out, and complete stores that and posts deliver, which calls
 * the request's callback. The lock guards both queues, the counter, the timeouts and the limits;
 * the map of running transfers belongs to the worker alone.
 */
#include "engine/network/HttpClient.h"

#include <curl/curl.h>

#include <map>

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/network/HttpReceiver.h"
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

// One request on the wire: its easy handle, what has come back so far, and
// what curl keeps pointers into until the handle is cleaned up.
struct Transfer {
    // The receiver is built on the response, so response has to stay declared before it: members
    // are built in order of declaration.
    Transfer(std::shared_ptr<HttpRequest> r, const HttpClient::Limits& limits)
        : receiver(response, limits.bodyBytes, limits.headerBytes) {
        response.request = std::move(r);
    }
    ~Transfer() {
        // The handle goes first, since it still points to the header list, which curl does not
        // copy.
        if (curl) curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    HttpResponse response;
    HttpReceiver receiver;
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {0};
};

// A count other than the one given ends the transfer with a write error.
size_t takeBody(char* data, size_t size, size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    curl_off_t declared = -1;
    // The announced length is looked up only while no body is stored; later chunks pass -1, which
    // is also curl's answer for an unknown length.
    if (t->response.body.empty()) curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    return t->receiver.addBody(data, size * count, static_cast<int64_t>(declared)) ? size * count : 0;
}

size_t takeHeader(char* data, size_t size, size_t count, void* transfer) {
    return static_cast<Transfer*>(transfer)->receiver.addHeader(data, size * count) ? size * count : 0;
}

// Null when curl cannot start a transfer.
std::unique_ptr<Transfer> startTransfer(std::shared_ptr<HttpRequest> request, int connect, int read,
                                        const HttpClient::Limits& limits) {
    auto t = std::make_unique<Transfer>(std::move(request), limits);
    t->curl = curl_easy_init();
    if (!t->curl) return nullptr;
    const HttpRequest& r = *t->response.request;
    for (const auto& line : r.getHeaders()) t->headers = curl_slist_append(t->headers, line.c_str());
    CURL* curl = t->curl;
    curl_easy_setopt(curl, CURLOPT_URL, r.getUrl().c_str());
    useWebOnly(curl);
    // Without this curl may use signals to time out name lookups, which does not work in a program
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect));
    // Limits the whole transfer, connecting included, not a single read: with 60, a download still
    // running after 60 seconds is ended.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(read));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(curl, CURLOPT_PRIVATE, t.get());
    if (r.getRequestType() == HttpRequest::Type::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size is given outright so that data with zero bytes in it is sent whole. curl keeps
        // only the pointer, so the request's data must not change while the transfer runs.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.getRequestData().size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.getRequestData().data());
    }
    return t;
}

// Moves the response out, so call it once per transfer, before the handle is cleaned up. A 404
// that arrives whole comes with CURLE_OK: succeed is false, but no error text is set here and the
// body stays.
HttpResponse finishTransfer(Transfer& t, CURLcode code) {
    HttpResponse& response = t.response;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &response.responseCode);
    response.succeed = code == CURLE_OK && response.responseCode >= 200 && response.responseCode < 300;
    // Asked first: when the receiver refuses data, curl reports just a write error, while the
    // receiver knows the reason.
    if (t.receiver.failed()) {
        response.succeed = false;
        response.error = t.receiver.getFailure();
    } else if (code != CURLE_OK) {
        response.error = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
    }
    // What came of a broken or refused transfer is no answer: its reader gets
    // nothing, and the memory goes now.
    if (code != CURLE_OK || t.receiver.failed()) std::string().swap(response.body);
    return std::move(response);
}

}  // namespace

HttpClient& HttpClient::getInstance() {
    // The director is made before the slot, so at exit it (and the scheduler
    // the worker posts to) outlives a client never destroyed.
    Scheduler& mainThread = Director::getInstance().getScheduler();
    std::lock_guard<std::mutex> guard(instanceLock());
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new HttpClient(mainThread));
        // Not done in the constructor: weak_from_this gives an empty pointer until a shared_ptr
        // owns the client, and then no response would be delivered.
        slot->start();
    }
    return *slot;
}

void HttpClient::destroyInstance() {
    std::shared_ptr<HttpClient> old;
    {
        std::lock_guard<std::mutex> guard(instanceLock());
        // The slot's reference is dropped after the lock is released, so joining the worker does
        // not hold up getInstance.
        old.swap(instanceSlot());
    }
}

HttpClient::HttpClient(Scheduler& mainThread) : mainThread(mainThread) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
}

void HttpClient::start() {
    // The worker itself uses `this`, as the destructor joins it; what it
    // posts holds the client only weakly, so a destroyed client delivers
    // nothing and the posts never keep it alive.
    worker = std::thread([this, self = weak_from_this()] { work(self); });
}

// The flag is set before the wakeup so that the worker sees it on leaving the poll, and the worker
// is joined before the multi handle it uses is cleaned up. Requests not yet delivered get no
// callback.
HttpClient::~HttpClient() {
    stopping = true;
    if (multi) curl_multi_wakeup(multi);
    if (worker.joinable()) worker.join();
    if (multi) curl_multi_cleanup(multi);
}

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(request));
        ++inFlight;
    }
    // The one multi call curl allows from another thread. A wakeup that comes between two polls
    // makes the next one return at once, so it is not lost.
    if (multi) curl_multi_wakeup(multi);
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

void HttpClient::setLimits(const Limits& l) {
    std::lock_guard<std::mutex> guard(lock);
    limits = l;
}

HttpClient::Limits HttpClient::getLimits() const {
    std::lock_guard<std::mutex> guard(lock);
    return limits;
}

// Counts requests queued, running or finished but not yet taken by deliver.
std::size_t HttpClient::pendingCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return inFlight;
}

void HttpClient::complete(HttpResponse response, const std::weak_ptr<HttpClient>& self) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Stored before the post, so that deliver finds it. If two responses finish before the
        // main thread runs, the first deliver takes both and the second finds none.
        done.push_back(std::move(response));
    }
    mainThread.performInMainThread([self] {
        // The locked pointer keeps the client alive until deliver returns, even if a callback
        // destroys the instance.
        if (auto client = self.lock()) client->deliver();
    });
}

void HttpClient::work(const std::weak_ptr<HttpClient>& self) {
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    while (multi && !stopping) {
        // Start what the free places allow, oldest first.
        while (running.size() < kMaxTransfers) {
            std::shared_ptr<HttpRequest> request;
            int connect, read;
            Limits now;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (queue.empty()) break;
                request = std::move(queue.front());
                queue.pop_front();
                connect = connectTimeout;
                read = readTimeout;
                // Copied at the start of each transfer: a later change of timeouts or limits
                // leaves running transfers as they are.
                now = limits;
            }
            std::unique_ptr<Transfer> t = startTransfer(request, connect, read, now);
            if (!t || curl_multi_add_handle(multi, t->curl) != CURLM_OK) {
                HttpResponse failed;
                // Still set, because startTransfer was given a copy of the pointer; the failure
                // reaches the callback like any other response.
                failed.request = std::move(request);
                failed.error = "cannot start a transfer";
                complete(std::move(failed), self);
                continue;
            }
            CURL* curl = t->curl;
            running.emplace(curl, std::move(t));
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = running.find(msg->easy_handle);
            if (it == running.end()) continue;
            // Copied now, since the message does not outlive the removal of its handle. The
            // transfer is erased last, as finishTransfer still reads from the handle.
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi, it->first);
            complete(finishTransfer(*it->second, code), self);
            running.erase(it);
        }
        // Until a socket is ready, curl's own next deadline, a new request or
        // the end (both wake it).
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Handles must leave the multi handle before the map's destruction cleans them up.
    for (auto& entry : running) curl_multi_remove_handle(multi, entry.first);
}

void HttpClient::deliver() {
    std::deque<HttpResponse> ready;
    {
        std::lock_guard<std::mutex> guard(lock);
        ready.swap(done);
        // The whole batch leaves the count before its first callback: with three sent and two
        // finished, that callback sees a pendingCount of 1.
        inFlight -= ready.size();
    }
    for (auto& response : ready) {
        const auto& request = response.request;
        // Checked right before each call, because an earlier callback may have destroyed this
        // target. The lock is free here, so callbacks may call send.
        if (!request->isTargetAlive() || !request->getResponseCallback()) continue;
        request->getResponseCallback()(response);
    }
}

}  // namespace engine
