#pragma once

#include <memory>

#include "frame/QNHandleCommonOrders.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"

namespace qn {

class QNHandleBuf;

// Starting other scripts (run, request, delayed, joined), the global values,
// trace, references and the hot update.
class QNHandleCommon : public QNHandler {
public:
    QNHandleCommon() { resetOnlyAfterUse(); }
    ~QNHandleCommon() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // Called by the frame when the request started by waitForRequestScript
    // on this script has ended.
    void setWaitDone() { waitDone = true; }

    QN_ORDERS_QNHandleCommon

private:
    // The optional buffer input at `index`: null when not given; when given
    // but not a valid buffer, the report and the unwind.
    const container::QNBuf* optionalBuf(QNArgs& a, unsigned index);
    bool join(QNArgs& a, bool asRequest);

    bool waitDone = false;
    std::unique_ptr<QNScript> joined;
    QNLibraryRef<QNHandleBuf> buffers;
};

}  // namespace qn
