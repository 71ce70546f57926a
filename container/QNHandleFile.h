#pragma once

#include <string>

#include "container/QNFile.h"
#include "container/QNHandleFileOrders.h"
#include "container/QNObjectStore.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"

namespace qn {

class QNHandleBuf;

// The file orders: sizes, C streams opened and closed by scripts, whole-block
// reads into buffers, buffer writes, directory chains. Paths and modes go to
// the C library as the script gives them. Streams opened here belong to this
// library instance and close with its script's reset; a script may use its
// own and its ancestors' streams but closes only its own.
class QNHandleFile : public QNHandler {
public:
    QNHandleFile() { resetOnlyAfterUse(); }
    ~QNHandleFile() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // A registered open stream, or null when the open fails.
    container::QNFile* createFile(const std::string& path, const std::string& mode);
    // Closes fp when this library opened it; otherwise does nothing.
    void destroyFile(const QNObject* fp);
    // This script's streams, then the parent chain's.
    bool checkFile(const QNObject* fp) { return findFile(fp) != nullptr; }
    container::QNFile* findFile(const QNObject* fp);

    QN_ORDERS_QNHandleFile

private:
    QNHandleFile* parent();
    QNHandleBuf* getHandleBuf();
    // The stream named by input 1, or the report and the unwind when the
    // handle is not one this script may use. A non-handle raises the
    // conversion error.
    container::QNFile* fileAt(QNArgs& a);

    container::QNObjectStore<container::QNFile> files;
    QNLibraryRef<QNHandleFile> parentLib;
    QNLibraryRef<QNHandleBuf> bufLib;
};

}  // namespace qn
