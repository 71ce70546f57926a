#pragma once

#include "net/QNHandleNetOrders.h"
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

    QN_ORDERS_QNHandleNet

private:
    // The client named by input 1, or the report and the unwind.
    net::QNScriptClient* client(QNArgs& a);

    QNLibraryRef<QNHandleBuf> buffers;
};

}  // namespace qn
