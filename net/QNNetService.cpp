/*
 * Gives a game frame its network object on first request, then serves it through poll and
 * shutdown. Clients share one pump and sit in a map by number; entries go only with the whole
 * service, so a number stays taken after its client closes.
 */
#include "net/QNNetService.h"

#include "frame/QNGameFrame.h"
#include "net/QNScriptClient.h"

namespace qn::net {

QNNetService::QNNetService(QNGameFrame& gameFrame) : frame(gameFrame) {
    // Made while the frame shuts down: nothing new may start.
    if (frame.isShutDown()) ioUpdate.close();
}

QNNetService::~QNNetService() { scriptClients.clear(); }

QNNetService& QNNetService::of(QNGameFrame& frame) {
    if (auto* service = dynamic_cast<QNNetService*>(frame.getNetwork())) return *service;
    auto service = std::make_unique<QNNetService>(frame);
    QNNetService& result = *service;
    frame.setNetwork(std::move(service));
    return result;
}

void QNNetService::poll() {
    // At most one ready handler per frame; an I/O service error propagates.
    ioUpdate.getIO().poll_one();
}

void QNNetService::shutdown() {
    ioUpdate.close();
    for (auto& entry : scriptClients) entry.second->close();
    // An io_context that ran out of work stays stopped, and run would return at once without this
    // restart. The close posted above ends the tick, which would otherwise keep run from
    // returning.
    ioUpdate.getIO().restart();
    ioUpdate.getIO().run();
}

QNScriptClient* QNNetService::createScriptClient(uint32_t clientID, const std::string& scriptUrl,
                                                 const std::string& host, uint32_t port, uint32_t recvBufSize) {
    if (scriptClients.count(clientID)) return nullptr;
    auto client = std::make_shared<QNScriptClient>(&frame, clientID, scriptUrl.c_str(), ioUpdate, host.c_str(), port,
                                                   recvBufSize);
    scriptClients.emplace(clientID, client);
    return client.get();
}

QNScriptClient* QNNetService::getScriptClient(uint32_t clientID) const {
    auto it = scriptClients.find(clientID);
    return it == scriptClients.end() ? nullptr : it->second.get();
}

}  // namespace qn::net
