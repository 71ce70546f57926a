#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/QNBuf.h"
#include "runtime/QNObject.h"
#include "runtime/QNOrder.h"
#include "runtime/QNOrderFunction.h"
#include "runtime/QNOrderIndex.h"

namespace qn {

class QNHandler;
// Opaque here: the process that owns a process script, null for others.
class QNProcess;
class QNScriptHost;
class QNVar;

// One loaded instance of a compiled script: its variables, its orders, the
// order libraries registered on it and the state of its execution. run()
// executes orders cooperatively within a budget; an order that waits returns
// false and is entered again at the next run. A script is a native object
// because a script-function instance reaches its caller as a handle.
class QNScript : public QNObject {
public:
    QNScript(QNScriptHost* host, QNProcess* process = nullptr, QNScript* parentScript = nullptr);
    ~QNScript() override;
    QNScript(const QNScript&) = delete;
    QNScript& operator=(const QNScript&) = delete;

    void setUrl(const std::string& u) { url = u; }
    const std::string& getUrl() const { return url; }
    // Reads URL + ".xml" through the document cache and builds the tables.
    bool loadMidCode();
    // 0: not running (ended, stopped or never loaded); 1: still running.
    // A budget of 0 means no limit.
    unsigned run(unsigned budget);
    // The run loop's own all-numbers paths of the hot operators, on unless a
    // test compares against the plain loop (every order through its function).
    // Process-wide; set it before scripts run.
    static void setFastPaths(bool on) { fastPathsOn.store(on, std::memory_order_relaxed); }
    static bool fastPaths() { return fastPathsOn.load(std::memory_order_relaxed); }
    // Makes every run without a budget (one-shot scripts, script functions)
    // return between two orders, within a few million orders, as if it
    // waited there: a host ends a script stuck in an endless loop this way
    // so that it can still write its outputs. Process-wide; safe from any
    // thread and from a signal handler. Off again only for tests.
    static void setStopRequested(bool on) { stopRequested.store(on, std::memory_order_relaxed); }
    static bool isStopRequested() { return stopRequested.load(std::memory_order_relaxed); }
    void stop();
    bool isRunning() const { return running; }

    void reset();
    void quickReset();
    void resetOrderHandler();

    void nextOrder() {
        orderStatus = 0;
        ++orderPos;
    }
    void setOrderPos(uint32_t index) { orderPos = index; }
    uint32_t getOrderPos() const { return orderPos; }
    uint32_t getOrderCount() const { return orderCount; }
    QNOrder* getCurOrder() const { return getOrder(orderPos); }
    QNOrder* getOrder(uint32_t index) const { return index < orderCount ? &orders[index] : nullptr; }
    uint32_t getOrderStatus() const { return orderStatus; }
    void setOrderStatus(uint32_t status) { orderStatus = status; }

    QNVar* getVar(const std::string& name) const;
    std::string getVarValue(const std::string& name) const;

    // Takes ownership of the library, lets it register its orders, and files
    // it under `name` (a later library of the same name shadows it by name).
    QNHandler* regHandler(std::unique_ptr<QNHandler> library, const std::string& name);
    void regOrderFunction(const std::string& name, QNOrderFunction function, const char* remark);
    QNHandler* getHandler(const std::string& name) const;
    std::string getOrderFunctionRemark(const std::string& name) const;
    const std::vector<std::unique_ptr<QNHandler>>& getHandlerList() const { return handlerList; }

    QNScriptHost* getHost() const { return host; }
    QNProcess* getProcess() const { return process; }
    QNScript* getParentScript() const { return parentScript; }
    QNScript* getTopParentScript() const;

    bool isRequestScript() const { return requestScript; }
    void setRequestScript(bool value) { requestScript = value; }

    void startTry() {
        lastError.clear();
        inTry = true;
    }
    void closeTry() { inTry = false; }
    bool tryCatch(const std::string& text);
    const std::string& catchError() const { return lastError; }

    // To the host, as an error at the order running, and to standard output.
    void onRunError(const std::string& text);

    container::QNBuf& getInBuf() { return inBuf; }
    container::QNBuf& getOutBuf() { return outBuf; }

    // The function registered under the name (empty when none); "exec@2"
    // serves orders named after a handle variable.
    QNOrderFunction findOrderFunction(const std::string& name) const;

private:
    // Runs an order through its function; its library counts as used.
    static inline bool call(QNScript* s, QNOrder* o);
    // Inline: containers ask it for every element they make.
    static inline std::atomic<bool> fastPathsOn{true};
    static inline std::atomic<bool> stopRequested{false};
    // A run without a budget goes in slices of this many orders, and looks
    // for a stop request between them.
    static constexpr uint64_t kStopSlice = uint64_t{1} << 22;
    friend class QNOrderBinder;
    bool bind(QNOrder* order);
    // Marks a comparison and the if_goto after it on its result, once both
    // are bound, to run as a pair.
    void fuseCompareJump(uint32_t compare);
    bool checkParams(QNOrder* order, uint32_t index);
    void reportAt(uint32_t order, const std::string& text);
    void reportRaised(const QNOrder* order, const char* text);
    void reportOutOfMemory(const QNOrder* order);
    void traceBegin();
    unsigned finish();
    unsigned runLoop(unsigned budget);
    // run's rare start (the first turn's trace, the reserve taken again);
    // out of line, so that the common start stays a jump into the loop.
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    unsigned runPreparing(unsigned budget);
    unsigned runUnbounded();
    unsigned runPlain(uint64_t limit);
    unsigned runFast(uint64_t limit);
    bool loadFailed();
    void listVariables();
    void clearOrders();

    QNScriptHost* host;
    QNProcess* process;
    QNScript* parentScript;
    // What every run reads, beside the fields above (the library list for
    // the kept library lookups): a frame of idle processes then touches few
    // cache lines of each script.
    bool running = false;
    uint32_t orderCount = 0;
    uint32_t orderPos = 0;
    uint32_t orderStatus = 0;
    std::unique_ptr<QNOrder[]> orders;
    std::vector<std::unique_ptr<QNHandler>> handlerList;
    // The libraries a reset calls, in handlerList's order: all but those
    // whose reset has shown it does nothing. The first 64 by bit (position
    // in handlerList): always, or only when used since the last reset; the
    // rest in a list, always.
    uint64_t resetAlways = 0;
    uint64_t resetAfterUse = 0;
    uint64_t usedLibraries = 0;
    std::vector<QNHandler*> resetRest;
    // The orders and library names: shared with every script that registered
    // the same libraries, or the script's own once it registered an order.
    std::shared_ptr<const QNOrderIndex> sharedIndex;
    std::unique_ptr<QNOrderIndex> ownIndex;
    const QNOrderIndex& index() const { return ownIndex ? *ownIndex : *sharedIndex; }
    QNOrderFunction functionOf(const QNOrderIndex::Slot& slot) const;
    std::string url;
    std::map<std::string, std::unique_ptr<QNVar>> variables;
    // The same variables in the map's order, for the reset at every call.
    std::vector<QNVar*> varList;
    bool inTry = false;
    std::string lastError;
    bool requestScript = false;
    container::QNBuf inBuf;
    container::QNBuf outBuf;
    bool sliceSpent = false;  // the last runPlain or runFast used its whole limit
};

}  // namespace qn
