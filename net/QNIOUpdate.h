#pragma once

#include <boost/asio/io_context.hpp>

namespace qn::net {

// The I/O pump: owns the one asynchronous I/O service of the game and keeps
// it busy with a tick handler, so the frame can poll it once per frame and it
// never runs out of work until it is closed. Its handlers use `this`, not a
// shared owner: they live in its own service, which goes (dropping them
// unrun) with it, and a handler owning the pump would keep an unclosed pump
// alive for ever.
class QNIOUpdate {
public:
    QNIOUpdate();
    virtual ~QNIOUpdate() = default;
    QNIOUpdate(const QNIOUpdate&) = delete;
    QNIOUpdate& operator=(const QNIOUpdate&) = delete;

    boost::asio::io_context& getIO() { return io; }
    bool isClosed() const { return closed; }
    // Posts the close; the tick stops re-posting itself once it has run.
    void close();

    // Per-tick hook.
    virtual void update() {}

private:
    void asynUpdate();
    void asynClose() { closed = true; }

    boost::asio::io_context io;
    bool closed = false;
};

}  // namespace qn::net
