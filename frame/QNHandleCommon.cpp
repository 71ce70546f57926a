#include "frame/QNHandleCommon.h"

#include <cinttypes>

#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "container/QNHandleBuf.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNFormat.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"

namespace qn {

namespace {

using texts::kInvalidBuf;
constexpr QNText kInvalidGlobalKey{"\xce\xde\xd0\xa7\xc8\xab\xbe\xd6\xcb\xf7\xd2\xfd", "无效全局索引"};
constexpr QNText kJoinTooDeep{"\xc7\xb6\xc8\xeb\xbd\xc5\xb1\xbe\xb2\xe3\xca\xfd\xb9\xfd\xc9\xee", "嵌入脚本层数过深"};
constexpr QNText kTexts[] = {kInvalidBuf, kInvalidGlobalKey, kJoinTooDeep};

#include "frame/QNHandleCommonTable.h"

// A joined script runs inside the joining order on the native stack, so a
// script that joins itself must be stopped before the stack is exhausted;
// the same bound as script-function calls.
constexpr unsigned kMaxJoinDepth = 200;
unsigned joinDepth = 0;  // joined scripts running now (script thread only)

}  // namespace

QNOrderTable QNHandleCommon::orders() const { return orderTable(kOrders); }
QNTextList QNHandleCommon::texts() const { return textList(kTexts); }

QNHandleCommon::~QNHandleCommon() { reset(); }

void QNHandleCommon::reset() {
    waitDone = false;
    joined.reset();
}

bool QNHandleCommon::optionalBuf(QNOrder* o, std::size_t index, const container::QNBuf*& buf) {
    buf = nullptr;
    if (!o->getParam(index)) return true;
    buf = inputBuf(*this, buffers.get(script, "QNHandleBuf"), o, index);
    return buf != nullptr;
}

bool QNHandleCommon::trace(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* text = o->getParam(1);
    // A handle whose object is gone traces as the null handle.
    if (text->getType() == QNVar::kHandle)
        QNGameFrame::of(s)->onTrace(formatArea(1024, "[handle %" PRId64 "]",
                                              static_cast<int64_t>(QNObjectRegistry::liveId(text->toHandle()))));
    else
        QNGameFrame::of(s)->onTrace(text->toString());
    return succeed(s, o);
}

bool QNHandleCommon::ref(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kRef);
    r->ref(*o->getParam(1), true);
    s->nextOrder();
    return true;
}

bool QNHandleCommon::showRequestScriptInfo(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNGlobal::getSingleton().setTraceOn(o->getParam(1)->toUint() != 0);
    return succeed(s, o);
}

bool QNHandleCommon::hotUpdate(QNScript* s, QNOrder* o) {
    QNXmlMgr::getSingleton().clear();
    return succeed(s, o);
}

bool QNHandleCommon::stopRunScript(QNScript* s, QNOrder* o) {
    QNGameFrame::of(s)->stopRunScript();
    return succeed(s, o);
}

bool QNHandleCommon::runScript(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    const container::QNBuf* buf;
    if (!optionalBuf(o, 2, buf)) return false;
    QNGameFrame::of(s)->runScript(o->getParam(1)->toString(), buf);
    return succeed(s, o);
}

bool QNHandleCommon::isScriptRunning(QNScript* s, QNOrder* o) {
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kNumber);
    r->setValue(QNGameFrame::of(s)->isScriptRunning() ? 1.0 : 0.0);
    s->nextOrder();
    return true;
}

bool QNHandleCommon::requestScript(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    const container::QNBuf* buf;
    if (!optionalBuf(o, 2, buf)) return false;
    QNGameFrame::of(s)->requestScript(o->getParam(1)->toString(), buf, false);
    return succeed(s, o);
}

bool QNHandleCommon::waitForRequestScript(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o, true)) return false;
    if (s->getOrderStatus() == 0) {
        waitDone = false;
        const container::QNBuf* buf;
        if (!optionalBuf(o, 2, buf)) return false;
        QNGameFrame::of(s)->requestScript(o->getParam(1)->toString(), buf, true);
        s->setOrderStatus(1);
        return false;
    }
    if (!waitDone) return false;
    return succeed(s, o);
}

bool QNHandleCommon::joinRequestScript(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    return join(s, o, true);
}

bool QNHandleCommon::joinRunScript(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o, true)) return false;
    return join(s, o, false);
}

bool QNHandleCommon::join(QNScript* s, QNOrder* o, bool asRequest) {
    if (s->getOrderStatus() == 0) {
        waitDone = false;
        const container::QNBuf* buf;
        if (!optionalBuf(o, 2, buf)) return false;
        if (joinDepth >= kMaxJoinDepth) {
            onRunError(o, kJoinTooDeep.gbk);
            return false;
        }
        std::string url = o->getParam(1)->toString();
        joined = std::make_unique<QNScript>(s->getHost());
        joined->setUrl(url);
        if (asRequest) joined->setRequestScript(true);
        if (!joined->loadMidCode()) {
            onRunError(o, formatArea(1024, texts::kLoadFailed.gbk, url.c_str()));
            joined.reset();
            return false;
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
    return succeed(s, o);
}

bool QNHandleCommon::setTimeout(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    const container::QNBuf* buf;
    if (!optionalBuf(o, 3, buf)) return false;
    QNGameFrame::of(s)->setTimeout(o->getParam(2)->toUint(), o->getParam(1)->toString(), buf);
    return succeed(s, o);
}

bool QNHandleCommon::gSet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    o->getParam(0)->setType(QNVar::kNumber);
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    const QNVar* val = o->getParam(2);
    if (!container::element::byKey(o->getParam(1), [&](const auto& key) { values.set(key, val); })) {
        onRunError(o, kInvalidGlobalKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleCommon::gGet(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    const QNVar* stored = nullptr;
    if (!container::element::byKey(o->getParam(1), [&](const auto& key) { stored = values.get(key); })) {
        onRunError(o, kInvalidGlobalKey.gbk);
        return false;
    }
    QNVar* r = o->getParam(0);
    r->clearType();
    if (stored) {
        r->setValue(*stored);
    } else {
        r->setType(QNVar::kString);
        r->setValue(std::string());
    }
    s->nextOrder();
    return true;
}

bool QNHandleCommon::gRemove(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    o->getParam(0)->setType(QNVar::kNumber);
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    if (!container::element::byKey(o->getParam(1), [&](const auto& key) { values.remove(key); })) {
        onRunError(o, kInvalidGlobalKey.gbk);
        return false;
    }
    return succeed(s, o);
}

bool QNHandleCommon::gExist(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kNumber);
    container::QNDict& values = QNGlobal::getSingleton().getValues();
    bool found = false;
    if (!container::element::byKey(o->getParam(1), [&](const auto& key) { found = values.get(key) != nullptr; })) {
        onRunError(o, kInvalidGlobalKey.gbk);
        return false;
    }
    r->setValue(found ? 1.0 : 0.0);
    s->nextOrder();
    return true;
}

}  // namespace qn
