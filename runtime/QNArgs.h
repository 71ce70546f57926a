#pragma once

#include <cstdint>
#include <string>

#include "runtime/QNHandler.h"
#include "runtime/QNOrder.h"
#include "runtime/QNScript.h"
#include "runtime/QNText.h"
#include "runtime/QNVar.h"

namespace qn {

class QNObject;

// What a failed check throws; only an order's entry catches it.
struct QNOrderFailed {};

// The one way an order body reads its inputs and writes its result.
//
// Input i is numbered as in the call: 1 is the first input, 0 the result.
// Reads convert as the variables do (a conversion failure is raised as a text
// and reported by the interpreter, never offered to a try block). A check that
// fails reports through the library's onRunError and unwinds to the order's
// entry, which returns false: the order is entered again next frame, exactly
// as a body returning false after its report. Numbers are read by explicit
// index, so a body that reads several keeps the order it reads them in.
//
// The count check and the result's type come from the order's line in its
// library's list, before the body runs; `need` serves a body whose minimum
// depends on an input.
class QNArgs {
public:
    QNArgs(QNHandler& library, QNScript* script, QNOrder* order) : lib(library), s(script), o(order) {}

    QNScript* script() const { return s; }
    QNOrder* order() const { return o; }
    QNHandler& library() const { return lib; }

    // Inputs given (result excluded).
    unsigned count() const { return static_cast<unsigned>(o->inputCount()); }
    bool has(unsigned i) const { return i <= count(); }
    // Input i, or null when it was not given.
    QNVar* var(unsigned i) const { return o->getParam(i); }
    QNVar* result() const { return o->result(); }

    double num(unsigned i) const { return var(i)->toNumber(); }
    double num(unsigned i, double otherwise) const { return has(i) ? num(i) : otherwise; }
    float real(unsigned i) const { return static_cast<float>(num(i)); }
    // Truncated to an unsigned 32-bit value, as every count, index and tag.
    uint32_t uns(unsigned i) const { return var(i)->toUint(); }
    uint32_t uns(unsigned i, uint32_t otherwise) const { return has(i) ? uns(i) : otherwise; }
    bool flag(unsigned i) const { return uns(i) != 0; }
    bool flag(unsigned i, bool otherwise) const { return has(i) ? flag(i) : otherwise; }
    const std::string& text(unsigned i) const { return var(i)->toString(); }
    QNObject* handle(unsigned i) const { return var(i)->toHandle(); }

    // At least n inputs, or the count report and the unwind.
    void need(unsigned n) const {
        if (count() < n) tooFew(n);
    }
    // p itself, or (when null) the report of `error` and the unwind.
    template <class T>
    T* check(T* p, const QNText& error) const {
        if (!p) fail(error);
        return p;
    }
    void check(bool ok, const QNText& error) const {
        if (!ok) fail(error);
    }
    // p itself, or (when null) the unwind: for a lookup that has reported
    // its own failure.
    template <class T>
    T* must(T* p) const {
        if (!p) unwind();
        return p;
    }
    [[noreturn]] static void unwind() { throw QNOrderFailed{}; }
    // Reports the text and unwinds.
    [[noreturn]] bool fail(const std::string& text) const;
    [[noreturn]] bool fail(const QNText& text) const { fail(std::string(text.gbk)); }
    // fail with a printf format of one %s argument (a path, a name).
    [[noreturn]] bool failf(const QNText& format, const std::string& arg) const;

    // Writes into input i, typing it when it has no type (outputs).
    void setNumber(unsigned i, double x) const {
        QNVar* v = var(i);
        v->setType(QNVar::kNumber);
        v->setValue(x);
    }
    void setText(unsigned i, const std::string& t) const {
        QNVar* v = var(i);
        v->setType(QNVar::kString);
        v->setValue(t);
    }
    void setHandle(unsigned i, QNObject* h) const {
        QNVar* v = var(i);
        v->setType(QNVar::kHandle);
        v->setValue(h);
    }

    // The last line of a body: writes the result, advances, returns true.
    // done() is the result of an order that only acts, the number 1.
    bool done() const { return doneNumber(1.0); }
    bool doneNumber(double x) const {
        result()->setNumber(x);
        return next();
    }
    bool doneFlag(bool b) const { return doneNumber(b ? 1.0 : 0.0); }
    bool doneText(const std::string& t) const {
        setText(0, t);
        return next();
    }
    bool doneHandle(QNObject* h) const {
        setHandle(0, h);
        return next();
    }
    // Advances without writing (the body wrote the result itself).
    bool next() const {
        s->nextOrder();
        return true;
    }

private:
    [[noreturn]] void tooFew(unsigned n) const;

    QNHandler& lib;
    QNScript* s;
    QNOrder* o;
};

// The entry of an order whose body reads through QNArgs: the count check of
// its list line, the result typed (type kNone: the body types it), then the
// body. Flattened, so that the body (a member with external linkage, which
// the compiler would otherwise keep out of line) and its readers compile into
// the entry: an order still costs one indirect call, and the hot container
// orders keep their speed (2-3 ns an element otherwise).
template <class Library, bool (Library::*Body)(QNArgs&), unsigned Need, uint32_t Result, bool RunScriptOnly>
__attribute__((flatten)) bool QNHandler::entry(QNScript* s, QNOrder* o) {
    if (RunScriptOnly ? !checkParams(Need, s, o, true) : (Need > 0 && !needs(Need, s, o))) return false;
    if (Result != QNVar::kNone) o->result()->setType(Result);
    QNArgs args(*this, s, o);
    try {
        return (static_cast<Library*>(this)->*Body)(args);
    } catch (const QNOrderFailed&) {
        return false;
    }
}

}  // namespace qn
