#pragma once

#include <string>

#include "runtime/QNHandler.h"
#include "util/QNHandleTimeOrders.h"

namespace qn {

// Waiting, timestamps and timeouts. Timestamps are seconds of local wall-clock
// time since 1970-01-01 00:00:00; ticks and delays are milliseconds of the
// script clock (QNGlobal::tick), so a delay neither blocks the thread nor
// depends on how busy the process is.
class QNHandleTime : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // Seconds from 1970-01-01 00:00:00 to "YYYY-MM-DD hh:mm:ss[.fraction]"
    // (no time zone), truncated toward zero; false for any other text or an
    // invalid date.
    static bool parseDateTime(const std::string& text, double& seconds);
    // The same count for the local date and time now.
    static double localNow();

    QN_ORDERS_QNHandleTime

private:
    double delayStart = 0;  // script clock at the running delay's first step, ms
};

}  // namespace qn
