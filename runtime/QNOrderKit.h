#pragma once

#include <cstddef>
#include <string>

#include "runtime/QNOrder.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

// What order bodies share beyond their argument reader (runtime/QNArgs.h):
// the lookup of another library of their script.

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
    // Nothing looked up since it was made or emptied.
    bool empty() const { return script == nullptr; }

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
