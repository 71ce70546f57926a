#include "runtime/QNHandleOperator.h"

#include <cstdint>
#include <string>

#include "runtime/QNBuf.h"
#include "runtime/QNBufRegistry.h"
#include "runtime/QNFastPaths.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNScriptFuncRegistry.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

using namespace texts;

constexpr QNText kTexts[] = {kDivZero, kDivAssignZero, kModZero, kInvalidBuf, kInvalidFunc};

#include "runtime/QNHandleOperatorTable.h"

// The general paths of the hot operators stay out of line, so that the
// all-numbers path compiles to a leaf without a stack frame.
#define QN_OUT_OF_LINE __attribute__((noinline))

constexpr uint32_t kNumber = QNVar::kNumber;
constexpr uint32_t kString = QNVar::kString;

// The resolved variable when it holds a number, else null.
inline const QNVar* numberVar(const QNVar* v) { return v->numberVar(); }

// The integer view of an operand for the bitwise orders. A number goes through saturate, since a
// plain cast of a double outside the uint32_t range is undefined in C++; any other type is left to
// toUint.
inline uint32_t uintOf(const QNVar* v) {
    if (const QNVar* n = numberVar(v)) return saturate<uint32_t>(n->numberValue());
    return v->toUint();
}

// A number is true from 1 up; a string when its leading integer is not 0.
inline bool truth(const QNVar* v) {
    // uint of a number is non-zero exactly from 1 up (NaN compares false).
    if (const QNVar* n = numberVar(v)) return n->numberValue() >= 1.0;
    return v->toUint() != 0;
}

// The count is taken modulo 256; from 32 on every bit is shifted out.
inline uint32_t shiftLeft(uint32_t x, uint32_t count) {
    // A count of 258 becomes 2, so 3 turns into 12; a count of 40 stays 40 and gives 0. The test
    // against 32 is needed because C++ leaves a shift by the full width or more undefined.
    count %= 256;
    return count < 32 ? x << count : 0;
}

// The operand is unsigned, so zeros enter from the left: 4294967295 shifted by 31 gives 1.
inline uint32_t shiftRight(uint32_t x, uint32_t count) {
    count %= 256;
    return count < 32 ? x >> count : 0;
}

// An integer value in the 64-bit range prints as "%lld", anything else with
// a decimal point (or as inf/nan): the test numberText makes.
inline bool printsAsInteger(double x) {
    // The range is tested before the cast, because casting a double that long long cannot hold is
    // undefined. 2^63 is the first value too large, hence the strict compare; NaN fails both
    // compares. 3.0 passes, 0.5 and 1e19 do not.
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0 &&
           static_cast<double>(static_cast<long long>(x)) == x;
}

// Equality is textual; two numbers only need their texts when neither
// prints as an integer and they differ.
bool sameTextSlow(const QNVar* a, const QNVar* b) { return a->toString() == b->toString(); }

inline bool sameText(const QNVar* a, const QNVar* b) {
    const QNVar* x = numberVar(a);
    const QNVar* y = numberVar(b);
    if (x && y) {
        double p = x->numberValue(), q = y->numberValue();
        if (p == q) return true;
        // Two different integers have different texts, and an integer's text has no decimal point,
        // so 2 against 2.5 is settled here. Two fractions such as 0.3 and 0.1 + 0.2 differ as
        // doubles yet may print alike, so their texts decide.
        if (printsAsInteger(p) || printsAsInteger(q)) return false;
    }
    return sameTextSlow(a, b);
}

// An operator's last line: the number written into its result variable
// (typed by the write when it has no type), and on to the next order.
inline bool finishNumber(QNScript* s, QNVar* r, double x) {
    r->setNumber(x);
    s->nextOrder();
    return true;
}

// Comparison and logic orders hand scripts their truth value as the number 1 or 0.
inline bool writeBool(QNScript* s, QNVar* r, bool x) { return finishNumber(s, r, x ? 1.0 : 0.0); }

// An order its fast path did: on to the next.
inline bool advance(QNScript* s) {
    s->nextOrder();
    return true;
}

}  // namespace

QNOrderTable QNHandleOperator::orders() const { return orderTable(kOrders); }
QNTextList QNHandleOperator::texts() const { return textList(kTexts); }

// ---- try / catch, jumps, end, type ----

bool QNHandleOperator::tryOrder(QNScript* s, QNOrder* o) {
    s->startTry();
    return finishNumber(s, o->vars[0], 1);
}

// Sends the text of vars[1] through the same onRunError the failing operators use, so a thrown
// message and a division by zero reach a catch by one route.
bool QNHandleOperator::throwOrder(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    o->vars[0]->setType(kNumber);
    // An open try block moves the script to its catch; either way this
    // order's turn ends here.
    onRunError(o, o->vars[1]->toString());
    return false;
}

bool QNHandleOperator::catchOrder(QNScript* s, QNOrder* o) {
    s->closeTry();
    return finishNumber(s, o->vars[0], 1);
}

bool QNHandleOperator::error(QNScript* s, QNOrder* o) {
    QNVar* r = o->vars[0];
    // The type is set before the value because setValue goes by the type it finds: text put into a
    // number would be parsed.
    r->setType(kString);
    r->setValue(s->catchError());
    s->nextOrder();
    return true;
}

bool QNHandleOperator::gotoOrder(QNScript* s, QNOrder* o) {
    if (!needs(1, s, o)) return false;
    double to;
    if (fast::gotoOrder(*o, to)) {
        s->setOrderPos(saturate<uint32_t>(to));
        return true;
    }
    uint32_t target = saturate<uint32_t>(o->vars[1]->toNumber());
    QNVar* r = o->vars[0];
    r->setNumber(1.0);
    s->setOrderPos(target);  // past the end: the script ends
    return true;
}

bool QNHandleOperator::ifGoto(QNScript* s, QNOrder* o) {
    if (o->vars.size() <= 2) return tooFew(2, s, o);
    double to;
    switch (fast::ifGoto(*o, to)) {
    case fast::Jump::kNext:
        return advance(s);
    case fast::Jump::kTo:
        s->setOrderPos(saturate<uint32_t>(to));
        return true;
    default:
        return ifGotoSlow(s, o);
    }
}

bool QNHandleOperator::ifGotoSlow(QNScript* s, QNOrder* o) {
    QNVar* r = o->vars[0];
    // An untaken jump returns here, so vars[2] is converted only when the jump is made.
    if (!truth(o->vars[1])) return finishNumber(s, r, 0);
    uint32_t target = saturate<uint32_t>(o->vars[2]->toNumber());
    r->setNumber(1.0);
    s->setOrderPos(target);
    return true;
}

bool QNHandleOperator::end(QNScript* s, QNOrder*) {
    // The order count is one past the last order's index, so nothing is left to run. No result is
    // written, and vars is never looked at.
    s->setOrderPos(s->getOrderCount());
    return true;
}

bool QNHandleOperator::exit(QNScript* s, QNOrder* o) { return end(s, o); }

bool QNHandleOperator::type(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    // Taken before r changes type, because r may be the very variable asked about.
    uint32_t t = o->vars[1]->getType();
    QNVar* r = o->vars[0];
    r->setType(kString);
    // Anything that is neither text nor number reports "null", a handle included.
    r->setValue(t == kString ? "string" : t == kNumber ? "number" : "null");
    s->nextOrder();
    return true;
}

// ---- assignment ----

bool QNHandleOperator::assign(QNScript* s, QNOrder* o) {
    if (o->vars.size() <= 1) return tooFew(1, s, o);
    return fast::assign(*o) ? advance(s) : assignSlow(s, o);
}

bool QNHandleOperator::assignSlow(QNScript* s, QNOrder* o) {
    QNVar* r = o->vars[0];
    QNVar* src = o->vars[1];
    if (src->isTmpRef()) {
        // The end of the chain, not src itself: `a = a` on a temporary
        // reference must keep the link, not drop it.
        r->ref(*src->getInst(), false);
    } else {
        // In each case the type goes in before the value, so that setValue finds the type it is
        // meant to store. A source of no type matches no case: r keeps what it had, and the script
        // still moves on.
        switch (src->getType()) {
        case kNumber:
            r->setType(kNumber);
            r->setValue(src->toNumber());
            break;
        case kString:
            r->setType(kString);
            r->setValue(src->toString());
            break;
        case QNVar::kHandle:
            r->setType(QNVar::kHandle);
            r->setValue(src->toHandle());
            break;
        default:
            break;
        }
    }
    s->nextOrder();
    return true;
}

bool QNHandleOperator::addAssign(QNScript* s, QNOrder* o) {
    if (o->vars.size() <= 1) return tooFew(1, s, o);
    return fast::addAssign(*o) ? advance(s) : addAssignSlow(s, o);
}

bool QNHandleOperator::addAssignSlow(QNScript* s, QNOrder* o) {
    QNVar* r = o->vars[0];
    QNVar* b = o->vars[1];
    uint32_t bt = b->getType();
    // An untyped r acts as an empty start and takes over b's type and value: adding "x" to it
    // gives "x", adding 5 gives the number 5. If b is a handle or has no type either, r stays as
    // it is.
    if (r->getType() == QNVar::kNone) {
        if (bt == kNumber || bt == kString) {
            r->setType(bt);
            r->setValue(*b);
        }
    } else if (r->getType() == kNumber && bt == kNumber) {
        // Numbers reach this line when one of them was not plain; they are still summed, not
        // joined.
        r->setValue(r->toNumber() + b->toNumber());
    } else {
        // A string grows; a number takes the joined text parsed (5 += "3" is 53).
        std::string text = r->toString();
        // With r = "a" and b = 5 the text becomes "a5". It is built apart from r, so r is written
        // once, after both operands have been read.
        text += b->toString();
        r->setValue(text);
    }
    s->nextOrder();
    return true;
}

namespace {

// Shared body of -= and *=. Both operands are converted before r is written, so a variable
// combined with itself works: a -= a gives 0.
template <class Op>
inline bool numericAssign(QNScript* s, QNOrder* o, Op op) {
    QNVar* r = o->vars[0];
    double a = r->toNumber(), b = o->vars[1]->toNumber();
    return finishNumber(s, r, op(a, b));
}

// As numericAssign, but on 32-bit unsigned views: 6 &= 3 gives 2. The result is stored as a number
// from 0 to 4294967295, never a negative one.
template <class Op>
inline bool bitwiseAssign(QNScript* s, QNOrder* o, Op op) {
    QNVar* r = o->vars[0];
    uint32_t a = uintOf(r), b = uintOf(o->vars[1]);
    return finishNumber(s, r, static_cast<uint32_t>(op(a, b)));
}

}  // namespace

bool QNHandleOperator::subAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && numericAssign(s, o, [](double a, double b) { return a - b; });
}

bool QNHandleOperator::mulAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && numericAssign(s, o, [](double a, double b) { return a * b; });
}

bool QNHandleOperator::divAssign(QNScript* s, QNOrder* o) {
    if (!needs(1, s, o)) return false;
    QNVar* r = o->vars[0];
    double a = r->toNumber(), b = o->vars[1]->toNumber();
    // Tested before dividing, since a double division would quietly give inf or NaN. The compare
    // also catches -0.0. On this path r is not written and keeps its old value.
    if (b == 0) return divisionByZero(o, kDivAssignZero);
    return finishNumber(s, r, a / b);
}

bool QNHandleOperator::andAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && bitwiseAssign(s, o, [](uint32_t a, uint32_t b) { return a & b; });
}

bool QNHandleOperator::xorAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && bitwiseAssign(s, o, [](uint32_t a, uint32_t b) { return a ^ b; });
}

bool QNHandleOperator::orAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && bitwiseAssign(s, o, [](uint32_t a, uint32_t b) { return a | b; });
}

// Unlike <<, this order has no buffer form: vars[0] is always taken as an integer. 1 <<= 4 gives
// 16.
bool QNHandleOperator::shlAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && bitwiseAssign(s, o, shiftLeft);
}

bool QNHandleOperator::shrAssign(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && bitwiseAssign(s, o, shiftRight);
}

// ---- unary ----

namespace {

// Handles what the inline path declined, such as a string operand. Keeping it out of line keeps
// the conversion and its stack frame out of the number path.
template <class Op>
QN_OUT_OF_LINE bool unaryGeneral(QNScript* s, QNOrder* o, Op op) {
    return finishNumber(s, o->vars[0], op(o->vars[1]->toNumber()));
}

}  // namespace

bool QNHandleOperator::increment(QNScript* s, QNOrder* o) {
    if (o->vars.size() <= 1) return tooFew(1, s, o);
    return fast::increment(*o) ? advance(s) : unaryGeneral(s, o, [](double a) { return a + 1; });
}

bool QNHandleOperator::decrement(QNScript* s, QNOrder* o) {
    if (o->vars.size() <= 1) return tooFew(1, s, o);
    return fast::decrement(*o) ? advance(s) : unaryGeneral(s, o, [](double a) { return a - 1; });
}

bool QNHandleOperator::logicalNot(QNScript* s, QNOrder* o) {
    // The converted number is compared with 0 exactly: 0 gives 1, while 2, -1 and 0.5 give 0.
    return needs(1, s, o) && writeBool(s, o->vars[0], o->vars[1]->toNumber() == 0);
}

bool QNHandleOperator::bitNot(QNScript* s, QNOrder* o) {
    // The flipped bits stay unsigned, so ~5 comes out as 4294967290 and not as -6.
    return needs(1, s, o) && finishNumber(s, o->vars[0], static_cast<uint32_t>(~uintOf(o->vars[1])));
}

bool QNHandleOperator::unaryPlus(QNScript* s, QNOrder* o) {
    // The conversion to a number is the whole effect; the value itself is not changed.
    return needs(1, s, o) && finishNumber(s, o->vars[0], o->vars[1]->toNumber());
}

bool QNHandleOperator::unaryMinus(QNScript* s, QNOrder* o) {
    return needs(1, s, o) && finishNumber(s, o->vars[0], -o->vars[1]->toNumber());
}

// ---- binary ----

namespace {

// The converting twin of numeric: both inputs are read, left one first, before the result is
// written, so the result may overlay either of them.
template <class Op>
QN_OUT_OF_LINE bool numericGeneral(QNScript* s, QNOrder* o, Op op) {
    double a = o->vars[1]->toNumber(), b = o->vars[2]->toNumber();
    return finishNumber(s, o->vars[0], op(a, b));
}

// The fast path first, then the general one; op gives a double for
// arithmetic and 1 or 0 for comparisons.
template <bool (*FastPath)(const QNOrder&), class Op>
inline bool numeric(QNScript* s, QNOrder* o, Op op) {
    return FastPath(*o) ? advance(s) : numericGeneral(s, o, op);
}

template <bool (*FastPath)(const QNOrder&), class Op>
inline bool compare(QNScript* s, QNOrder* o, Op op) {
    return numeric<FastPath>(s, o, [op](double a, double b) { return op(a, b) ? 1.0 : 0.0; });
}

// Shared body of the two-input bit orders. It has no plain-number path of its own; uintOf tells
// numbers from the rest. 12 & 10 gives 8.
template <class Op>
inline bool bitwise(QNScript* s, QNOrder* o, Op op) {
    uint32_t a = uintOf(o->vars[1]), b = uintOf(o->vars[2]);
    return finishNumber(s, o->vars[0], static_cast<uint32_t>(op(a, b)));
}

}  // namespace

bool QNHandleOperator::add(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    if (fast::add(*o)) return advance(s);
    const QNVar* a = numberVar(o->vars[1]);
    const QNVar* b = a ? numberVar(o->vars[2]) : nullptr;
    if (!b) return concat(s, o);
    // The result drops its declared type: two numbers make a number.
    o->vars[0]->setClearedNumber(a->numberValue() + b->numberValue());
    s->nextOrder();
    return true;
}

bool QNHandleOperator::concat(QNScript* s, QNOrder* o) {
    // Inputs first: the result may be one of them, and clearType would wipe it.
    std::string text = o->vars[1]->toString();
    text += o->vars[2]->toString();
    QNVar* r = o->vars[0];
    // Clearing first lets a result that was a number become a string; otherwise setValue could
    // parse the joined text back into a number.
    r->clearType();
    r->setType(kString);
    r->setValue(text);
    s->nextOrder();
    return true;
}

bool QNHandleOperator::sub(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? numeric<fast::sub>(s, o, [](double a, double b) { return a - b; }) : tooFew(2, s, o);
}

bool QNHandleOperator::mul(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? numeric<fast::mul>(s, o, [](double a, double b) { return a * b; }) : tooFew(2, s, o);
}

bool QNHandleOperator::div(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    double a = o->vars[1]->toNumber(), b = o->vars[2]->toNumber();
    // The divisor is checked after conversion, so a string that converts to 0 is refused as well.
    // Past this point the division is in doubles: 7 / 2 gives 3.5.
    if (b == 0) return divisionByZero(o, kDivZero);
    return finishNumber(s, o->vars[0], a / b);
}

bool QNHandleOperator::mod(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    // The remainder is taken on 32-bit signed integers, and its sign follows the left operand: -7
    // % 3 gives -1. The zero test must come after toInt, as it is the converted divisor that %
    // uses.
    int32_t a = o->vars[1]->toInt(), b = o->vars[2]->toInt();
    if (b == 0) return divisionByZero(o, kModZero);
    // INT32_MIN % -1 traps on common hardware; its remainder is 0.
    return finishNumber(s, o->vars[0], b == -1 ? 0 : a % b);
}

// Common end of /, /= and %. It always returns false, so a caller can return its result directly,
// and it leaves the result variable alone.
bool QNHandleOperator::divisionByZero(QNOrder* o, const QNText& text) {
    onRunError(o, text.gbk);
    return false;
}

bool QNHandleOperator::shl(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    // The left operand's type picks the meaning: a handle means buf << func, anything else an
    // integer shift. This has to be decided before bitwise, whose conversion raises on a handle.
    if (o->vars[1]->getType() == QNVar::kHandle) return bufferShift(s, o);
    return bitwise(s, o, shiftLeft);
}

// There is no buffer form in this direction, so a handle on the left gets no special treatment.
bool QNHandleOperator::shr(QNScript* s, QNOrder* o) { return needs(2, s, o) && bitwise(s, o, shiftRight); }

bool QNHandleOperator::less(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? compare<fast::less>(s, o, [](double a, double b) { return a < b; }) : tooFew(2, s, o);
}

bool QNHandleOperator::lessEqual(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? compare<fast::lessEqual>(s, o, [](double a, double b) { return a <= b; }) : tooFew(2, s, o);
}

bool QNHandleOperator::greater(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? compare<fast::greater>(s, o, [](double a, double b) { return a > b; }) : tooFew(2, s, o);
}

bool QNHandleOperator::greaterEqual(QNScript* s, QNOrder* o) {
    return o->vars.size() > 2 ? compare<fast::greaterEqual>(s, o, [](double a, double b) { return a >= b; }) : tooFew(2, s, o);
}

// Because texts are compared, 1 == "1" gives 1, but 1 == "1.0" gives 0, the number 1 having no
// decimal point in its text.
bool QNHandleOperator::equal(QNScript* s, QNOrder* o) {
    return needs(2, s, o) && writeBool(s, o->vars[0], sameText(o->vars[1], o->vars[2]));
}

// Negates the same test that equal uses, so the two orders cannot disagree about a pair.
bool QNHandleOperator::notEqual(QNScript* s, QNOrder* o) {
    return needs(2, s, o) && writeBool(s, o->vars[0], !sameText(o->vars[1], o->vars[2]));
}

bool QNHandleOperator::bitAnd(QNScript* s, QNOrder* o) {
    return needs(2, s, o) && bitwise(s, o, [](uint32_t a, uint32_t b) { return a & b; });
}

bool QNHandleOperator::bitXor(QNScript* s, QNOrder* o) {
    return needs(2, s, o) && bitwise(s, o, [](uint32_t a, uint32_t b) { return a ^ b; });
}

bool QNHandleOperator::bitOr(QNScript* s, QNOrder* o) {
    return needs(2, s, o) && bitwise(s, o, [](uint32_t a, uint32_t b) { return a | b; });
}

// Both inputs are always converted, so a handle raises on either side.
bool QNHandleOperator::logicalAnd(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    // Both truths go into variables first: writing the calls straight into a && b would skip the
    // second one when the first is false.
    bool a = truth(o->vars[1]), b = truth(o->vars[2]);
    return writeBool(s, o->vars[0], a && b);
}

bool QNHandleOperator::logicalOr(QNScript* s, QNOrder* o) {
    if (!needs(2, s, o)) return false;
    // The result is 1 or 0, not one of the operands: 5 || 0 gives 1, and 0.5 || 0 gives 0, as 0.5
    // is below the threshold.
    bool a = truth(o->vars[1]), b = truth(o->vars[2]);
    return writeBool(s, o->vars[0], a || b);
}

// ---- buf << func ----

bool QNHandleOperator::bufferShift(QNScript* s, QNOrder* o) {
    QNBufRegistry* buffers = bufLibrary.get(s, "QNHandleBuf");
    container::QNBuf* buf = buffers ? buffers->findBuf(o->vars[1]->toHandle()) : nullptr;
    if (!buf) {
        onRunError(o, kInvalidBuf.gbk);
        return false;
    }
    QNScriptFuncRegistry* functions = processLibrary.get(s, "QNHandleProcess");
    QNScript* func = functions ? functions->findScriptFunc(o->vars[2]->toHandle()) : nullptr;
    if (!func) {
        onRunError(o, kInvalidFunc.gbk);
        return false;
    }
    buf->copyReturn(func->getOutBuf());
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    r->setValue(buf);
    s->nextOrder();
    return true;
}

}  // namespace qn
