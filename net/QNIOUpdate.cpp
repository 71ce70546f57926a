/*
 * Queues the tick and the close as handlers of one service, so neither runs until that service
 * does.
 */
#include "net/QNIOUpdate.h"

#include <boost/asio/post.hpp>

namespace qn::net {

QNIOUpdate::QNIOUpdate() {
    boost::asio::post(io, [this] { asynUpdate(); });
}

void QNIOUpdate::close() {
    boost::asio::post(io, [this] { asynClose(); });
}

void QNIOUpdate::asynUpdate() {
    update();
    if (!closed) boost::asio::post(io, [this] { asynUpdate(); });
}

}  // namespace qn::net
