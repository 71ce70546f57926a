#pragma once

#include "container/QNObjectStore.h"
#include "runtime/QNObject.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"

namespace qn::container {

// How long an object made by a create order lives: until its library's reset
// (temporary), as long as the top parent script (process), or until
// destroyed (global).
enum class QNLifetime { kTemporary, kProcess, kGlobal };

// Who owns the objects of a library that serves a chain of parent scripts
// (arrays, dictionaries): temporary ones its own store, process ones the top
// parent script's library of the same name, global ones the global store. A
// script may use its own objects, its ancestors' and every global one, never
// a child's or a sibling's.
//
// Library is the QNHandler holding the chain; Global is the global store's
// face for the kind (find, create, destroy), so one chain serves arrays and
// dictionaries alike.
template <class Library>
class QNOwnerChain {
public:
    explicit QNOwnerChain(Library& self) : self(self) {}

    // The library of the parent script, or null at the top.
    Library* parent() { return parentLib.get(self.getScript()->getParentScript(), self.getName()); }

    // The library of the top parent script, or this one when it is the top.
    Library* top() {
        auto* lib = dynamic_cast<Library*>(self.getTopParent());
        return lib ? lib : &self;
    }

    // The object behind a handle in the store of this library or of an
    // ancestor's, or null.
    template <class T>
    T* findUp(const QNObject* handle, QNObjectStore<T> Library::*store) {
        if (!handle) return nullptr;
        for (Library* lib = &self; lib; lib = chainOf(*lib).parent())
            if (T* found = (lib->*store).find(handle)) return found;
        return nullptr;
    }

    // findUp, with the global store asked right after this library's own.
    template <class T, class Global>
    T* find(const QNObject* handle, QNObjectStore<T> Library::*store, const Global& global) {
        if (!handle) return nullptr;
        if (T* own = (self.*store).find(handle)) return own;
        if (T* found = global.find(handle)) return found;
        for (Library* lib = parent(); lib; lib = chainOf(*lib).parent())
            if (T* found = (lib->*store).find(handle)) return found;
        return nullptr;
    }

    template <class T, class Global>
    T* create(QNLifetime lifetime, QNObjectStore<T> Library::*store, const Global& global) {
        switch (lifetime) {
        case QNLifetime::kGlobal:
            return global.create();
        case QNLifetime::kProcess: {
            // The top script's library is reset only after a use: this is one.
            Library* owner = top();
            owner->markUsed();
            return (owner->*store).create();
        }
        default:
            self.markUsed();
            return (self.*store).create();
        }
    }

    // Only the stores that may own the object are searched (global, own, top
    // parent's); a handle of any other kind, or already destroyed, is ignored.
    template <class T, class Global>
    void destroy(const QNObject* handle, QNObjectStore<T> Library::*store, const Global& global) {
        if (!global.destroy(handle) && !(self.*store).erase(handle)) (top()->*store).erase(handle);
    }

private:
    static QNOwnerChain& chainOf(Library& lib) { return lib.ownerChain(); }

    Library& self;
    QNLibraryRef<Library> parentLib;
};

}  // namespace qn::container
