#include "runtime/QNCoreHandlers.h"

#include <memory>

#include "runtime/QNScript.h"

// One include and one line per library, in registration order.

namespace qn {

void registerCoreHandlers(QNScript& s) {
    // QNHandleProcess
    // QNHandleXml
    // QNHandleCommon
    // QNHandleOperator
    // QNHandleMath
    // QNHandleBuf
    // QNHandleArr
    // QNHandleDict
    // QNHandleString
    // QNHandleTime
    // QNHandleNet
    // QNHandleMap
    // QNHandleFile
}

}  // namespace qn
