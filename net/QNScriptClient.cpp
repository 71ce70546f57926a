/*
 * Turns connection events into script runs. For received data, onMsg publishes the window, runs
 * the script, which may set the pop size through its orders, and then returns that size to its
 * caller.
 */
#include "net/QNScriptClient.h"

#include "frame/QNGameFrame.h"
#include "net/QNIOUpdate.h"
#include "runtime/QNBuf.h"

namespace qn::net {

QNScriptClient::QNScriptClient(QNGameFrame* frame, unsigned id, const char* url, QNIOUpdate& pump,
                               const char* domain, unsigned port, unsigned recvBufSize)
    : QNClient(pump, domain, port, recvBufSize), clientID(id), scriptUrl(url ? url : ""), gameFrame(frame) {}

void QNScriptClient::raise(uint32_t event, uint32_t argument) {
    container::QNBuf record;
    record.writeUint32(clientID);
    record.writeUint32(event);
    record.writeUint32(argument);
    gameFrame->callScript(scriptUrl, &record);
}

void QNScriptClient::onStart(bool ok) { raise(kEventStart, ok ? 1 : 0); }

unsigned QNScriptClient::onMsg(const uint8_t* data, unsigned size) {
    recvData = data;
    recvLen = size;
    // Reset before the script runs, so a script that pops nothing reports 0 and not the size left
    // from the previous event.
    popSize = 0;
    raise(kEventData, size);
    return popSize;
}

void QNScriptClient::onClose() {
    // Closes caused by the shutdown raise no scripts.
    if (getPump().isClosed()) return;
    raise(kEventClosed, 0);
}

}  // namespace qn::net
