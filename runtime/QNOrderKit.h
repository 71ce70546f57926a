#pragma once

#include <cstddef>
#include <string>

#include "runtime/QNOrder.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

// The helpers every order body uses, so that a body is its own logic only.
//
// Results: an order types its result before it reads any input (so that a
// failing input leaves the result typed), then writes it at the end. Typing
// never changes a variable that has a type, so the writers below type again
// harmlessly and also serve bodies that had nothing to read first. The set*
// forms only write; the finish* forms also advance to the next order and
// return true, the last two lines of a body.

// A variable typed (when it has no type yet) and written: for the result
// and for inputs an order writes back. Numbers: QNVar::setNumber.
inline void writeText(QNVar* v, const std::string& text) {
    v->setType(QNVar::kString);
    v->setValue(text);
}

inline void writeHandle(QNVar* v, QNObject* handle) {
    v->setType(QNVar::kHandle);
    v->setValue(handle);
}

// Types the result (input 0) and returns it.
inline QNVar* typeResult(QNOrder* o, uint32_t type) {
    QNVar* r = o->getParam(0);
    r->setType(type);
    return r;
}

inline void setNumberResult(QNOrder* o, double x) { o->getParam(0)->setNumber(x); }

inline void setTextResult(QNOrder* o, const std::string& text) { writeText(o->getParam(0), text); }

inline void setHandleResult(QNOrder* o, QNObject* handle) { writeHandle(o->getParam(0), handle); }

inline bool finishNumber(QNScript* s, QNOrder* o, double x) {
    setNumberResult(o, x);
    s->nextOrder();
    return true;
}

// For a body that holds its result variable already (the operators).
inline bool finishNumber(QNScript* s, QNVar* r, double x) {
    r->setNumber(x);
    s->nextOrder();
    return true;
}

inline bool finishText(QNScript* s, QNOrder* o, const std::string& text) {
    setTextResult(o, text);
    s->nextOrder();
    return true;
}

inline bool finishHandle(QNScript* s, QNOrder* o, QNObject* handle) {
    setHandleResult(o, handle);
    s->nextOrder();
    return true;
}

// The result of an order that only acts: the number 1.
inline bool succeed(QNScript* s, QNOrder* o) { return finishNumber(s, o, 1.0); }

// Another library of a script, found by name on first use and then kept.
// Libraries live as long as their script (reset() empties them, never
// replaces them), so the kept pointer stays valid. A library registered later
// under the same name takes the name over; the registry only ever grows, so
// a change in its size is when the lookup is made again. A holder asks about
// one script (its own, or its parent) and one name, a literal or its own
// registered name: asking about another one redoes the lookup too (names are
// compared by address, which costs at most a lookup).
template <class T>
class QNLibraryRef {
public:
    // The library of this name in s as a T, or null (no script, no such
    // library, or one of another kind).
    T* get(const QNScript* s, const char* name) {
        if (!s) return nullptr;
        const std::size_t registered = s->getHandlerList().size();
        if (s != script || registered != seen || name != lastName) lookUp(s, name, registered);
        return library;
    }
    T* get(const QNScript* s, const std::string& name) { return get(s, name.c_str()); }

private:
    // Out of line, so that get inlines into every order that uses it.
    __attribute__((noinline)) void lookUp(const QNScript* s, const char* name, std::size_t registered) {
        library = dynamic_cast<T*>(s->getHandler(name));
        script = s;
        seen = registered;
        lastName = name;
    }

    const QNScript* script = nullptr;
    std::size_t seen = 0;
    const char* lastName = nullptr;
    T* library = nullptr;
};

// A library of a script looked up once, for a script that is not the
// caller's own (nothing worth keeping).
template <class T>
T* findLibrary(const QNScript& s, const char* name) {
    return dynamic_cast<T*>(s.getHandler(name));
}

}  // namespace qn
