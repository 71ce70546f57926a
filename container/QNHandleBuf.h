#pragma once

#include <cstddef>

#include "container/QNHandleBufOrders.h"
#include "container/QNObjectStore.h"
#include "runtime/QNBuf.h"
#include "runtime/QNBufRegistry.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNVar.h"

namespace qn {

// The buffer orders: typed reads and writes, strings, handles, positioning,
// appending, and the pack format (pack / bufFormat). Buffers made here belong
// to this library instance and die with its script's reset; a script may use
// its own and its ancestors' buffers.
class QNHandleBuf : public QNHandler, public QNBufRegistry {
public:
    QNHandleBuf() { resetOnlyAfterUse(); }
    ~QNHandleBuf() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // Used by other libraries (common, process, file, net orders) to validate
    // a buffer handle: this script's buffers, then the parent chain's.
    bool checkBuf(const QNObject* buf) { return findBuf(buf) != nullptr; }
    // The buffer behind a handle valid for this script, or null.
    container::QNBuf* findBuf(const QNObject* buf) override { return lookUp(buf); }
    // findBuf without the virtual call, the script's own buffers inline:
    // nearly every lookup ends there.
    container::QNBuf* lookUp(const QNObject* buf) {
        if (container::QNBuf* own = buffers.find(buf)) return own;
        return findInParents(buf);
    }
    // A new empty buffer owned by this library until its reset.
    container::QNBuf* createBuf();

    QN_ORDERS_QNHandleBuf

private:
    QNHandleBuf* parent();
    container::QNBuf* findInParents(const QNObject* buf);
    template <class Write>
    bool writeNumber(QNArgs& a, Write write);
    template <class T>
    bool readNumber(QNArgs& a, bool (container::QNBuf::*read)(T&));

    container::QNObjectStore<container::QNBuf> buffers;
    QNLibraryRef<QNHandleBuf> parentLib;
};

// The buffer behind input i when `buffers` (the script's buffer library, null
// when it has none) lets the script use it; otherwise the report of `invalid`
// and the unwind. A non-handle input raises the conversion error. Inline:
// every buffer order of every library passes here.
inline container::QNBuf* bufArg(QNArgs& a, QNHandleBuf* buffers, unsigned i,
                                const QNText& invalid = texts::kInvalidBuf) {
    const QNObject* handle = a.handle(i);
    return a.check(buffers ? buffers->lookUp(handle) : nullptr, invalid);
}

}  // namespace qn
