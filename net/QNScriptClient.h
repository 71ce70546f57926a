#pragma once

#include <cstdint>
#include <string>

#include "net/QNClient.h"

namespace qn {
class QNGameFrame;
}

namespace qn::net {

// A client bound to a number chosen by the script and to an event script:
// every connection event runs that script once, synchronously, with a 12-byte
// record (client number, event, argument). In a message event the script
// looks at the offered window and pops what it consumed.
class QNScriptClient : public QNClient {
public:
    enum Event : uint32_t { kEventClosed = 0, kEventStart = 1, kEventData = 2 };

    QNScriptClient(QNGameFrame* frame, unsigned clientID, const char* scriptUrl, QNIOUpdate& pump,
                   const char* domain, unsigned port, unsigned recvBufSize);

    uint32_t getClientID() const { return clientID; }
    // The window of the message callback now running (or the last one).
    const uint8_t* getRecvData() const { return recvData; }
    uint32_t getRecvLen() const { return recvLen; }
    void setPopSize(uint32_t size) { popSize = size; }

protected:
    void onStart(bool ok) override;
    unsigned onMsg(const uint8_t* data, unsigned size) override;
    void onClose() override;

private:
    void raise(uint32_t event, uint32_t argument);

    uint32_t clientID;
    std::string scriptUrl;
    QNGameFrame* gameFrame;
    const uint8_t* recvData = nullptr;
    uint32_t recvLen = 0;
    uint32_t popSize = 0;
};

}  // namespace qn::net
