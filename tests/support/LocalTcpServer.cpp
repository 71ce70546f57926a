/*
 * Accepts clients on one thread and reads from the current one on another, appending what arrives
 * to a shared string. The test's thread waits on the condition variable changed for a client or
 * for a number of bytes, and sends or closes through the shared client pointer. The mutex guards
 * that pointer, the bytes, the count and the stop flag, but is not held during socket calls.
 */
#include "support/LocalTcpServer.h"

#include <sys/socket.h>

#include <boost/asio/write.hpp>

namespace qntest {

namespace asio = boost::asio;
using asio::ip::tcp;

LocalTcpServer::LocalTcpServer() : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    listenPort = acceptor.local_endpoint().port();
    acceptThread = std::thread([this] { acceptLoop(); });
}

LocalTcpServer::~LocalTcpServer() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    // Closing a listening socket does not wake a thread blocked in accept();
    // shutting it down does. The descriptor is closed once no thread uses it.
    ::shutdown(acceptor.native_handle(), SHUT_RDWR);
    // The accept thread is joined before the client is closed, since it is the one that sets
    // client and readThread.
    if (acceptThread.joinable()) acceptThread.join();
    closeClient();
    if (readThread.joinable()) readThread.join();
    boost::system::error_code ec;
    acceptor.close(ec);
}

void LocalTcpServer::acceptLoop() {
    while (true) {
        auto socket = std::make_shared<tcp::socket>(io);
        boost::system::error_code ec;
        acceptor.accept(*socket, ec);
        if (ec) return;
        // The previous reader must end before its thread object is reused, as assigning to a
        // joinable std::thread terminates the program. Until then a newly connected client is not
        // counted or read.
        if (readThread.joinable()) readThread.join();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
            client = socket;
            ++accepted;
        }
        changed.notify_all();
        readThread = std::thread([this, socket] { readLoop(socket); });
    }
}

void LocalTcpServer::readLoop(std::shared_ptr<tcp::socket> socket) {
    char buf[4096];
    while (true) {
        boost::system::error_code ec;
        std::size_t n = socket->read_some(asio::buffer(buf), ec);
        if (ec) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            bytes.append(buf, n);
        }
        changed.notify_all();
    }
}

bool LocalTcpServer::waitForClient(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> guard(lock);
    // client stays set after the peer disconnects; closeClient() clears it and the next accepted
    // connection replaces it.
    return changed.wait_for(guard, deadline, [this] { return client != nullptr; });
}

bool LocalTcpServer::waitForBytes(std::size_t n, std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> guard(lock);
    // The bytes add up across connections: 10 from one client and 5 from the next satisfy a wait
    // for 15.
    return changed.wait_for(guard, deadline, [&] { return bytes.size() >= n; });
}

std::string LocalTcpServer::received() {
    std::lock_guard<std::mutex> guard(lock);
    return bytes;
}

void LocalTcpServer::send(const std::string& data) {
    std::shared_ptr<tcp::socket> socket;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The copied pointer keeps the socket alive during the blocking write, while the reader
        // can still take the lock to store bytes.
        socket = client;
    }
    if (!socket) return;
    boost::system::error_code ec;
    asio::write(*socket, asio::buffer(data), ec);
}

void LocalTcpServer::closeClient() {
    std::shared_ptr<tcp::socket> socket;
    {
        std::lock_guard<std::mutex> guard(lock);
        socket = client;
        client.reset();
    }
    if (!socket) return;
    // Only shut down: the reader thread may be inside a read on this socket,
    // and the socket is closed when the reader lets go of it.
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_both, ec);
}

int LocalTcpServer::acceptedCount() {
    std::lock_guard<std::mutex> guard(lock);
    return accepted;
}

}  // namespace qntest
