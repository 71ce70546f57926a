#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "runtime/QNObject.h"

namespace qn::container {

// The objects of one kind that one owner (a library for its script, or the
// global store) holds for scripts, keyed by the handle scripts hold. Lookups
// compare the handle's address only, so a stale or foreign handle is never
// read; an object lives until it is erased or the store is cleared.
//
// A lookup remembers the object it found last (scripts use one container or
// buffer many times running), so the store, like its owners, belongs to the
// script thread: even find writes.
template <class T>
class QNObjectStore {
public:
    // The object behind a handle owned here, or null.
    T* find(const QNObject* handle) const {
        if (handle == lastHandle && handle) return lastObject;
        return findAndRemember(handle);
    }
    bool contains(const QNObject* handle) const { return objects.count(handle) != 0; }

    // Takes ownership; returns the object as its handle.
    T* add(std::unique_ptr<T> object) {
        T* raw = object.get();
        objects.emplace(raw, std::move(object));
        return raw;
    }
    T* create() { return add(std::make_unique<T>()); }

    // Destroys the object when it is owned here; false (and nothing) otherwise.
    // Forgotten after too: a destructor may look something up meanwhile.
    bool erase(const QNObject* handle) {
        forget();
        const bool erased = objects.erase(handle) != 0;
        forget();
        return erased;
    }
    void clear() {
        forget();
        objects.clear();
        forget();
    }
    std::size_t size() const { return objects.size(); }

private:
    // Out of line, so that find inlines into every lookup.
    __attribute__((noinline)) T* findAndRemember(const QNObject* handle) const {
        auto it = objects.find(handle);
        if (it == objects.end()) return nullptr;
        lastHandle = handle;
        lastObject = it->second.get();
        return lastObject;
    }

    void forget() {
        lastHandle = nullptr;
        lastObject = nullptr;
    }

    std::unordered_map<const QNObject*, std::unique_ptr<T>> objects;
    mutable const QNObject* lastHandle = nullptr;
    mutable T* lastObject = nullptr;
};

}  // namespace qn::container
