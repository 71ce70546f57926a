#include "frame/QNHandleProcess.h"

#include "container/QNDict.h"
#include "container/QNHandleBuf.h"
#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNFormat.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNBuf;

namespace {

constexpr QNText kInvalidProcess{"\xce\xde\xd0\xa7\xbd\xf8\xb3\xccpID", "无效进程pID"};
constexpr QNText kNotInProcess{"script\xb2\xbb\xca\xc7\xd4\xcb\xd0\xd0\xd4\xda\xbd\xf8\xb3\xcc\xd6\xd0", "script不是运行在进程中"};
constexpr QNText kInvalidGlobalKey{"\xce\xde\xd0\xa7\xc8\xab\xbe\xd6\xcb\xf7\xd2\xfd", "无效全局索引"};
constexpr QNText kTooManyBufs{"\xd7\xee\xb6\xe0\xc1\xac\xd0\xf8\xb7\xa2\xcb\xcd" "10\xb8\xf6\xca\xfd\xbe\xdd" "buf", "最多连续发送10个数据buf"};
using texts::kInvalidBuf;
constexpr QNText kInvalidFunc{"\xce\xde\xd0\xa7\xbd\xc5\xb1\xbe\xba\xaf\xca\xfd\xbe\xe4\xb1\xfa", "无效脚本函数句柄"};
constexpr QNText kRecursiveCall{"\xcd\xac\xd2\xbb\xb8\xf6\xbd\xc5\xb1\xbe\xba\xaf\xca\xfd\xca\xb5\xc0\xfd\xb2\xbb\xc4\xdc\xb1\xbb\xb5\xdd\xb9\xe9\xb5\xf7\xd3\xc3", "同一个脚本函数实例不能被递归调用"};
constexpr QNText kInvalidParamsBuf{"\xce\xde\xd0\xa7\xb2\xce\xca\xfd" "buf", "无效参数buf"};
constexpr QNText kInvalidReturnBuf{"\xce\xde\xd0\xa7\xb7\xb5\xbb\xd8" "buf", "无效返回buf"};
constexpr QNText kFuncLoadFailed{"\xb4\xed\xce\xf3\xa3\xba\xbc\xd3\xd4\xd8 %s \xca\xa7\xb0\xdc", "错误：加载 %s 失败"};
constexpr QNText kCallTooDeep{"\xbd\xc5\xb1\xbe\xba\xaf\xca\xfd\xb5\xf7\xd3\xc3\xb2\xe3\xca\xfd\xb9\xfd\xc9\xee", "脚本函数调用层数过深"};
constexpr QNText kTexts[] = {kInvalidProcess, kNotInProcess,     kInvalidGlobalKey, kTooManyBufs,      kInvalidBuf,
                             kInvalidFunc,    kRecursiveCall,    kInvalidParamsBuf, kInvalidReturnBuf, kFuncLoadFailed,
                             kCallTooDeep};

#include "frame/QNHandleProcessTable.h"

constexpr std::size_t kMaxSendBufs = 10;

// The name this library is registered under in every script; one pointer, so
// that a kept lookup of it stays valid.
constexpr const char* kLibraryName = "QNHandleProcess";

// Script functions run nested on the native stack (a caller's exec runs the
// callee inside its own order), so a script that keeps making and calling
// new instances of itself must be stopped before the stack is exhausted.
constexpr unsigned kMaxCallDepth = 200;
unsigned callDepth = 0;  // functions running now, across all libraries (script thread only)

}  // namespace

QNOrderTable QNHandleProcess::orders() const { return orderTable(kOrders); }
QNTextList QNHandleProcess::texts() const { return textList(kTexts); }

QNHandleProcess::~QNHandleProcess() { reset(); }

void QNHandleProcess::reset() {
    // The instances die here (or with an ancestor, and this library with
    // them): the kept lookup must not outlive its script.
    calleeLib = {};
    curFunc = nullptr;
    funcByUrl.clear();
    funcInstances.clear();
}

QNHandleProcess* QNHandleProcess::parent() { return parentLib.get(script->getParentScript(), getName()); }

QNScript* QNHandleProcess::findScriptFunc(const QNObject* f) {
    for (QNHandleProcess* lib = this; lib; lib = lib->parent())
        if (QNScript* found = lib->funcInstances.find(f)) return found;
    return nullptr;
}

bool QNHandleProcess::checkScriptFuncCanExec(const QNObject* f) const {
    for (const QNScript* s = script; s; s = s->getParentScript())
        if (f == s) return false;
    return true;
}

QNProcess* QNHandleProcess::inputProcess(QNOrder* o, std::size_t i) {
    QNObject* h = o->getParam(i)->toHandle();
    if (!frameOf(script)->checkProcess(h)) {
        onRunError(o, kInvalidProcess.gbk);
        return nullptr;
    }
    return static_cast<QNProcess*>(h);
}

QNProcess* QNHandleProcess::notInProcess(QNOrder* o) {
    onRunError(o, kNotInProcess.gbk);
    return nullptr;
}

// ---- process variables

container::QNDict* QNHandleProcess::processVars(QNScript* s, QNOrder* o, VarKey& key) {
    QNProcess* p = ownProcess(s, o);
    if (!p) return nullptr;
    const QNVar* k = o->getParam(1);
    switch (k->getType()) {
    case QNVar::kNumber:
        key.isNumber = true;
        key.number = k->toUint();
        break;
    case QNVar::kString:
        key.text = k->toString();
        break;
    default:
        onRunError(o, kInvalidGlobalKey.gbk);
        return nullptr;
    }
    return &p->getVars();
}

bool QNHandleProcess::pSet(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    VarKey key;
    container::QNDict* vars = processVars(s, o, key);
    if (!vars) return false;
    if (key.isNumber)
        vars->set(key.number, o->getParam(2));
    else
        vars->set(key.text, o->getParam(2));
    return succeed(s, o);
}

bool QNHandleProcess::pGet(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    VarKey key;
    container::QNDict* vars = processVars(s, o, key);
    if (!vars) return false;
    QNVar* r = o->getParam(0);
    r->clearType();
    if (const QNVar* v = key.isNumber ? vars->get(key.number) : vars->get(key.text)) {
        r->setValue(*v);
    } else {
        r->setType(QNVar::kString);
        r->setValue("");
    }
    s->nextOrder();
    return true;
}

bool QNHandleProcess::pRemove(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    VarKey key;
    container::QNDict* vars = processVars(s, o, key);
    if (!vars) return false;
    if (key.isNumber)
        vars->remove(key.number);
    else
        vars->remove(key.text);
    return succeed(s, o);
}

bool QNHandleProcess::pExist(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    VarKey key;
    container::QNDict* vars = processVars(s, o, key);
    if (!vars) return false;
    const QNVar* v = key.isNumber ? vars->get(key.number) : vars->get(key.text);
    return finishNumber(s, o, v ? 1 : 0);
}

// ---- processes

bool QNHandleProcess::handle(QNScript* s, QNOrder* o) {
    return finishHandle(s, o, nullptr);
}

bool QNHandleProcess::pCreate(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    std::string url = o->getParam(1)->toString();
    QNVar* isBind = o->getParam(2);
    const bool bind = isBind && isBind->toUint() != 0;
    if (bind && !ownProcess(s, o)) return false;
    const QNBuf* buf = nullptr;
    if (o->getParam(3) && !(buf = inputBuf(o, 3, kInvalidBuf))) return false;
    QNProcess* p = frameOf(s)->createProcess(url, buf);
    if (bind) s->getProcess()->bind(p);
    r->setValue(p);
    s->nextOrder();
    return true;
}

bool QNHandleProcess::pID(QNScript* s, QNOrder* o) {
    return finishHandle(s, o, s->getProcess());
}

bool QNHandleProcess::pKill(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNProcess* p = inputProcess(o, 1);
    if (!p) return false;
    frameOf(s)->destroyProcess(p);
    return succeed(s, o);
}

bool QNHandleProcess::pBind(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNProcess* p = inputProcess(o, 1);
    if (!p) return false;
    QNProcess* self = ownProcess(s, o);
    if (!self) return false;
    self->bind(p);
    return succeed(s, o);
}

bool QNHandleProcess::pSend(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNProcess* p = inputProcess(o, 1);
    if (!p) return false;
    const std::size_t count = o->inputCount() - 1;
    if (count > kMaxSendBufs) {
        onRunError(o, kTooManyBufs.gbk);
        return false;
    }
    const QNBuf* payload[kMaxSendBufs];
    for (std::size_t i = 0; i < count; ++i)
        if (!(payload[i] = inputBuf(o, i + 2, kInvalidBuf))) return false;
    // The sender is this script's own process, alive while it runs: no lookup.
    const QNProcess* self = s->getProcess();
    p->send(self ? self->getId() : 0, payload, count);
    return succeed(s, o);
}

bool QNHandleProcess::pRecv(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kNumber);
    QNBuf* msg = inputBuf(o, 2, kInvalidBuf);
    if (!msg) return false;
    QNProcess* self = ownProcess(s, o);
    if (!self) return false;
    uint32_t sender = 0;
    // recv clears it when it takes a message; an empty one is already clear.
    if (!self->recv(*msg, sender) && (msg->size() != 0 || msg->getPos() != 0)) msg->clear();
    if (msg->size() == 0) {
        // Nothing (or an empty message, consumed): poll again next frame.
        // r is typed above, so this is the setValue of a number, inline.
        r->setNumber(0.0);
        s->nextOrder();
        return false;
    }
    writeHandle(o->getParam(1), frameOf(s)->findProcess(sender));
    msg->setPos(0);
    return succeed(s, o);
}

// ---- script functions

bool QNHandleProcess::func(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    std::string url = o->getParam(1)->toString();
    auto known = funcByUrl.find(url);
    if (known != funcByUrl.end()) {
        r->setValue(known->second);
        s->nextOrder();
        return true;
    }
    QNScript* f = funcInstances.add(std::make_unique<QNScript>(s->getHost(), s->getProcess(), s));
    funcByUrl.emplace(url, f);
    r->setValue(f);
    f->setUrl(url);
    if (!f->loadMidCode()) {
        // Kept anyway: calling it ends at once. A try block may take the
        // report; the script then goes on at its catch.
        const uint32_t pos = s->getOrderPos();
        onRunError(o, formatArea(1024, kFuncLoadFailed.gbk, url.c_str()));
        if (s->getOrderPos() != pos) return false;
    }
    s->nextOrder();
    return true;
}

QNScript* QNHandleProcess::callable(QNOrder* o, QNObject* handle) {
    if (!checkScriptFuncCanExec(handle)) {
        onRunError(o, kRecursiveCall.gbk);
        return nullptr;
    }
    QNScript* f = findScriptFunc(handle);
    if (!f) {
        onRunError(o, kInvalidFunc.gbk);
        return nullptr;
    }
    // A sibling that is itself in a call is on the call chain too (a calls b,
    // b calls a): restarting it would pull its running state from under it.
    QNHandleProcess* lib = calleeLib.get(f, kLibraryName);
    if (lib && lib->curFunc) {
        onRunError(o, kRecursiveCall.gbk);
        return nullptr;
    }
    return f;
}

bool QNHandleProcess::runFunc(QNScript* f) {
    struct Nesting {
        Nesting() { ++callDepth; }
        ~Nesting() { --callDepth; }
    } nesting;
    return f->run(0) == 0;
}

bool QNHandleProcess::exec(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    const bool wantsReturn = o->getParam(3) != nullptr;
    if (s->getOrderStatus() == 0) {
        QNScript* f = callable(o, o->getParam(1)->toHandle());
        if (!f) return false;
        // Both buffers are checked before the function runs, so a bad one
        // never makes the function run again at every retry.
        QNBuf* params = nullptr;
        if (o->getParam(2) && !(params = inputBuf(o, 2, kInvalidParamsBuf))) return false;
        if (wantsReturn && !inputBuf(o, 3, kInvalidReturnBuf)) return false;
        if (callDepth >= kMaxCallDepth) {
            onRunError(o, kCallTooDeep.gbk);
            return false;
        }
        f->quickReset();
        if (params) f->getInBuf().assign(*params);
        curFunc = f;
        s->setOrderStatus(1);
    } else if (!curFunc) {
        s->setOrderStatus(0);  // the call was abandoned by a reset: start over
        return false;
    } else if (callDepth >= kMaxCallDepth) {
        onRunError(o, kCallTooDeep.gbk);
        return false;
    }
    if (!runFunc(curFunc)) return false;
    if (wantsReturn) {
        QNBuf* rt = inputBuf(o, 3, kInvalidReturnBuf);
        if (!rt) return false;
        rt->copyReturn(curFunc->getOutBuf());
    }
    r->setValue(curFunc);
    curFunc = nullptr;
    s->nextOrder();
    return true;
}

bool QNHandleProcess::execHandle(QNScript* s, QNOrder* o) {
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    if (s->getOrderStatus() == 0) {
        QNScript* f = callable(o, o->funcVar ? o->funcVar->toHandle() : nullptr);
        if (!f) return false;
        f->quickReset();
        QNBuf& in = f->getInBuf();
        in.clearForRefill();
        for (std::size_t i = 1; i <= o->inputCount(); ++i) {
            const QNVar* v = o->getParam(i);
            switch (v->getType()) {
            case QNVar::kNumber:
                in.writeDouble(v->toNumber());
                break;
            case QNVar::kString:
                in.writePackString(v->toString());
                break;
            case QNVar::kHandle:
                in.writeUint32(handleId(v->toHandle()));
                break;
            default:
                break;
            }
        }
        in.setPos(0);
        curFunc = f;
        s->setOrderStatus(1);
        return false;  // the function starts at the caller's next turn
    }
    if (!curFunc) {
        s->setOrderStatus(0);
        return false;
    }
    if (callDepth >= kMaxCallDepth) {
        onRunError(o, kCallTooDeep.gbk);
        return false;
    }
    if (!runFunc(curFunc)) return false;
    r->setValue(curFunc);
    curFunc = nullptr;
    s->nextOrder();
    return true;
}

bool QNHandleProcess::returnData(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    QNBuf* rt = inputBuf(o, 1, kInvalidReturnBuf);
    if (!rt) return false;
    s->getOutBuf().assign(*rt);
    o->getParam(0)->setValue(1.0);
    s->stop();
    return true;
}

bool QNHandleProcess::out(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    QNVar* r = o->getParam(0);
    r->setType(QNVar::kHandle);
    QNScript* f = findScriptFunc(o->getParam(1)->toHandle());
    if (!f) {
        onRunError(o, kInvalidFunc.gbk);
        return false;
    }
    QNBuf* rt = inputBuf(o, 2, kInvalidReturnBuf);
    if (!rt) return false;
    rt->copyReturn(f->getOutBuf());
    r->setValue(rt);
    s->nextOrder();
    return true;
}

}  // namespace qn
