#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace qntest {

// An HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests and
// benchmarks. Each route answers GET and POST with a fixed status and body,
// announced with Content-Length or not, optionally cut off after some bytes.
// It can also stall: stay silent, or drip the body a byte at a time; or
// send a body without end.
// Every request it receives is recorded (method, path, headers, body).
class LocalHttpServer {
public:
    struct Route {
        int status = 200;
        std::string body;
        uint64_t generatedSize = 0;    // > 0: a body of this many pattern bytes instead
        bool announceLength = true;    // false: close-delimited body
        int64_t cutAfter = -1;         // >= 0: close after this many body bytes
        int64_t holdAfter = -1;        // >= 0: pause after this many body bytes until release()
        std::vector<std::string> extraHeaders{};
        bool neverAnswer = false;              // read the request, then stay silent until stopped
        std::chrono::milliseconds drip{0};     // > 0: the body a byte at a time, this far apart
                                               // (500 ms: 2 bytes a second)
        bool endless = false;  // pattern bytes without Content-Length until the client goes
    };
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    uint16_t port() const { return listenPort; }
    std::string url(const std::string& path) const;
    void route(const std::string& path, Route r);
    std::vector<Request> requests();
    // Waits until `count` responses in all have paused at their holdAfter.
    bool waitForHold(int count = 1, std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Lets the next paused response go on: the first call the first response
    // that pauses (or has paused), the second call the second, and so on.
    void release();
    // The byte at position i of a generated body.
    static char patternByte(uint64_t i) { return static_cast<char>('a' + i % 26); }

private:
    void acceptLoop();
    void serve(std::shared_ptr<boost::asio::ip::tcp::socket> socket);

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    uint16_t listenPort = 0;
    std::mutex lock;
    std::map<std::string, Route> routes;
    std::vector<Request> seen;
    std::vector<std::thread> workers;
    std::vector<std::weak_ptr<boost::asio::ip::tcp::socket>> open;
    std::condition_variable holdChanged;
    int held = 0;
    int releases = 0;
    bool stopping = false;
    std::thread acceptThread;
};

}  // namespace qntest
