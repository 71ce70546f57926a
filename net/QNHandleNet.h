#pragma once

#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"

namespace qn {

class QNHandleBuf;

namespace net {
class QNScriptClient;
}

// Numbered TCP clients with event scripts, and the two download orders.
class QNHandleNet : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    bool clientCreate(QNScript* s, QNOrder* o);
    bool clientStart(QNScript* s, QNOrder* o);
    bool clientSend(QNScript* s, QNOrder* o);
    bool clientGetRecvData(QNScript* s, QNOrder* o);
    bool clientPopRecvData(QNScript* s, QNOrder* o);
    bool clientClose(QNScript* s, QNOrder* o);
    bool down(QNScript* s, QNOrder* o);
    bool downPercent(QNScript* s, QNOrder* o);

private:
    // The client named by input 1, or null (reported).
    net::QNScriptClient* client(QNScript* s, QNOrder* o);

    QNLibraryRef<QNHandleBuf> buffers;
};

}  // namespace qn
