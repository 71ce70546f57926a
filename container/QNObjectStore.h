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
template <class T>
class QNObjectStore {
public:
    // The object behind a handle owned here, or null.
    T* find(const QNObject* handle) const {
        auto it = objects.find(handle);
        return it != objects.end() ? it->second.get() : nullptr;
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
    bool erase(const QNObject* handle) { return objects.erase(handle) != 0; }
    void clear() { objects.clear(); }
    std::size_t size() const { return objects.size(); }

private:
    std::unordered_map<const QNObject*, std::unique_ptr<T>> objects;
};

}  // namespace qn::container
