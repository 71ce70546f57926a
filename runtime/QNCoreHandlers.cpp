#include "runtime/QNCoreHandlers.h"

#include <memory>

#include "runtime/QNScript.h"

// One include and one line per library, in registration order.
#include "container/QNHandleXml.h"
#include "frame/QNHandleCommon.h"
#include "util/QNHandleMath.h"
#include "container/QNHandleBuf.h"
#include "util/QNHandleString.h"

namespace qn {

void registerCoreHandlers(QNScript& s) {
    // QNHandleProcess
    s.regHandler(std::make_unique<QNHandleXml>(), "QNHandleXml");
    s.regHandler(std::make_unique<QNHandleCommon>(), "QNHandleCommon");
    // QNHandleOperator
    s.regHandler(std::make_unique<QNHandleMath>(), "QNHandleMath");
    s.regHandler(std::make_unique<QNHandleBuf>(), "QNHandleBuf");
    // QNHandleArr
    // QNHandleDict
    s.regHandler(std::make_unique<QNHandleString>(), "QNHandleString");
    // QNHandleTime
    // QNHandleNet
    // QNHandleMap
    // QNHandleFile
}

}  // namespace qn
