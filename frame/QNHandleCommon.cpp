#include "frame/QNHandleCommon.h"

#include <cinttypes>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "container/QNHandleBuf.h"
#include "frame/QNFrameTexts.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNFormat.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"

namespace qn {

namespace {

using namespace texts;

constexpr QNText kTexts[] = {kInvalidBuf, kInvalidGlobalKey, kJoinTooDeep};

#include "frame/QNHandleCommonTable.h"

// A joined script runs inside the joining order on the native stack, so a
// script that joins itself must be stopped before the stack is exhausted;
// the same bound as script-function calls.
constexpr unsigned kMaxJoinDepth = 200;
// One counter for all instances, since nested scripts may join through different ones.
unsigned joinDepth = 0;  // joined scripts running now (script thread only)

}  // namespace

QNOrderTable QNHandleCommon::orders() const { return orderTable(kOrders); }
QNTextList QNHandleCommon::texts() const { return textList(kTexts); }

QNHandleCommon::~QNHandleCommon() { reset(); }

// Also drops a joined script that has not finished.
void QNHandleCommon::reset() {
    waitDone = false;
    joined.reset();
}

const container::QNBuf* QNHandleCommon::optionalBuf(QNArgs& a, unsigned index) {
    if (!a.has(index)) return nullptr;
    return bufArg(a, buffers.get(script, "QNHandleBuf"), index);
}

bool QNHandleCommon::trace(QNArgs& a) {
    QNVar* text = a.var(1);
    QNGameFrame* frame = QNGameFrame::of(a.script());
    // A handle whose object is gone traces as the null handle.
    if (text->getType() == QNVar::kHandle)
        frame->onTrace(formatArea(1024, "[handle %" PRId64 "]",
                                  static_cast<int64_t>(QNObjectRegistry::liveId(text->toHandle()))));
    else
        frame->onTrace(text->toString());
    return a.done();
}

bool QNHandleCommon::ref(QNArgs& a) {
    QNVar* r = a.result();
    r->setType(QNVar::kRef);
    r->ref(*a.var(1), true);
    return a.next();
}

bool QNHandleCommon::showRequestScriptInfo(QNArgs& a) {
    QNGlobal::getSingleton().setTraceOn(a.flag(1));
    return a.done();
}

bool QNHandleCommon::hotUpdate(QNArgs& a) {
    QNXmlMgr::getSingleton().clear();
    return a.done();
}

bool QNHandleCommon::stopRunScript(QNArgs& a) {
    QNGameFrame::of(a.script())->stopRunScript();
    return a.done();
}

bool QNHandleCommon::runScript(QNArgs& a) {
    const container::QNBuf* buf = optionalBuf(a, 2);
    QNGameFrame::of(a.script())->runScript(a.text(1), buf);
    return a.done();
}

bool QNHandleCommon::isScriptRunning(QNArgs& a) {
    return a.doneFlag(QNGameFrame::of(a.script())->isScriptRunning());
}

bool QNHandleCommon::requestScript(QNArgs& a) {
    const container::QNBuf* buf = optionalBuf(a, 2);
    QNGameFrame::of(a.script())->requestScript(a.text(1), buf, false);
    return a.done();
}

bool QNHandleCommon::waitForRequestScript(QNArgs& a) {
    QNScript* s = a.script();
    if (s->getOrderStatus() == 0) {
        waitDone = false;
        const container::QNBuf* buf = optionalBuf(a, 2);
        QNGameFrame::of(s)->requestScript(a.text(1), buf, true);
        s->setOrderStatus(1);
        return false;
    }
    if (!waitDone) return false;
    return a.done();
}

bool QNHandleCommon::joinRequestScript(QNArgs& a) { return join(a, true); }

bool QNHandleCommon::joinRunScript(QNArgs& a) { return join(a, false); }

bool QNHandleCommon::join(QNArgs& a, bool asRequest) {
    QNScript* s = a.script();
    if (s->getOrderStatus() == 0) {
        waitDone = false;
        const container::QNBuf* buf = optionalBuf(a, 2);
        a.check(joinDepth < kMaxJoinDepth, kJoinTooDeep);
        std::string url = a.text(1);
        joined = std::make_unique<QNScript>(s->getHost());
        joined->setUrl(url);
        if (asRequest) joined->setRequestScript(true);
        if (!joined->loadMidCode()) {
            joined.reset();
            a.failf(kLoadFailed, url);
        }
        if (buf) joined->getInBuf().append(*buf);
        s->setOrderStatus(1);
        return false;
    }
    if (joined) {
        struct Nesting {
            Nesting() { ++joinDepth; }
            ~Nesting() { --joinDepth; }
        } nesting;
        if (joined->run(QNGameFrame::kBudget) != 0) return false;
    }
    joined.reset();
    return a.done();
}

bool QNHandleCommon::setTimeout(QNArgs& a) {
    const container::QNBuf* buf = optionalBuf(a, 3);
    QNGameFrame::of(a.script())->setTimeout(a.uns(2), a.text(1), buf);
    return a.done();
}

namespace {

// Runs `use` with the global key of input 1, or reports the key and unwinds.
template <class Use>
void withGlobalKey(QNArgs& a, Use use) {
    if (!container::element::byKey(a.var(1), use)) a.fail(kInvalidGlobalKey);
}

}  // namespace

bool QNHandleCommon::gSet(QNArgs& a) {
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    const QNVar* val = a.var(2);
    withGlobalKey(a, [&](const auto& key) { values.set(key, val); });
    return a.done();
}

bool QNHandleCommon::gGet(QNArgs& a) {
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    const QNVar* stored = nullptr;
    withGlobalKey(a, [&](const auto& key) { stored = values.get(key); });
    QNVar* r = a.result();
    r->clearType();
    if (stored) {
        r->setValue(*stored);
    } else {
        r->setType(QNVar::kString);
        r->setValue(std::string());
    }
    return a.next();
}

bool QNHandleCommon::gRemove(QNArgs& a) {
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    withGlobalKey(a, [&](const auto& key) { values.remove(key); });
    return a.done();
}

bool QNHandleCommon::gExist(QNArgs& a) {
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    bool found = false;
    withGlobalKey(a, [&](const auto& key) { found = values.get(key) != nullptr; });
    return a.doneFlag(found);
}

}  // namespace qn
