/*
 * Answers HTTP requests on the loopback address, with one thread that accepts and one thread per
 * connection. Tests set a Route per path; serve copies it under the lock and sends without it, so
 * a route can change while an answer is under way. The same lock guards the recorded requests, the
 * sockets, the workers and the hold counters, and holdChanged wakes whoever waits on them. To stop
 * an answer part way, a test sets holdAfter, calls waitForHold and then release.
 */
#include "support/LocalHttpServer.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include <sys/socket.h>

#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

namespace qntest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::string lower(std::string s) {
    // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

// Port 0 lets the system pick a free port, so servers can run side by side. The port is read back
// before the accept thread starts.
LocalHttpServer::LocalHttpServer() : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    listenPort = acceptor.local_endpoint().port();
    acceptThread = std::thread([this] { acceptLoop(); });
}

// The order matters. Setting stopping and shutting the sockets down frees blocked workers; the
// accept thread is joined next, because it is the one that adds workers, and only then is the list
// final.
LocalHttpServer::~LocalHttpServer() {
    std::vector<std::thread> running;
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        holdChanged.notify_all();
        for (auto& w : open)
            if (auto s = w.lock()) {
                boost::system::error_code ec;
                s->shutdown(tcp::socket::shutdown_both, ec);
            }
    }
    // Closing a listening socket does not wake a thread blocked in accept();
    // shutting it down does.
    ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    if (acceptThread.joinable()) acceptThread.join();
    boost::system::error_code ec;
    acceptor.close(ec);
    {
        std::lock_guard<std::mutex> guard(lock);
        // The workers are joined outside the lock, since a worker waking from a wait needs the
        // lock to finish.
        running.swap(workers);
    }
    for (auto& t : running) t.join();
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listenPort) + path;
}

void LocalHttpServer::route(const std::string& path, Route r) {
    std::lock_guard<std::mutex> guard(lock);
    routes[path] = std::move(r);
}

// held counts every hold since the server started and does not go down, so waiting for a second
// hold takes a count of 2. Returns false when the deadline passes first.
bool LocalHttpServer::waitForHold(int count, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> guard(lock);
    return holdChanged.wait_for(guard, deadline, [&] { return held >= count; });
}

void LocalHttpServer::release() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Each call frees one held answer in the order they stopped: the first needs releases >=
        // 1, the second >= 2. A release made before the hold counts too.
        ++releases;
    }
    holdChanged.notify_all();
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() {
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

void LocalHttpServer::acceptLoop() {
    while (true) {
        auto socket = std::make_shared<tcp::socket>(io);
        boost::system::error_code ec;
        acceptor.accept(*socket, ec);
        if (ec) return;
        std::lock_guard<std::mutex> guard(lock);
        // A connection accepted after the destructor has gone through the open sockets would not
        // be shut down, so it is dropped here.
        if (stopping) return;
        open.push_back(socket);
        workers.emplace_back([this, socket] { serve(socket); });
    }
}

void LocalHttpServer::serve(std::shared_ptr<tcp::socket> socket) {
    boost::system::error_code ec;
    // Lives across requests because read_until may read past the blank line; the extra bytes are
    // the start of the body or of the next request.
    asio::streambuf in;
    while (true) {
        asio::read_until(*socket, in, "\r\n\r\n", ec);
        if (ec) return;
        std::istream head(&in);
        Request req;
        std::string line;
        std::getline(head, line);
        std::istringstream first(line);
        std::string version;
        first >> req.method >> req.target >> version;
        while (std::getline(head, line) && line != "\r") {
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            // getline splits at "\n" and leaves the "\r" at the end of the value.
            if (!value.empty() && value.back() == '\r') value.pop_back();
            req.headers[lower(line.substr(0, colon))] = value;
        }
        std::size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
        // Reads only what is not buffered yet: with a length of 10 and 4 bytes already in, 6 more.
        if (in.size() < length) asio::read(*socket, in, asio::transfer_exactly(length - in.size()), ec);
        req.body.resize(length);
        in.sgetn(&req.body[0], static_cast<std::streamsize>(length));

        // Routes match without the query, so "/a?x=1" uses the route "/a", while the recorded
        // request keeps the full target.
        std::string path = req.target.substr(0, req.target.find('?'));
        Route r;
        bool found;
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(req);
            auto it = routes.find(path);
            found = it != routes.end();
            if (found) r = it->second;
        }
        if (!found) {
            r.status = 404;
            r.body = "not found";
        }
        if (r.neverAnswer) {
            // The client sees an open connection without an answer until the server is destroyed.
            std::unique_lock<std::mutex> guard(lock);
            holdChanged.wait(guard, [&] { return stopping; });
            return;
        }
        if (r.endless) {
            r.generatedSize = UINT64_MAX;
            r.announceLength = false;
        }
        uint64_t size = r.generatedSize ? r.generatedSize : r.body.size();
        std::string header = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
        if (r.announceLength) header += "Content-Length: " + std::to_string(size) + "\r\n";
        for (const auto& h : r.extraHeaders) header += h + "\r\n";
        // Without a length only closing marks the end of the body. A cut answer must close too, or
        // the client would take the next answer for the missing bytes.
        bool close = !r.announceLength || r.cutAfter >= 0;
        header += close ? "Connection: close\r\n\r\n" : "\r\n";
        asio::write(*socket, asio::buffer(header), ec);
        uint64_t limit = r.cutAfter >= 0 ? std::min<uint64_t>(size, r.cutAfter) : size;
        // With a size of 100, cutAfter 60 and holdAfter 20, 20 bytes go out, then the hold, then
        // 40 more. A holdAfter of 80 is capped at 60 and no hold takes place.
        uint64_t hold = r.holdAfter >= 0 ? std::min<uint64_t>(limit, r.holdAfter) : limit;
        // The pattern repeats every 26 bytes: one precomputed run serves every
        // chunk from the right phase, so the server is never the bottleneck of
        // a throughput measurement.
        constexpr std::size_t kChunk = 1 << 18;
        std::string run;
        if (r.generatedSize) {
            // The 26 spare bytes let a full chunk start at any phase. The second chunk starts at
            // 262144 % 26 = 12.
            run.resize(kChunk + 26);
            for (std::size_t i = 0; i < run.size(); ++i) run[i] = patternByte(i);
        }
        auto sendBody = [&](uint64_t from, uint64_t to) {
            if (r.drip.count() > 0) {
                for (uint64_t sent = from; sent < to && !ec; ++sent) {
                    char byte = r.generatedSize ? patternByte(sent) : r.body[sent];
                    asio::write(*socket, asio::buffer(&byte, 1), ec);
                    std::unique_lock<std::mutex> guard(lock);
                    // Waiting on the condition instead of sleeping lets the destructor end a slow
                    // answer at once.
                    if (holdChanged.wait_for(guard, r.drip, [&] { return stopping; })) return;
                }
                return;
            }
            for (uint64_t sent = from; sent < to && !ec;) {
                std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, to - sent));
                const char* data = r.generatedSize ? run.data() + sent % 26 : r.body.data() + sent;
                asio::write(*socket, asio::buffer(data, n), ec);
                sent += n;
            }
        };
        sendBody(0, hold);
        if (hold < limit && !ec) {
            std::unique_lock<std::mutex> guard(lock);
            const int ticket = ++held;
            holdChanged.notify_all();
            // After 30 seconds the rest is sent anyway, so a test that forgets to release does not
            // hang.
            holdChanged.wait_for(guard, std::chrono::seconds(30), [&] { return releases >= ticket || stopping; });
        }
        sendBody(hold, limit);
        if (close || ec) {
            socket->shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
    }
}

}  // namespace qntest
