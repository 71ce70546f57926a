#include "frame/QNHandleProcess.h"

#include "container/QNDict.h"
#include "container/QNHandleBuf.h"
#include "frame/QNGameFrame.h"
#include "frame/QNProcess.h"
#include "runtime/QNBuf.h"
#include "runtime/QNFormat.h"
#include "frame/QNFrameTexts.h"
#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNVar.h"

namespace qn {

using container::QNBuf;

namespace {

using namespace texts;

constexpr QNText kTexts[] = {kInvalidProcess, kNotInProcess,     kInvalidGlobalKey, kTooManyBufs,      kInvalidBuf,
                             kInvalidFunc,    kRecursiveCall,    kInvalidParamsBuf, kInvalidReturnBuf, kFuncLoadFailed,
                             kCallTooDeep};

#include "frame/QNHandleProcessTable.h"

// Also the size of the array pSend fills on the stack, so the count must be tested before the
// array is written.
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

// Inside a destructor this call resolves to this class's own reset, whatever class derives from
// it.
QNHandleProcess::~QNHandleProcess() { reset(); }

void QNHandleProcess::reset() {
    // The instances die here (or with an ancestor, and this library with
    // them): the kept lookup must not outlive its script.
    calleeLib = {};
    curFunc = nullptr;
    // A function's own library, reset at every call, nearly always has none.
    if (!funcByUrl.empty()) funcByUrl.clear();
    funcInstances.clear();
}

// One step up the script chain, to the same library of the parent script; findScriptFunc climbs
// with it until it gives null.
QNHandleProcess* QNHandleProcess::parent() { return parentLib.get(script->getParentScript(), getName()); }

// Looks in this script's own store first, then in those of its ancestors, nearest first. If a
// script makes f and g, f can call g: f's store lacks it, but the store of its parent has it.
QNScript* QNHandleProcess::findScriptFunc(const QNObject* f) {
    for (QNHandleProcess* lib = this; lib; lib = lib->parent())
        if (QNScript* found = lib->funcInstances.find(f)) return found;
    return nullptr;
}

// Compares addresses along the parent chain and never reads through f, so a null or stale handle
// may be passed. True means just that f is not on the chain; whether it is a function at all is
// for findScriptFunc to say.
bool QNHandleProcess::checkScriptFuncCanExec(const QNObject* f) const {
    for (const QNScript* s = script; s; s = s->getParentScript())
        if (f == s) return false;
    return true;
}

QNProcess* QNHandleProcess::processAt(QNArgs& a, unsigned i) {
    QNObject* h = a.handle(i);
    a.check(frameOf(script)->checkProcess(h), kInvalidProcess);
    return static_cast<QNProcess*>(h);
}

QNProcess* QNHandleProcess::ownProcess(QNArgs& a) { return a.check(a.script()->getProcess(), kNotInProcess); }

// ---- process variables

container::QNDict& QNHandleProcess::processVars(QNArgs& a, VarKey& key) {
    QNProcess* p = ownProcess(a);
    const QNVar* k = a.var(1);
    switch (k->getType()) {
    case QNVar::kNumber:
        key.isNumber = true;
        key.number = k->toUint();
        break;
    case QNVar::kString:
        key.text = k->toString();
        break;
    default:
        a.fail(kInvalidGlobalKey);
    }
    return p->getVars();
}

bool QNHandleProcess::pSet(QNArgs& a) {
    VarKey key;
    container::QNDict& vars = processVars(a, key);
    if (key.isNumber)
        vars.set(key.number, a.var(2));
    else
        vars.set(key.text, a.var(2));
    return a.done();
}

bool QNHandleProcess::pGet(QNArgs& a) {
    VarKey key;
    container::QNDict& vars = processVars(a, key);
    QNVar* r = a.result();
    r->clearType();
    if (const QNVar* v = key.isNumber ? vars.get(key.number) : vars.get(key.text)) {
        r->setValue(*v);
    } else {
        r->setType(QNVar::kString);
        r->setValue("");
    }
    return a.next();
}

bool QNHandleProcess::pRemove(QNArgs& a) {
    VarKey key;
    container::QNDict& vars = processVars(a, key);
    if (key.isNumber)
        vars.remove(key.number);
    else
        vars.remove(key.text);
    return a.done();
}

bool QNHandleProcess::pExist(QNArgs& a) {
    VarKey key;
    container::QNDict& vars = processVars(a, key);
    const QNVar* v = key.isNumber ? vars.get(key.number) : vars.get(key.text);
    return a.doneFlag(v != nullptr);
}

// ---- processes

bool QNHandleProcess::handle(QNArgs& a) { return a.doneHandle(nullptr); }

bool QNHandleProcess::pCreate(QNArgs& a) {
    std::string url = a.text(1);
    const bool bind = a.flag(2, false);
    if (bind) ownProcess(a);
    const QNBuf* buf = a.has(3) ? bufAt(a, 3, kInvalidBuf) : nullptr;
    QNProcess* p = frameOf(a.script())->createProcess(url, buf, a.script());
    if (bind) a.script()->getProcess()->bind(p);
    return a.doneHandle(p);
}

bool QNHandleProcess::pID(QNArgs& a) { return a.doneHandle(a.script()->getProcess()); }

bool QNHandleProcess::pKill(QNArgs& a) {
    frameOf(a.script())->destroyProcess(processAt(a, 1));
    return a.done();
}

bool QNHandleProcess::pBind(QNArgs& a) {
    QNProcess* p = processAt(a, 1);
    ownProcess(a)->bind(p);
    return a.done();
}

bool QNHandleProcess::pSend(QNArgs& a) {
    QNProcess* p = processAt(a, 1);
    const unsigned count = a.count() - 1;
    a.check(count <= kMaxSendBufs, kTooManyBufs);
    const QNBuf* payload[kMaxSendBufs];
    for (unsigned i = 0; i < count; ++i) payload[i] = bufAt(a, i + 2, kInvalidBuf);
    // The sender is this script's own process, alive while it runs: no lookup.
    const QNProcess* self = a.script()->getProcess();
    p->send(self ? self->getId() : 0, payload, count);
    return a.done();
}

bool QNHandleProcess::pRecv(QNArgs& a) {
    QNBuf* msg = bufAt(a, 2, kInvalidBuf);
    QNProcess* self = ownProcess(a);
    uint32_t sender = 0;
    // recv clears it when it takes a message; an empty one is already clear.
    if (!self->recv(*msg, sender) && (msg->size() != 0 || msg->getPos() != 0)) msg->clear();
    if (msg->size() == 0) {
        // Nothing (or an empty message, consumed): poll again next frame.
        // The result is typed, so this is the setValue of a number, inline.
        a.result()->setNumber(0.0);
        a.next();
        return false;
    }
    a.setHandle(1, frameOf(a.script())->findProcess(sender));
    msg->setPos(0);
    return a.done();
}

// ---- script functions

bool QNHandleProcess::func(QNArgs& a) {
    QNScript* s = a.script();
    std::string url = a.text(1);
    auto known = funcByUrl.find(url);
    if (known != funcByUrl.end()) return a.doneHandle(known->second);
    QNScript* f = funcInstances.add(std::make_unique<QNScript>(s->getHost(), s->getProcess(), s));
    funcByUrl.emplace(url, f);
    a.result()->setValue(f);
    f->setUrl(url);
    if (!f->loadMidCode()) {
        // Kept anyway: calling it ends at once. A try block may take the
        // report; the script then goes on at its catch.
        const uint32_t pos = s->getOrderPos();
        onRunError(a.order(), formatArea(1024, kFuncLoadFailed.gbk, url.c_str()));
        if (s->getOrderPos() != pos) return false;
    }
    return a.next();
}

QNScript* QNHandleProcess::callable(QNArgs& a, QNObject* handle) {
    a.check(checkScriptFuncCanExec(handle), kRecursiveCall);
    QNScript* f = a.check(findScriptFunc(handle), kInvalidFunc);
    // A sibling that is itself in a call is on the call chain too (a calls b,
    // b calls a): restarting it would pull its running state from under it.
    QNHandleProcess* lib = calleeLib.get(f, kLibraryName);
    a.check(!lib || !lib->curFunc, kRecursiveCall);
    return f;
}

// The depth goes down on any way out, an exception included. It counts functions on the native
// stack, not waiting ones: while main runs a and a runs b it is 2, and once b waits and both have
// returned it is 0 again.
bool QNHandleProcess::runFunc(QNScript* f) {
    struct Nesting {
        Nesting() { ++callDepth; }
        ~Nesting() { --callDepth; }
    } nesting;
    return f->run(0) == 0;
}

bool QNHandleProcess::exec(QNArgs& a) {
    QNScript* s = a.script();
    const bool wantsReturn = a.has(3);
    if (s->getOrderStatus() == 0) {
        QNScript* f = callable(a, a.handle(1));
        // Both buffers are checked before the function runs, so a bad one
        // never makes the function run again at every retry.
        QNBuf* params = a.has(2) ? bufAt(a, 2, kInvalidParamsBuf) : nullptr;
        if (wantsReturn) bufAt(a, 3, kInvalidReturnBuf);
        a.check(callDepth < kMaxCallDepth, kCallTooDeep);
        f->quickReset();
        if (params) f->getInBuf().assign(*params);
        curFunc = f;
        s->setOrderStatus(1);
    } else if (!curFunc) {
        s->setOrderStatus(0);  // the call was abandoned by a reset: start over
        return false;
    } else {
        a.check(callDepth < kMaxCallDepth, kCallTooDeep);
    }
    if (!runFunc(curFunc)) return false;
    if (wantsReturn) bufAt(a, 3, kInvalidReturnBuf)->copyReturn(curFunc->getOutBuf());
    QNScript* done = curFunc;
    curFunc = nullptr;
    return a.doneHandle(done);
}

bool QNHandleProcess::execHandle(QNArgs& a) {
    QNScript* s = a.script();
    QNOrder* o = a.order();
    if (s->getOrderStatus() == 0) {
        QNScript* f = callable(a, o->funcVar ? o->funcVar->toHandle() : nullptr);
        f->quickReset();
        QNBuf& in = f->getInBuf();
        in.clearForRefill();
        for (unsigned i = 1; i <= a.count(); ++i) {
            const QNVar* v = a.var(i);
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
        in.rewind();
        curFunc = f;
        s->setOrderStatus(1);
        return false;  // the function starts at the caller's next turn
    }
    if (!curFunc) {
        s->setOrderStatus(0);
        return false;
    }
    a.check(callDepth < kMaxCallDepth, kCallTooDeep);
    if (!runFunc(curFunc)) return false;
    QNScript* done = curFunc;
    curFunc = nullptr;
    return a.doneHandle(done);
}

bool QNHandleProcess::returnData(QNArgs& a) {
    QNBuf* rt = bufAt(a, 1, kInvalidReturnBuf);
    QNScript* s = a.script();
    s->getOutBuf().assign(*rt);
    a.result()->setValue(1.0);
    s->stop();
    // Every call ends here, and a function's own library nearly always
    // holds nothing: its reset at the next call is then skipped.
    if (holdsNothing()) unmarkUsed();
    return true;
}

bool QNHandleProcess::out(QNArgs& a) {
    QNScript* f = a.check(findScriptFunc(a.handle(1)), kInvalidFunc);
    QNBuf* rt = bufAt(a, 2, kInvalidReturnBuf);
    rt->copyReturn(f->getOutBuf());
    return a.doneHandle(rt);
}

}  // namespace qn
