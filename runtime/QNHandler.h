#pragma once

#include <cstdint>
#include <string>

#include "runtime/QNOrder.h"
#include "runtime/QNOrderFunction.h"
#include "runtime/QNText.h"

namespace qn {

class QNScript;
class QNVar;

class QNArgs;

// One line of a library's registration table, made by the build from the
// library's list: the order name, its entry, its usage remark (empty for
// operators), its English meaning and the run loop's fast path.
struct QNOrderEntry {
    const char* name;
    QNOrderMethod method;
    QNText remark;
    const char* meaning = "";
    QNFastPath fast = QNFastPath::kNone;
};

struct QNOrderTable {
    const QNOrderEntry* data = nullptr;
    unsigned size = 0;
    const QNOrderEntry* begin() const { return data; }
    const QNOrderEntry* end() const { return data + size; }
};

template <unsigned N>
constexpr QNOrderTable orderTable(const QNOrderEntry (&entries)[N]) {
    return QNOrderTable{entries, N};
}

// Base of every order library. One instance serves one script: the script
// creates it, owns it, resets it with itself and destroys it after its orders
// and variables.
//
// A library's orders are listed once, in the list file beside its source
// (QNHandleArr.orders: name, inputs, result type, body, remark, meaning); the
// build makes the declarations (QN_ORDERS_QNHandleArr, in the class) and the
// registration table (kOrders, included by the .cpp) from it. orders()
// returns the table, texts() the library's error texts; the base init
// registers every entry on the script. A body takes a QNArgs, reads the
// inputs it needs, checks them (a failed check reports and unwinds), works
// and ends with one of the reader's writers.
class QNHandler {
public:
    virtual ~QNHandler() = default;
    // Stores the script, once the script has registered orders(); overrides
    // call this first.
    virtual void init(QNScript* script);
    // Releases what the library owns for its script (temporaries). The
    // default releases nothing, and says so once: its script then skips it
    // at every reset (a script function is reset at every call).
    virtual void reset() { nothingToReset = true; }
    bool needsReset() const { return !nothingToReset; }
    // A library that asked for it (resetOnlyAfterUse) is reset only when it
    // was used since its last reset: one of its orders ran, or another
    // library made something in it (which then calls markUsed). A script
    // function is reset at every call, and most calls touch few libraries.
    void markUsed() {
        if (useBit) *useMask |= useBit;
    }
    bool resetsOnlyAfterUse() const { return onlyAfterUse; }
    // For an order that leaves the library holding nothing its reset would
    // release: the library need not count as used.
    void unmarkUsed() {
        if (useBit) *useMask &= ~useBit;
    }

    virtual QNOrderTable orders() const { return {}; }
    // Every error text of the library, for the text test and for readers.
    virtual QNTextList texts() const { return {}; }

    QNScript* getScript() const { return script; }
    const std::string& getName() const { return name; }
    void setName(const std::string& n) { name = n; }

    // The library of this name in the top script of the call chain, or this
    // script's own when it has no parent.
    QNHandler* getTopParent() const;
    // The library of this name in the parent script, or null.
    QNHandler* getParentLibrary() const;

    // True when the order has at least n inputs (and, with runScriptOnly, runs
    // in a run script); otherwise reports and returns false.
    bool checkParams(unsigned n, QNScript* s, QNOrder* order, bool runScriptOnly = false) {
        return runScriptOnly ? checkRunScriptParams(n, s, order) : needs(n, s, order);
    }
    // The input count alone: one compare inline, the report out of line.
    bool needs(unsigned n, QNScript* s, QNOrder* order) { return order->vars.size() > n || tooFew(n, s, order); }
    // Reports too few inputs and returns false. Out of line, so that the
    // operators' fast paths need no stack frame.
    bool tooFew(unsigned n, QNScript* s, QNOrder* order);
    // An order's entry: see QNArgs.h, which defines it.
    template <class Library, bool (Library::*Body)(QNArgs&), unsigned Need, uint32_t Result, bool RunScriptOnly>
    bool entry(QNScript* s, QNOrder* o);

    // Reports "%s api %s() %s" + call text; a try block may catch it.
    void onRunError(QNOrder* order, const std::string& text);
    // onRunError with a printf format of one %s argument (order name etc.).
    void onRunErrorf(QNOrder* order, const char* format, const std::string& arg);

protected:
    // For a library whose reset releases only what its orders, or markUsed
    // callers, made.
    void resetOnlyAfterUse() { onlyAfterUse = true; }

    QNScript* script = nullptr;

private:
    bool checkRunScriptParams(unsigned n, QNScript* s, QNOrder* order);

    friend class QNScript;
    std::string name;
    bool nothingToReset = false;
    bool onlyAfterUse = false;
    // The script's word of used libraries and this library's bit in it
    // (set when it is registered; 0 for the 65th library on, which is then
    // reset every time, and for libraries no script registered).
    uint64_t* useMask = nullptr;
    uint64_t useBit = 0;
};

// The call text of an order: "    r=name(a,b);". At most 1023 bytes.
std::string callText(const QNOrder& order);

}  // namespace qn
