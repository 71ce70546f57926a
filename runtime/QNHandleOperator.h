#pragma once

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

    bool tryOrder(QNScript* s, QNOrder* o);
    bool throwOrder(QNScript* s, QNOrder* o);
    bool catchOrder(QNScript* s, QNOrder* o);
    bool error(QNScript* s, QNOrder* o);
    bool gotoOrder(QNScript* s, QNOrder* o);
    bool ifGoto(QNScript* s, QNOrder* o);
    bool end(QNScript* s, QNOrder* o);
    bool exit(QNScript* s, QNOrder* o);
    bool type(QNScript* s, QNOrder* o);
    bool assign(QNScript* s, QNOrder* o);
    bool addAssign(QNScript* s, QNOrder* o);
    bool subAssign(QNScript* s, QNOrder* o);
    bool mulAssign(QNScript* s, QNOrder* o);
    bool divAssign(QNScript* s, QNOrder* o);
    bool andAssign(QNScript* s, QNOrder* o);
    bool xorAssign(QNScript* s, QNOrder* o);
    bool orAssign(QNScript* s, QNOrder* o);
    bool shlAssign(QNScript* s, QNOrder* o);
    bool shrAssign(QNScript* s, QNOrder* o);
    bool increment(QNScript* s, QNOrder* o);
    bool decrement(QNScript* s, QNOrder* o);
    bool logicalNot(QNScript* s, QNOrder* o);
    bool bitNot(QNScript* s, QNOrder* o);
    bool unaryPlus(QNScript* s, QNOrder* o);
    bool unaryMinus(QNScript* s, QNOrder* o);
    bool add(QNScript* s, QNOrder* o);
    bool sub(QNScript* s, QNOrder* o);
    bool mul(QNScript* s, QNOrder* o);
    bool div(QNScript* s, QNOrder* o);
    bool mod(QNScript* s, QNOrder* o);
    bool shl(QNScript* s, QNOrder* o);
    bool shr(QNScript* s, QNOrder* o);
    bool less(QNScript* s, QNOrder* o);
    bool lessEqual(QNScript* s, QNOrder* o);
    bool greater(QNScript* s, QNOrder* o);
    bool greaterEqual(QNScript* s, QNOrder* o);
    bool equal(QNScript* s, QNOrder* o);
    bool notEqual(QNScript* s, QNOrder* o);
    bool bitAnd(QNScript* s, QNOrder* o);
    bool bitXor(QNScript* s, QNOrder* o);
    bool bitOr(QNScript* s, QNOrder* o);
    bool logicalAnd(QNScript* s, QNOrder* o);
    bool logicalOr(QNScript* s, QNOrder* o);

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
