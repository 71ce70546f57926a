#include "net/QNClient.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "frame/QNUseMutex.h"
#include "net/QNIOUpdate.h"
#include "util/QNCommon.h"

namespace qn::net {

namespace asio = boost::asio;
using boost::system::error_code;

QNClient::QNClient(QNIOUpdate& pump, const char* domain, unsigned port, unsigned recvBufSize)
    : pump(pump),
      io(pump.getIO()),
      socket(io),
      domain(domain ? domain : ""),
      port(port),
      recvBufSize(recvBufSize),
      recvBuf(recvBufSize),
      sendTimer(std::make_shared<asio::steady_timer>(io)) {}

QNClient::~QNClient() = default;

void QNClient::armTimer() {
    sendTimer->expires_after(std::chrono::milliseconds(10));
    sendTimer->async_wait([self = shared_from_this()](const error_code&) { self->checkSend(); });
}

void QNClient::start() {
    asio::post(io, [self = shared_from_this()] { self->asynStart(); });
}

void QNClient::close() {
    asio::post(io, [self = shared_from_this()] { self->asynClose(); });
}

void QNClient::appendLocked(const void* data, uint32_t size) {
    if (size == 0) return;
    sendBuf.setEnd();
    sendBuf.write(data, size);
}

void QNClient::send(const char* data, unsigned size) {
    QNUseMutex guard(&sendLock);
    appendLocked(data, size);
}

void QNClient::send(const QNDataDesc* descs, unsigned count) {
    QNUseMutex guard(&sendLock);
    for (unsigned i = 0; i < count; ++i) appendLocked(descs[i].data, descs[i].size);
}

void QNClient::send(const container::QNBuf& buf) { send(std::vector<const container::QNBuf*>{&buf}.data(), 1); }

void QNClient::send(const container::QNBuf* const* bufs, unsigned count) {
    QNUseMutex guard(&sendLock);
    for (unsigned i = 0; i < count; ++i) {
        if (bufs[i]->size() == 0) continue;
        sendBuf.setEnd();
        sendBuf.append(*bufs[i]);
    }
}

uint32_t QNClient::pendingSendBytes() {
    QNUseMutex guard(&sendLock);
    return sendBuf.size();
}

void QNClient::asynStart() {
    // Once the pump is closed (shutdown) a start would open a connection the
    // final run of the service then waits on for ever.
    if (state != kClosed || pump.isClosed()) return;
    // The send timer starts with the first start, not in the constructor,
    // where the client cannot yet be held by its handler.
    if (!timerArmed) {
        timerArmed = true;
        armTimer();
    }
    // A port beyond 16 bits would wrap to some other service's port.
    if (port > 65535) {
        asio::post(io, [self = shared_from_this()] { self->onStart(false); });
        return;
    }
    std::string ip = QNCommon::domain2IP(domain);
    error_code ec;
    asio::ip::address_v4 address = ip.empty() ? asio::ip::address_v4() : asio::ip::make_address_v4(ip, ec);
    if (ip.empty() || ec) {
        asio::post(io, [self = shared_from_this()] { self->onStart(false); });
        return;
    }
    state = kConnecting;
    endpoint = asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
    recvHeld = 0;
    canSend = true;
    {
        QNUseMutex guard(&sendLock);
        sendBuf.clear();  // bytes queued before a start are dropped
    }
    socket.async_connect(endpoint, [self = shared_from_this()](const error_code& e) { self->onConnect(e); });
}

void QNClient::onConnect(const error_code& error) {
    // A connect that completed at once may report success after a close
    // has already closed the socket: that start failed all the same.
    if (error || !socket.is_open()) {
        error_code ignored;
        socket.close(ignored);
        state = kClosed;
        onStart(false);
        return;
    }
    readMore();
    error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    state = kConnected;
    onStart(true);
}

void QNClient::readMore() {
    // A full buffer asks for 0 bytes: the read completes at once with 0, which
    // ends the connection like a close.
    socket.async_read_some(asio::buffer(recvBuf.data() + recvHeld, recvBufSize - recvHeld),
                           [self = shared_from_this()](const error_code& e, std::size_t n) { self->onRecv(e, n); });
}

void QNClient::onRecv(const error_code& error, std::size_t n) {
    if (error || n == 0) {
        // Close the ended connection's socket now: a connect on a socket
        // whose peer has gone can report success without any new connection,
        // so the next start must begin from a fresh socket.
        error_code ignored;
        socket.close(ignored);
        state = kClosed;
        onClose();
        return;
    }
    recvHeld += static_cast<uint32_t>(n);
    uint32_t offset = 0;
    while (true) {
        unsigned used = onMsg(recvBuf.data() + offset, recvHeld - offset);
        if (used == 0) {
            uint32_t rest = recvHeld - offset;
            if (offset > 0) std::memmove(recvBuf.data(), recvBuf.data() + offset, rest);
            recvHeld = rest;
            break;
        }
        offset += std::min(used, recvHeld - offset);
        if (offset >= recvHeld) {
            recvHeld = 0;
            break;
        }
    }
    if (state == kConnected) readMore();
}

void QNClient::checkSend() {
    if (state == kConnected && canSend) {
        uint32_t length = 0;
        {
            QNUseMutex guard(&sendLock);
            const uint8_t* block = sendBuf.getBlockData(0, length);
            if (block && length > 0) {
                std::memcpy(writeBuf, block, length);
                sendBuf.popBlock();
            }
        }
        if (length > 0) {
            canSend = false;
            asio::async_write(socket, asio::buffer(writeBuf, length),
                              [self = shared_from_this()](const error_code& e, std::size_t n) {
                                  self->canSend = true;
                                  self->onSend(e, n);
                              });
        }
    }
    if (pump.isClosed()) return;
    armTimer();
}

void QNClient::asynClose() {
    if (state == kClosed) return;
    error_code ignored;
    socket.close(ignored);
}

}  // namespace qn::net
