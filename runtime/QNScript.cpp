#include "runtime/QNScript.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <stdexcept>

#include <tinyxml2.h>

#include "runtime/QNFastPaths.h"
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
#define QN_FAST_VARS(kind, body, vars) \
    case QNFastPath::k##kind:          \
        return vars;
        QN_FAST_OPERATORS(QN_FAST_VARS)
        QN_FAST_JUMPS(QN_FAST_VARS)
#undef QN_FAST_VARS
    case QNFastPath::kNone:
    case QNFastPath::kEnd:
    case QNFastPath::kCount:
        return 0;
    default:
        return 3;
    }
}

}  // namespace

inline bool QNScript::call(QNScript* s, QNOrder* o) {
    // The stand-in below has no bit; it marks the library it binds to.
    s->usedLibraries |= o->binding.handler->useBit;
    return o->binding(s, o);
}

// Every order starts bound to this stand-in, which binds it on its first
// execution and runs it; the run loop itself then never tests a binding.
// Stateless: one instance serves every script.
class QNOrderBinder : public QNHandler {
public:
    bool bindAndRun(QNScript* s, QNOrder* o) { return s->bind(o) && QNScript::call(s, o); }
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
    resetRest.reserve(resetRest.size() + 1);
    handlerList.push_back(std::move(library));
    if (position < 64) {
        const uint64_t bit = uint64_t(1) << position;
        lib->useMask = &usedLibraries;
        lib->useBit = bit;
        // Used from the start: whatever it holds from before is reset once.
        usedLibraries |= bit;
        (lib->resetsOnlyAfterUse() ? resetAfterUse : resetAlways) |= bit;
    } else {
        resetRest.push_back(lib);
    }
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
    // Orders mark their library as used in the running script's word, by
    // the library's bit: another script's library is then reset every time.
    QNHandler* lib = function.handler;
    if (lib && lib->useMask && lib->useMask != &usedLibraries) {
        QNScript* owner = lib->getScript();
        if (owner && (owner->resetAfterUse & lib->useBit)) {
            owner->resetAfterUse &= ~lib->useBit;
            owner->resetAlways |= lib->useBit;
        }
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
    uint64_t due = resetAlways | (usedLibraries & resetAfterUse);
    usedLibraries = 0;
    while (due) {
        const uint64_t bit = due & (~due + 1);
        due ^= bit;
        QNHandler* library = handlerList[static_cast<std::size_t>(__builtin_ctzll(bit))].get();
        library->reset();
        // A library whose reset does nothing is skipped from then on.
        if (!library->needsReset()) {
            resetAlways &= ~bit;
            resetAfterUse &= ~bit;
        }
    }
    if (resetRest.empty()) return;
    bool dropped = false;
    for (QNHandler* library : resetRest) {
        library->reset();
        dropped = dropped || !library->needsReset();
    }
    if (dropped)
        resetRest.erase(std::remove_if(resetRest.begin(), resetRest.end(),
                                       [](const QNHandler* library) { return !library->needsReset(); }),
                        resetRest.end());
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
    // One more: the run loop's end mark.
    orders.reset(new QNOrder[count + 1]);
    orders[count].binding.fast = QNFastPath::kEnd;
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
#define QN_FUSE(pair, compare, body)                  \
    case QNFastPath::k##compare:                      \
        c.binding.fast = QNFastPath::k##pair;         \
        break;
        QN_FAST_PAIRS(QN_FUSE)
#undef QN_FUSE
    default:
        break;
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
            if (!call(this, current)) return 1;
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
// order stays in a register, and such an order costs no call. Each runs the
// body its operator tries first (QNFastPaths.h) and otherwise hands the order
// to the operator, so results, statuses and errors are the operator's. Every
// compiler the core is built with has computed goto (labels as values).
#if !defined(__GNUC__)
#error "the run loop needs computed goto (GCC or Clang)"
#endif

unsigned QNScript::runFast(uint64_t left) {
    const uint32_t count = orderCount;
    QNOrder* const table = orders.get();
    uint32_t pos = orderPos;
    // An operator done here advanced with nextOrder, which zeroes the status;
    // the store waits until someone can see it.
    bool statusZero = false;
    QNOrder* o = nullptr;
    // The order being called through its function: only those raise.
    QNOrder* current = nullptr;
    try {
        static const void* const kTargets[] = {
            &&slow,
#define QN_FAST_TARGET(kind, a, b) &&fast##kind,
            QN_FAST_OPERATORS(QN_FAST_TARGET) QN_FAST_JUMPS(QN_FAST_TARGET) QN_FAST_PAIRS(QN_FAST_TARGET)
#undef QN_FAST_TARGET
            &&fastEnd,
        };
        static_assert(sizeof kTargets / sizeof kTargets[0] == static_cast<std::size_t>(QNFastPath::kCount),
                      "one target per fast path");
        // The order at o. The table ends in a mark (kEnd), so going on from
        // the last order needs no test of the position.
#define QN_GO() goto* kTargets[static_cast<uint8_t>(o->binding.fast)]
        // An order done: the next one, one less in the budget.
#define QN_NEXT()                      \
        do {                               \
            ++o;                           \
            statusZero = true;             \
            if (--left == 0) goto outHere; \
            QN_GO();                       \
        } while (0)
        // A jump to order `to` (past the end: the script ends), one less in
        // the budget.
#define QN_JUMP(to)                        \
        do {                                   \
            pos = (to);                        \
            if (--left == 0) goto out;         \
            if (pos >= count) goto ended;      \
            o = table + pos;                   \
            QN_GO();                           \
        } while (0)
        // The jump of order o to the order numbered x; the one it took last
        // time by a compare (see QNOrder::jumpFrom).
#define QN_JUMP_TO(x)                                    \
        do {                                                 \
            const double x_ = (x);                           \
            if (__builtin_expect(x_ == o->jumpFrom, 1)) {    \
                o = o->jumpTo;                               \
                if (--left == 0) goto outHere;               \
                QN_GO();                                     \
            }                                                \
            pos = saturate<uint32_t>(x_);                    \
            if (pos < count) {                               \
                o->jumpFrom = x_;                            \
                o->jumpTo = table + pos;                     \
            }                                                \
            QN_JUMP(pos);                                    \
        } while (0)

        if (pos >= count) goto ended;
        o = table + pos;
        QN_GO();

#define QN_FAST_OPERATOR(kind, body, vars) \
    fast##kind:                                \
        if (!fast::body(*o)) goto slow;        \
        QN_NEXT();
        QN_FAST_OPERATORS(QN_FAST_OPERATOR)
#undef QN_FAST_OPERATOR

    fastGoto: {
        double to;
        if (!fast::gotoOrder(*o, to)) goto slow;
        QN_JUMP_TO(to);
    }
    fastIfGoto: {
        double to;
        switch (fast::ifGoto(*o, to)) {
        case fast::Jump::kGeneral: goto slow;
        case fast::Jump::kNext: QN_NEXT();
        case fast::Jump::kTo: QN_JUMP_TO(to);
        }
    }

        // The comparison, then the if_goto after it just as its own case
        // would run it, on the comparison's result (its condition): any
        // variable may be one. A budget that ends between them, or an
        // if_goto that needs its operator, goes round as two orders.
#define QN_FAST_PAIR(kind, compare, body)                                          \
    fast##kind: {                                                                      \
        if (!fast::body(*o)) goto slow;                                                \
        if (left == 1) QN_NEXT();                                                      \
        double to;                                                                     \
        const fast::Jump jump = fast::jumpOn(o[1], o->vars[0]->numberValue() >= 1.0, to); \
        if (jump == fast::Jump::kGeneral) QN_NEXT();                                   \
        ++o;                                                                           \
        statusZero = true;                                                             \
        --left;                                                                        \
        if (jump == fast::Jump::kNext) QN_NEXT();                                      \
        QN_JUMP_TO(to);                                                                \
    }
        QN_FAST_PAIRS(QN_FAST_PAIR)
#undef QN_FAST_PAIR

    fastEnd:
        pos = count;
        goto ended;

    slow:
        orderPos = static_cast<uint32_t>(o - table);
        if (statusZero) {
            orderStatus = 0;
            statusZero = false;
        }
        current = o;
        if (!call(this, o)) return 1;
        // Most orders go on to the next one: a predicted test then lets the
        // next order's dispatch start before the position it stored is read
        // back.
        if (__builtin_expect(orderPos == static_cast<uint32_t>(o - table) + 1, 1)) {
            ++o;
            if (--left == 0) goto outHere;
            QN_GO();
        }
        QN_JUMP(orderPos);

    outHere:
        pos = static_cast<uint32_t>(o - table);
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
#undef QN_JUMP
#undef QN_JUMP_TO
#undef QN_GO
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
