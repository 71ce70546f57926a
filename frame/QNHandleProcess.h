#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "container/QNHandleBuf.h"
#include "container/QNObjectStore.h"
#include "frame/QNGameFrame.h"
#include "frame/QNHandleProcessOrders.h"
#include "runtime/QNHandler.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNScriptFuncRegistry.h"

namespace qn {

class QNProcess;

namespace container {
class QNBuf;
class QNDict;
}  // namespace container

// Processes (create, identify, bind, kill, message, process variables) and
// script functions: a script file made callable with func, run to its end by
// exec or by calling its handle variable by name, handing data back with
// return. Function instances belong to the library of the script that made
// them (one per URL) and die with its reset; a script may call its own and
// its ancestors' instances, never one on its own call chain.
class QNHandleProcess : public QNHandler, public QNScriptFuncRegistry {
public:
    QNHandleProcess() { resetOnlyAfterUse(); }
    ~QNHandleProcess() override;
    void reset() override;
    QNOrderTable orders() const override;
    QNTextList texts() const override;

    // A function handle valid for this script: made here or by an ancestor.
    bool checkScriptFunc(const QNObject* f) { return findScriptFunc(f) != nullptr; }
    // The instance behind a handle valid for this script, or null.
    QNScript* findScriptFunc(const QNObject* f) override;
    // f is this script or one of its ancestors: calling it would recurse.
    bool checkScriptFuncCanExec(const QNObject* f) const;

    QN_ORDERS_QNHandleProcess

private:
    // A process-variable key: a number (unsigned index form) or a text.
    struct VarKey {
        bool isNumber = false;
        uint32_t number = 0;
        std::string text;
    };
    QNHandleBuf* buffers() { return bufLib.get(script, "QNHandleBuf"); }
    // Nothing for reset to release (see reset).
    bool holdsNothing() const {
        return !curFunc && calleeLib.empty() && funcByUrl.empty() && funcInstances.empty();
    }
    QNHandleProcess* parent();
    // The buffer named by input i, the live process of input i, the
    // script's own process, the script's process variables with the key of
    // input 1; or the report (with `invalid` for a buffer) and the unwind.
    container::QNBuf* bufAt(QNArgs& a, unsigned i, const QNText& invalid) {
        return bufArg(a, buffers(), i, invalid);
    }
    QNProcess* processAt(QNArgs& a, unsigned i);
    QNProcess* ownProcess(QNArgs& a);
    container::QNDict& processVars(QNArgs& a, VarKey& key);
    // The frame running s: its own script's is found once (a script keeps
    // its host for life) and kept, written on the script thread like the
    // rest of the library; another script's is found each time.
    QNGameFrame* frameOf(const QNScript* s) {
        if (s != script) return QNGameFrame::of(s);
        if (!frameKnown) {
            frame = QNGameFrame::of(s);
            frameKnown = true;
        }
        return frame;
    }
    // The function a call may start, or null (reported): valid here, not on
    // the call chain, not already in a call, and not nested too deep.
    QNScript* callable(QNArgs& a, QNObject* handle);
    // Runs a function to its end or to its first wait; false while it waits.
    bool runFunc(QNScript* f);

    // First, beside the library's script pointer: every pRecv reads them.
    QNLibraryRef<QNHandleBuf> bufLib;
    QNGameFrame* frame = nullptr;
    bool frameKnown = false;
    QNScript* curFunc = nullptr;
    container::QNObjectStore<QNScript> funcInstances;
    std::map<std::string, QNScript*> funcByUrl;
    QNLibraryRef<QNHandleProcess> parentLib;
    // The last called function's own process library (calls repeat).
    QNLibraryRef<QNHandleProcess> calleeLib;
};

}  // namespace qn
