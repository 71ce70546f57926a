#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace qntest {

// A TCP server on 127.0.0.1 (an ephemeral port) for tests: accepts one client
// at a time, records what it receives, and sends or closes on request. All
// waits take a deadline.
class LocalTcpServer {
public:
    LocalTcpServer();
    ~LocalTcpServer();

    uint16_t port() const { return listenPort; }

    bool waitForClient(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Waits until at least n bytes have arrived in all.
    bool waitForBytes(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(5));
    std::string received();
    void send(const std::string& bytes);
    void closeClient();
    int acceptedCount();

private:
    void acceptLoop();
    void readLoop(std::shared_ptr<boost::asio::ip::tcp::socket> socket);

    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor;
    uint16_t listenPort = 0;
    std::mutex lock;
    std::condition_variable changed;
    std::shared_ptr<boost::asio::ip::tcp::socket> client;
    std::string bytes;
    int accepted = 0;
    bool stopping = false;
    std::thread acceptThread;
    std::thread readThread;
};

}  // namespace qntest
