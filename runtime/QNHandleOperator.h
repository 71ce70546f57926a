#pragma once

#include "runtime/QNHandleOperatorOrders.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"

namespace qn {

class QNBufRegistry;
class QNScriptFuncRegistry;

// The expression and control-flow layer of the script language: assignment,
// compound assignment, arithmetic, comparison, bit and logic operators, jumps,
// script end, try/catch and type inspection. Every expression of a script
// runs through here, so each operator takes its both-numbers path first and
// leaves everything rarer to helpers out of line.
class QNHandleOperator : public QNHandler {
public:
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    QN_ORDERS_QNHandleOperator

private:
    bool assignSlow(QNScript* s, QNOrder* o);
    bool addAssignSlow(QNScript* s, QNOrder* o);
    bool ifGotoSlow(QNScript* s, QNOrder* o);
    bool concat(QNScript* s, QNOrder* o);
    bool divisionByZero(QNOrder* o, const QNText& text);
    // buf << func: the returned data of a script function into a buffer.
    bool bufferShift(QNScript* s, QNOrder* o);

    // Found by name on first use and kept (same script, same lifetime).
    QNLibraryRef<QNBufRegistry> bufLibrary;
    QNLibraryRef<QNScriptFuncRegistry> processLibrary;
};

}  // namespace qn
