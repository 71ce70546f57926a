#include "net/QNDownFileMgr.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include <curl/curl.h>

#include "engine/network/WebTransfer.h"
#include "frame/QNUseMutex.h"

namespace qn {

namespace {

// What one transfer has seen: the bytes written and the lengths the final
// response declared (a redirect's own headers are forgotten at the next
// status line).
struct Transfer {
    std::FILE* file = nullptr;
    curl_off_t written = 0;
    curl_off_t declared = -1;
    bool conflicting = false;
};

size_t my_write_func(void* data, size_t size, size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    size_t n = std::fwrite(data, size, count, t->file);
    t->written += static_cast<curl_off_t>(n * size);
    return n;
}

size_t headerLine(char* data, size_t size, size_t count, void* transfer) {
    auto* t = static_cast<Transfer*>(transfer);
    const size_t n = size * count;
    std::string line(data, n);
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.compare(0, 5, "http/") == 0) {
        t->declared = -1;
        t->conflicting = false;
    } else if (lower.compare(0, 15, "content-length:") == 0) {
        char* end = nullptr;
        long long v = std::strtoll(line.c_str() + 15, &end, 10);
        if (t->declared >= 0 && t->declared != v) t->conflicting = true;
        t->declared = v;
    }
    return n;
}

int my_progress_func(void* mgr, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* m = static_cast<QNDownFileMgr*>(mgr);
    // Shutdown must not wait for a transfer that stalls or drips.
    if (m->isClosing()) return 1;
    // All bytes in is not done: 1 means the file is in place, which happens
    // only after the transfer, so a fraction stays below it.
    static const double kBelowOne = std::nextafter(1.0, 0.0);
    if (dltotal != 0)
        m->setPercent(std::min(kBelowOne, static_cast<double>(dlnow) / static_cast<double>(dltotal)));
    return 0;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A status that carries a file: success, and not one that by definition has
// no body (an empty file in place of the old one is not a download).
bool carriesBody(long status) { return status >= 200 && status < 300 && status != 204 && status != 205; }

}  // namespace

bool downFile(const char* url, const char* filePath) {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    QNDownFileMgr& mgr = QNDownFileMgr::getSingleton();
    const std::string target = filePath;
    const std::string partial = target + ".qndown";
    Transfer transfer;
    transfer.file = std::fopen(partial.c_str(), "wb");
    if (!transfer.file) {
        curl_easy_cleanup(curl);
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // Only the final answer of a redirect chain is written to the file.
    engine::useWebOnly(curl);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, my_write_func);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerLine);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, my_progress_func);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &mgr);
    // A server that never answers, or answers a few bytes now and then,
    // would hold the worker and every download queued behind it.
    const long stall = mgr.getStallSeconds();
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, stall);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, QNDownFileMgr::kStallFloorBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall);
    // The worker is not the main thread: no signals from the resolver.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Larger receive pieces: fewer callbacks and writes on big files.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    bool written = std::fclose(transfer.file) == 0;
    curl_easy_cleanup(curl);
    // An error status, or a redirect that could not be followed, leaves an
    // error or redirect page in the file, not the file asked for; a body
    // shorter or longer than declared, or two lengths, is not the file either.
    bool whole = !transfer.conflicting && (transfer.declared < 0 || transfer.declared == transfer.written);
    bool ok = rc == CURLE_OK && carriesBody(status) && whole && written;
    if (ok && std::rename(partial.c_str(), target.c_str()) == 0) return true;
    std::remove(partial.c_str());
    return false;
}

QNDownFileMgr& QNDownFileMgr::getSingleton() {
    static QNDownFileMgr instance;
    return instance;
}

QNDownFileMgr::QNDownFileMgr() {
    initCurlOnce();
    // The worker uses `this`: the destructor joins it, and a worker owning
    // the manager would keep that destructor from ever running.
    downThread = std::make_shared<boost::thread>([this] { DownFileThread(); });
}

QNDownFileMgr::~QNDownFileMgr() {
    close();
    if (downThread && downThread->joinable()) downThread->join();
}

void QNDownFileMgr::add(const char* url, const char* filePath) {
    auto info = std::make_shared<QNDownFileInfo>();
    info->url = url;
    info->filePath = filePath;
    {
        QNUseMutex guard(&queueLock);
        queue.push_back(std::move(info));
    }
    wake();
}

void QNDownFileMgr::close() {
    quit.store(true);
    wake();
}

void QNDownFileMgr::wake() {
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        woken = true;
    }
    wakeUp.notify_one();
}

void QNDownFileMgr::idleWait() {
    // The 50 ms idle poll, cut short when a download is added or the manager
    // closes, so a new download starts at once.
    std::unique_lock<std::mutex> guard(wakeLock);
    wakeUp.wait_for(guard, std::chrono::milliseconds(50), [this] { return woken; });
    woken = false;
}

bool QNDownFileMgr::isBusy() {
    QNUseMutex guard(&queueLock);
    return !idle || !queue.empty();
}

std::shared_ptr<QNDownFileInfo> QNDownFileMgr::getDownInfo() {
    QNUseMutex guard(&queueLock);
    if (!idle || queue.empty()) return nullptr;
    percent.store(0);
    idle = false;
    auto info = queue.front();
    queue.pop_front();
    return info;
}

bool QNDownFileMgr::continueDown() {
    if (auto info = getDownInfo()) percent.store(downFile(info->url.c_str(), info->filePath.c_str()) ? 1.0 : -1.0);
    QNUseMutex guard(&queueLock);
    idle = true;
    return !queue.empty();
}

void QNDownFileMgr::DownFileThread() {
    while (!quit.load()) {
        if (!continueDown()) idleWait();
    }
}

}  // namespace qn
