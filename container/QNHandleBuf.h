#pragma once

#include <set>

#include "container/QNBuf.h"
#include "runtime/QNHandler.h"

namespace qn {

// The buffer orders. Buffers made here belong to this library instance and die
// with its script's reset; a script may use its own and its ancestors' buffers.
class QNHandleBuf : public QNHandler {
public:
    ~QNHandleBuf() override;
    void reset() override;

    // Used by other libraries (common, process, file, net orders) to validate
    // a buffer handle: this script's buffers, then the parent chain's.
    bool checkBuf(const QNObject* buf);
    container::QNBuf* createBuf();

private:
    std::set<const QNObject*> buffers;
    QNHandleBuf* parentLib = nullptr;
};

}  // namespace qn
