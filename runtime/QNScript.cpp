#include "runtime/QNScript.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>

#include <tinyxml2.h>

#include "runtime/QNFormat.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderIndex.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScriptHost.h"
#include "runtime/QNStdout.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"

namespace qn {

namespace {

// The text of an element, or null when it has none (malformed mid code).
const char* elementText(const tinyxml2::XMLElement* e) { return e->GetText(); }

// The variables (result included) a fast path reads.
std::size_t fastPathVars(QNFastPath fast) {
    switch (fast) {
    case QNFastPath::kNone:
        return 0;
    case QNFastPath::kAssign:
    case QNFastPath::kAddAssign:
    case QNFastPath::kIncrement:
    case QNFastPath::kDecrement:
    case QNFastPath::kGoto:
        return 2;
    default:
        return 3;
    }
}

}  // namespace

// Every order starts bound to this stand-in, which binds it on its first
// execution and runs it; the run loop itself then never tests a binding.
// Stateless: one instance serves every script.
class QNOrderBinder : public QNHandler {
public:
    bool bindAndRun(QNScript* s, QNOrder* o) { return s->bind(o) && o->binding(s, o); }
};

namespace {
QNOrderBinder orderBinder;
const QNOrderFunction kUnbound{&orderBinder, orderMethod(&QNOrderBinder::bindAndRun)};
}  // namespace

QNScript::QNScript(QNScriptHost* scriptHost, QNProcess* proc, QNScript* parent)
    : host(scriptHost), process(proc), parentScript(parent), sharedIndex(QNOrderIndex::empty()) {
    if (host) host->onRegHandler(this);
}

QNScript::~QNScript() {
    clearOrders();
    varList.clear();
    variables.clear();
    for (auto& library : handlerList) library.reset();
}

QNHandler* QNScript::regHandler(std::unique_ptr<QNHandler> library, const std::string& name) {
    QNHandler* lib = library.get();
    lib->setName(name);
    const auto position = static_cast<uint32_t>(handlerList.size());
    resetList.reserve(handlerList.size() + 1);
    handlerList.push_back(std::move(library));
    resetList.push_back(lib);
    if (ownIndex)
        ownIndex->addLibrary(lib->orders(), name, position);
    else
        sharedIndex = QNOrderIndex::withLibrary(sharedIndex, lib->orders(), name, position);
    lib->init(this);
    return lib;
}

void QNScript::regOrderFunction(const std::string& name, QNOrderFunction function, const char* remark) {
    if (!ownIndex) {
        ownIndex = sharedIndex->copy();
        sharedIndex.reset();
    }
    QNOrderIndex::Slot slot;
    slot.handler = function.handler;
    slot.method = function.method;
    slot.fast = function.fast;
    slot.remark = remark;
    ownIndex->setOrder(name, slot);
}

QNHandler* QNScript::getHandler(const std::string& name) const {
    uint32_t position;
    return index().findLibrary(name, position) ? handlerList[position].get() : nullptr;
}

std::string QNScript::getOrderFunctionRemark(const std::string& name) const {
    const QNOrderIndex::Slot* slot = index().find(name);
    return slot && slot->remark ? std::string(slot->remark) : std::string();
}

QNOrderFunction QNScript::findOrderFunction(const std::string& name) const {
    const QNOrderIndex::Slot* slot = index().find(name);
    return slot ? functionOf(*slot) : QNOrderFunction{};
}

QNOrderFunction QNScript::functionOf(const QNOrderIndex::Slot& slot) const {
    return QNOrderFunction{slot.handler ? slot.handler : handlerList[slot.library].get(), slot.method, slot.fast};
}

QNScript* QNScript::getTopParentScript() const {
    if (!parentScript) return nullptr;
    QNScript* s = parentScript;
    while (s->parentScript) s = s->parentScript;
    return s;
}

QNVar* QNScript::getVar(const std::string& name) const {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.get();
}

std::string QNScript::getVarValue(const std::string& name) const {
    QNVar* v = getVar(name);
    return v ? v->toString() : std::string();
}

void QNScript::stop() {
    running = false;
    orderPos = orderCount;
}

void QNScript::clearOrders() {
    orders.reset();
    orderCount = 0;
}

void QNScript::reset() {
    clearOrders();
    varList.clear();
    variables.clear();
    inBuf.clear();
    outBuf.clear();
    orderPos = orderStatus = 0;
    running = true;
    resetOrderHandler();
}

void QNScript::quickReset() {
    outBuf.clearForRefill();
    for (QNVar* v : varList) v->resetValue();
    orderPos = orderStatus = 0;
    running = true;
    resetOrderHandler();
}

void QNScript::resetOrderHandler() {
    bool dropped = false;
    for (QNHandler* library : resetList) {
        library->reset();
        dropped = dropped || !library->needsReset();
    }
    // A library whose reset does nothing leaves the list for good.
    if (dropped)
        resetList.erase(std::remove_if(resetList.begin(), resetList.end(),
                                       [](const QNHandler* library) { return !library->needsReset(); }),
                        resetList.end());
}

bool QNScript::loadMidCode() {
    reset();
    tinyxml2::XMLDocument* doc = QNXmlMgr::getSingleton().get(url + ".xml");
    const tinyxml2::XMLElement* root = doc ? doc->FirstChildElement() : nullptr;
    if (!root) {
        return loadFailed();
    }
    for (const tinyxml2::XMLElement* v = root->FirstChildElement("v"); v; v = v->NextSiblingElement("v")) {
        const char* name = v->Attribute("n");
        if (!name) {
            return loadFailed();
        }
        const char* t = v->Attribute("t");
        const char* text = elementText(v);
        auto var = std::make_unique<QNVar>();
        if (t && t[0] == 's' && !t[1]) {
            // String constants arrive with their quotation marks.
            std::string value = text ? text : "";
            value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
            var->initValue(value, QNVar::kString);
        } else if (t && t[0] == 'n' && !t[1]) {
            var->initValue(text ? text : "", QNVar::kNumber);
        }
        variables[name] = std::move(var);
    }
    listVariables();
    // One contiguous table: the run loop reaches an order without a load.
    uint32_t count = 0;
    for (const tinyxml2::XMLElement* o = root->FirstChildElement("o"); o; o = o->NextSiblingElement("o")) ++count;
    orders.reset(new QNOrder[count]);
    orderCount = count;
    uint32_t index = 0;
    for (const tinyxml2::XMLElement* o = root->FirstChildElement("o"); o; o = o->NextSiblingElement("o")) {
        const char* name = o->Attribute("n");
        const tinyxml2::XMLElement* result = o->FirstChildElement("o");
        const char* resultName = result ? elementText(result) : nullptr;
        if (!name || !resultName) {
            return loadFailed();
        }
        QNOrder* order = &orders[index++];
        order->binding = kUnbound;
        order->params.push_back(name);
        order->params.push_back(resultName);
        for (const tinyxml2::XMLElement* i = o->FirstChildElement("i"); i; i = i->NextSiblingElement("i")) {
            const char* input = elementText(i);
            if (!input) {
                return loadFailed();
            }
            order->params.push_back(input);
        }
    }
    for (uint32_t i = 0; i < orderCount; ++i) {
        if (!checkParams(&orders[i], i)) {
            return loadFailed();
        }
    }
    return true;
}

bool QNScript::checkParams(QNOrder* order, uint32_t index) {
    order->vars.clear();
    for (std::size_t i = 1; i < order->params.size(); ++i) {
        QNVar* v = getVar(order->params[i]);
        if (!v) {
            reportAt(index, formatArea(1024, texts::kVarMissing.gbk, url.c_str(), order->params[i].c_str()));
            return false;
        }
        order->vars.push_back(v);
    }
    return true;
}

bool QNScript::bind(QNOrder* order) {
    if (const QNOrderIndex::Slot* slot = index().find(order->getName())) {
        order->binding = functionOf(*slot);
        // Too few inputs: the operator itself reports it.
        if (order->vars.size() < fastPathVars(order->binding.fast)) order->binding.fast = QNFastPath::kNone;
        // Either of a pair may be bound first (a jump may reach the if_goto).
        const auto index = static_cast<uint32_t>(order - orders.get());
        if (order->binding.fast == QNFastPath::kIfGoto && index > 0) fuseCompareJump(index - 1);
        fuseCompareJump(index);
        return true;
    }
    QNVar* v = getVar(order->getName());
    if (v && v->getType() == QNVar::kHandle) {
        if (const QNOrderIndex::Slot* exec = index().find("exec@2")) {
            order->funcVar = v;
            order->binding = functionOf(*exec);
            return true;
        }
    }
    onRunError(formatArea(1024, texts::kNotRegistered.gbk, url.c_str(), order->getName().c_str()));
    return false;
}

void QNScript::fuseCompareJump(uint32_t compare) {
    if (compare + 1 >= orderCount) return;
    QNOrder& c = orders[compare];
    const QNOrder& jump = orders[compare + 1];
    if (jump.binding.fast != QNFastPath::kIfGoto || jump.vars[1] != c.vars[0]) return;
    switch (c.binding.fast) {
    case QNFastPath::kLess: c.binding.fast = QNFastPath::kLessIfGoto; break;
    case QNFastPath::kLessEqual: c.binding.fast = QNFastPath::kLessEqualIfGoto; break;
    case QNFastPath::kGreater: c.binding.fast = QNFastPath::kGreaterIfGoto; break;
    case QNFastPath::kGreaterEqual: c.binding.fast = QNFastPath::kGreaterEqualIfGoto; break;
    default: break;
    }
}

void QNScript::listVariables() {
    varList.clear();
    for (auto& entry : variables) varList.push_back(entry.second.get());
}

// A document that fails part way leaves no half-built orders behind: a script
// kept after a failed load (a script function) may still be restarted.
bool QNScript::loadFailed() {
    // The variables read so far stay, and are reset with the script.
    listVariables();
    clearOrders();
    running = false;
    return false;
}

unsigned QNScript::finish() {
    if (!process && host && host->isTraceOn())
        host->onTrace2(formatArea(1024, "%s end", url.c_str()));
    running = false;
    return 0;
}

namespace {

// Memory set aside for the out-of-memory report: when an order has run out,
// formatting and logging the report need a little more, so the reserve is
// given back just before and taken again when memory allows.
class MemoryReserve {
public:
    static bool held() { return block != nullptr; }
    static void take() {
        if (!block) block = new (std::nothrow) char[kSize];
    }
    static void giveBack() {
        delete[] block;
        block = nullptr;
    }

private:
    static constexpr std::size_t kSize = 256 * 1024;
    static inline char* block = nullptr;
};

}  // namespace

void QNScript::reportRaised(const QNOrder* order, const char* text) {
    std::string report =
        formatArea(2048, texts::kRaised.gbk, url.c_str(), order->getName().c_str(), text);
    onRunError(clipArea(report + callText(*order), 2048));
}

void QNScript::reportOutOfMemory(const QNOrder* order) {
    // A script asked for more than the device has (a huge buffer, array
    // or receive size): its order fails and is retried; the game goes on.
    MemoryReserve::giveBack();
    try {
        reportRaised(order, texts::kOutOfMemory.gbk);
    } catch (const std::bad_alloc&) {
        // Not even the reserve was enough: the report is lost, the game is not.
    }
}

void QNScript::traceBegin() { host->onTrace2(formatArea(1024, "%s begin", url.c_str())); }

inline unsigned QNScript::runLoop(unsigned budget) {
    if (!budget) return runUnbounded();
    return fastPaths() ? runFast(budget) : runPlain(budget);
}

unsigned QNScript::runUnbounded() {
    for (;;) {
        sliceSpent = false;
        const unsigned r = fastPaths() ? runFast(kStopSlice) : runPlain(kStopSlice);
        if (r != 1 || !sliceSpent || isStopRequested()) return r;
    }
}

unsigned QNScript::run(unsigned budget) {
    if (!running) return 0;
    // A turn that neither starts the script nor takes the reserve back goes
    // straight to the loop, which catches what its orders raise: this entry,
    // taken by every process every frame, then needs no frame of its own.
    if (orderPos != 0 && MemoryReserve::held()) return runLoop(budget);
    return runPreparing(budget);
}

unsigned QNScript::runPreparing(unsigned budget) {
    if (orderPos == 0 && !process && host && host->isTraceOn()) traceBegin();
    MemoryReserve::take();
    return runLoop(budget);
}

unsigned QNScript::runPlain(uint64_t limit) {
    const uint32_t count = orderCount;
    QNOrder* const table = orders.get();
    QNOrder* current = nullptr;
    try {
        for (uint64_t done = 0; done < limit; ++done) {
            if (orderPos >= count) return finish();
            current = &table[orderPos];
            if (!current->binding(this, current)) return 1;
        }
        sliceSpent = true;
    } catch (const QNScriptError& e) {
        reportRaised(current, e.what());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(current);
    } catch (const std::length_error&) {
        // More than a string or vector may hold: on a 32-bit device that
        // limit comes before the allocator's.
        reportOutOfMemory(current);
    }
    return 1;
}

// The plain loop with the hot operators' all-numbers cases done here: the
// position stays in a register, and such an order costs no call. Each case
// tests exactly what its operator's own fast path tests and otherwise hands
// the order to the operator, so results, statuses and errors are the
// operator's. Computed goto where the compiler has it, a switch elsewhere.
#if defined(__GNUC__)
#define QN_COMPUTED_GOTO 1
#endif

unsigned QNScript::runFast(uint64_t left) {
    const uint32_t count = orderCount;
    QNOrder* const table = orders.get();
    uint32_t pos = orderPos;
    // An operator done here advanced with nextOrder, which zeroes the status;
    // the store waits until someone can see it.
    bool statusZero = false;
    QNOrder* o;
    // The order being called through its function: only those raise.
    QNOrder* current = nullptr;
    try {

#ifdef QN_COMPUTED_GOTO
        static const void* const kTargets[] = {
            &&slow, &&assign, &&addAssign, &&increment, &&decrement, &&add, &&sub, &&mul,
            &&less, &&lessEqual, &&greater, &&greaterEqual, &&gotoOrder, &&ifGoto,
            &&lessIfGoto, &&lessEqualIfGoto, &&greaterIfGoto, &&greaterEqualIfGoto,
        };
        static_assert(sizeof kTargets / sizeof kTargets[0] == static_cast<std::size_t>(QNFastPath::kCount),
                      "one target per fast path");
#define QN_DISPATCH()                                     \
        do {                                                  \
            if (left == 0) goto out;                          \
            if (pos >= count) goto ended;                     \
            o = &table[pos];                                  \
            goto* kTargets[static_cast<uint8_t>(o->binding.fast)]; \
        } while (0)
#else
#define QN_DISPATCH() goto dispatch
#endif
    // An order done: the next one, one less in the budget.
#define QN_NEXT()          \
        do {                   \
            ++pos;             \
            statusZero = true; \
            --left;            \
            QN_DISPATCH();     \
        } while (0)

#ifdef QN_COMPUTED_GOTO
        QN_DISPATCH();
#else
    dispatch:
        if (left == 0) goto out;
        if (pos >= count) goto ended;
        o = &table[pos];
        switch (o->binding.fast) {
        case QNFastPath::kAssign: goto assign;
        case QNFastPath::kAddAssign: goto addAssign;
        case QNFastPath::kIncrement: goto increment;
        case QNFastPath::kDecrement: goto decrement;
        case QNFastPath::kAdd: goto add;
        case QNFastPath::kSub: goto sub;
        case QNFastPath::kMul: goto mul;
        case QNFastPath::kLess: goto less;
        case QNFastPath::kLessEqual: goto lessEqual;
        case QNFastPath::kGreater: goto greater;
        case QNFastPath::kGreaterEqual: goto greaterEqual;
        case QNFastPath::kGoto: goto gotoOrder;
        case QNFastPath::kIfGoto: goto ifGoto;
        case QNFastPath::kLessIfGoto: goto lessIfGoto;
        case QNFastPath::kLessEqualIfGoto: goto lessEqualIfGoto;
        case QNFastPath::kGreaterIfGoto: goto greaterIfGoto;
        case QNFastPath::kGreaterEqualIfGoto: goto greaterEqualIfGoto;
        default: goto slow;
        }
#endif

    assign: {
        QNVar* r = o->vars[0];
        const QNVar* a = o->vars[1];
        if (!a->isPlainNumber() || a->isTmpRef() || !r->isPlainNumber()) goto slow;
        r->setNumber(a->numberValue());
        QN_NEXT();
    }
    addAssign: {
        QNVar* r = o->vars[0];
        const QNVar* a = o->vars[1];
        if (!r->isPlainNumber() || !a->isPlainNumber()) goto slow;
        r->setNumber(r->numberValue() + a->numberValue());
        QN_NEXT();
    }
    increment: {
        QNVar* r = o->vars[0];
        const QNVar* a = o->vars[1];
        if (!a->isPlainNumber() || !r->isPlainNumber()) goto slow;
        r->setNumber(a->numberValue() + 1);
        QN_NEXT();
    }
    decrement: {
        QNVar* r = o->vars[0];
        const QNVar* a = o->vars[1];
        if (!a->isPlainNumber() || !r->isPlainNumber()) goto slow;
        r->setNumber(a->numberValue() - 1);
        QN_NEXT();
    }
    add: {
        // + drops the result's declared type; setClearedNumber does that.
        const QNVar* a = o->vars[1];
        const QNVar* b = o->vars[2];
        if (!a->isPlainNumber() || !b->isPlainNumber()) goto slow;
        o->vars[0]->setClearedNumber(a->numberValue() + b->numberValue());
        QN_NEXT();
    }
    // A binary operator's result r and its inputs' numbers x and y, when
    // all three hold numbers; otherwise the operator runs the order.
#define QN_NUMBERS()                                                                       \
            QNVar* r = o->vars[0];                                                             \
            const QNVar* a = o->vars[1];                                                       \
            const QNVar* b = o->vars[2];                                                       \
            if (!a->isPlainNumber() || !b->isPlainNumber() || !r->isPlainNumber()) goto slow; \
            const double x = a->numberValue(), y = b->numberValue();
#define QN_BINARY(label, expression)                                                       \
        label : {                                                                              \
            QN_NUMBERS()                                                                       \
            r->setNumber(expression);                                                          \
            QN_NEXT();                                                                         \
        }
        QN_BINARY(sub, x - y)
        QN_BINARY(mul, x * y)
        QN_BINARY(less, x < y ? 1.0 : 0.0)
        QN_BINARY(lessEqual, x <= y ? 1.0 : 0.0)
        QN_BINARY(greater, x > y ? 1.0 : 0.0)
        QN_BINARY(greaterEqual, x >= y ? 1.0 : 0.0)
#undef QN_BINARY
        // The comparison, then the if_goto after it just as its own case
        // would run it, reading each variable when that order would: any of
        // them may be one. A budget that ends between them, or an if_goto
        // that needs its operator, goes round as two orders.
#define QN_COMPARE_JUMP(label, expression)                                                 \
        label : {                                                                              \
            QN_NUMBERS()                                                                       \
            const double t = expression;                                                       \
            r->setNumber(t);                                                                   \
            const QNOrder* j = o + 1;                                                          \
            QNVar* jr = j->vars[0];                                                            \
            const QNVar* to = j->vars[2];                                                      \
            if (left == 1 || !to->isPlainNumber() || !(jr->isPlainNumber() || jr->isPlainHandle())) \
                QN_NEXT();                                                                     \
            ++pos;                                                                             \
            statusZero = true;                                                                 \
            --left;                                                                            \
            if (t < 1.0) {                                                                     \
                jr->setNumber(0.0);                                                            \
                QN_NEXT();                                                                     \
            }                                                                                  \
            jr->setNumber(1.0);                                                                \
            pos = saturate<uint32_t>(to->numberValue());                                       \
            --left;                                                                            \
            QN_DISPATCH();                                                                     \
        }
        QN_COMPARE_JUMP(lessIfGoto, x < y ? 1.0 : 0.0)
        QN_COMPARE_JUMP(lessEqualIfGoto, x <= y ? 1.0 : 0.0)
        QN_COMPARE_JUMP(greaterIfGoto, x > y ? 1.0 : 0.0)
        QN_COMPARE_JUMP(greaterEqualIfGoto, x >= y ? 1.0 : 0.0)
#undef QN_COMPARE_JUMP
#undef QN_NUMBERS
    gotoOrder: {
        // A jump leaves the status as it is.
        QNVar* r = o->vars[0];
        const QNVar* to = o->vars[1];
        if (!to->isPlainNumber()) goto slow;
        if (r->isPlainHandle()) {
            // The result keeps its handle, as the operator's own path leaves it.
            pos = saturate<uint32_t>(to->numberValue());
            --left;
            QN_DISPATCH();
        }
        if (!r->isPlainNumber()) goto slow;
        // The target is read before the result is written: they may be one.
        pos = saturate<uint32_t>(to->numberValue());
        r->setNumber(1.0);
        --left;
        QN_DISPATCH();
    }
    ifGoto: {
        QNVar* r = o->vars[0];
        const QNVar* c = o->vars[1];
        const QNVar* to = o->vars[2];
        if (!c->isPlainNumber() || !to->isPlainNumber()) goto slow;
        if (r->isPlainHandle()) {
            // A script's shared result last set by a handle order keeps its
            // handle, as the operator's own path leaves it.
            if (c->numberValue() < 1.0) QN_NEXT();
            pos = saturate<uint32_t>(to->numberValue());
            --left;
            QN_DISPATCH();
        }
        if (!r->isPlainNumber()) goto slow;
        if (c->numberValue() >= 1.0) {
            // As the operator does it: the result first, then the target (the
            // same variable jumps to 1).
            r->setNumber(1.0);
            pos = saturate<uint32_t>(to->numberValue());
            --left;
            QN_DISPATCH();
        }
        r->setNumber(0.0);
        QN_NEXT();
    }

    slow:
        orderPos = pos;
        if (statusZero) {
            orderStatus = 0;
            statusZero = false;
        }
        current = o;
        if (!o->binding(this, o)) return 1;
        pos = orderPos;
        --left;
        QN_DISPATCH();

    out:
        orderPos = pos;
        if (statusZero) orderStatus = 0;
        sliceSpent = true;
        return 1;
    ended:
        orderPos = pos;
        if (statusZero) orderStatus = 0;
        return finish();
    } catch (const QNScriptError& e) {
        reportRaised(current, e.what());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(current);
    } catch (const std::length_error&) {
        // More than a string or vector may hold: on a 32-bit device that
        // limit comes before the allocator's.
        reportOutOfMemory(current);
    }
    return 1;
#undef QN_NEXT
#undef QN_DISPATCH
}

bool QNScript::tryCatch(const std::string& text) {
    lastError = text;
    if (!inTry) return false;
    for (uint32_t i = orderPos + 1; i < orderCount; ++i) {
        if (orders[i].getName() == "catch") {
            orderPos = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

void QNScript::onRunError(const std::string& text) { reportAt(orderPos, text); }

void QNScript::reportAt(uint32_t order, const std::string& text) {
    if (host) host->onScriptError(*this, order, text);
    writeStdout(text);
}

}  // namespace qn
