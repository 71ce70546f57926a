#include "container/QNHandleBuf.h"

namespace qn {

QNHandleBuf::~QNHandleBuf() { reset(); }

void QNHandleBuf::reset() {
    for (const QNObject* b : buffers) delete static_cast<const container::QNBuf*>(b);
    buffers.clear();
}

bool QNHandleBuf::checkBuf(const QNObject* buf) {
    if (buffers.count(buf)) return true;
    if (!parentLib) parentLib = dynamic_cast<QNHandleBuf*>(getParentLibrary());
    return parentLib && parentLib->checkBuf(buf);
}

container::QNBuf* QNHandleBuf::createBuf() {
    auto* b = new container::QNBuf;  // owned by `buffers` until reset
    buffers.insert(b);
    return b;
}

}  // namespace qn
