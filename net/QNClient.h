#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "net/QNDataDesc.h"
#include "runtime/QNBuf.h"

namespace qn::net {

class QNIOUpdate;

// A TCP client on the pump: resolves and connects, reads into a fixed receive
// buffer and lets the subclass cut messages out of the stream (onMsg says how
// many bytes it consumed), and sends queued bytes one 512-byte block at a time
// from a 10 ms timer. All handlers run on the game thread inside the pump's
// poll. Each handler holds the client, so a client must be owned by a
// shared_ptr; once the pump is closed and run dry no handler holds it.
class QNClient : public std::enable_shared_from_this<QNClient> {
public:
    enum State : uint32_t { kClosed = 0, kConnecting = 1, kConnected = 2 };

    QNClient(QNIOUpdate& pump, const char* domain, unsigned port, unsigned recvBufSize);
    virtual ~QNClient();
    QNClient(const QNClient&) = delete;
    QNClient& operator=(const QNClient&) = delete;

    void start();
    void close();
    void send(const char* data, unsigned size);
    void send(const QNDataDesc* descs, unsigned count);
    void send(const container::QNBuf& buf);
    void send(const container::QNBuf* const* bufs, unsigned count);

    uint32_t getState() const { return state; }
    // Bytes waiting to be sent; for tests.
    uint32_t pendingSendBytes();

protected:
    virtual void onStart(bool ok) {}
    virtual void onConnect(const boost::system::error_code& error);
    virtual void onSend(const boost::system::error_code& error, std::size_t bytes) {}
    virtual void onRecv(const boost::system::error_code& error, std::size_t bytes);
    // Offered the held bytes; returns how many at the front it consumed (0:
    // no complete message yet).
    virtual unsigned onMsg(const uint8_t* data, unsigned size) = 0;
    virtual void onClose() {}

    QNIOUpdate& getPump() { return pump; }

private:
    void asynStart();
    void asynClose();
    void checkSend();
    void armTimer();
    void readMore();
    void appendLocked(const void* data, uint32_t size);

    QNIOUpdate& pump;
    boost::asio::io_context& io;
    uint32_t state = kClosed;
    boost::asio::ip::tcp::socket socket;
    boost::asio::ip::tcp::endpoint endpoint;
    std::string domain;
    uint32_t port;
    uint32_t recvBufSize;
    uint32_t recvHeld = 0;
    std::vector<uint8_t> recvBuf;
    bool canSend = true;
    bool timerArmed = false;
    boost::recursive_mutex sendLock;
    container::QNBuf sendBuf;
    std::shared_ptr<boost::asio::steady_timer> sendTimer;
    uint8_t writeBuf[container::QNBuf::kBlockSize];
};

}  // namespace qn::net
