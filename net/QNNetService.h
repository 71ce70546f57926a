#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "frame/QNFrameService.h"
#include "net/QNIOUpdate.h"

namespace qn {
class QNGameFrame;
}

namespace qn::net {

class QNScriptClient;

// The network of one game frame: the I/O pump and the script-bound clients.
// The frame owns it, gives it one turn per frame (at most one ready
// completion handler) and shuts it down before its scripts go.
class QNNetService : public QNFrameService {
public:
    explicit QNNetService(QNGameFrame& frame);
    ~QNNetService() override;

    // The frame's network, installed on first use.
    static QNNetService& of(QNGameFrame& frame);

    void poll() override;
    // Closes the pump and every client, then delivers what is outstanding.
    void shutdown() override;

    // A new, not yet started client under a number never used before in this
    // frame's life; null when the number is taken.
    QNScriptClient* createScriptClient(uint32_t clientID, const std::string& scriptUrl, const std::string& host,
                                       uint32_t port, uint32_t recvBufSize);
    QNScriptClient* getScriptClient(uint32_t clientID) const;
    QNIOUpdate& getIOUpdate() { return ioUpdate; }

private:
    QNGameFrame& frame;
    // The pump outlives the clients: they are destroyed first.
    QNIOUpdate ioUpdate;
    std::map<uint32_t, std::shared_ptr<QNScriptClient>> scriptClients;
};

}  // namespace qn::net
