#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/QNObject.h"

#if defined(__SANITIZE_ADDRESS__)
#define QN_POISON_KEPT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_POISON_KEPT 1
#endif
#endif
#ifdef QN_POISON_KEPT
#include <sanitizer/asan_interface.h>
#endif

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
    QNObjectStore() = default;
    QNObjectStore(const QNObjectStore&) = delete;
    QNObjectStore& operator=(const QNObjectStore&) = delete;
    ~QNObjectStore() { dropKept(); }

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
        // Most resets find nothing to do; an empty store remembers nothing.
        if (objects.empty() && kept.empty()) return;
        forget();
        objects.clear();
        dropKept();
        forget();
    }
    std::size_t size() const { return objects.size(); }

    // Like clear, but up to `keep` objects wait here, unreachable, for
    // revive: an owner that makes the same few temporaries at every run of
    // its script then allocates nothing. `retire` empties each one (T's
    // retire(), which also gives up its identity, so to scripts and to the
    // registry it is gone). Under AddressSanitizer a waiting object is
    // poisoned: a stale pointer into it is still reported.
    void clearKeeping(std::size_t keep) {
        forget();
        kept.reserve(keep);
        while (!objects.empty() && kept.size() < keep) {
            kept.push_back(objects.extract(objects.begin()));
            T* object = kept.back().mapped().get();
            object->retire();
#ifdef QN_POISON_KEPT
            ASAN_POISON_MEMORY_REGION(object, sizeof(T));
#endif
        }
        objects.clear();
        forget();
    }
    // A kept object back with a new identity (T's revive()), as new as one
    // just made; a made one when none waits.
    T* reviveOrCreate() {
        if (kept.empty()) return create();
        T* object = kept.back().mapped().get();
#ifdef QN_POISON_KEPT
        ASAN_UNPOISON_MEMORY_REGION(object, sizeof(T));
#endif
        // Out of memory for the identity: the object is destroyed, as new.
        auto node = std::move(kept.back());
        kept.pop_back();
        object->revive();
        objects.insert(std::move(node));
        return object;
    }

private:
    using Map = std::unordered_map<const QNObject*, std::unique_ptr<T>>;

    // Out of line, so that find inlines into every lookup.
    __attribute__((noinline)) T* findAndRemember(const QNObject* handle) const {
        auto it = objects.find(handle);
        if (it == objects.end()) return nullptr;
        lastHandle = handle;
        lastObject = it->second.get();
        return lastObject;
    }

    void dropKept() {
#ifdef QN_POISON_KEPT
        for (auto& node : kept) ASAN_UNPOISON_MEMORY_REGION(node.mapped().get(), sizeof(T));
#endif
        kept.clear();
    }

    void forget() {
        lastHandle = nullptr;
        lastObject = nullptr;
    }

    Map objects;
    // Emptied objects with their map nodes, so that revive allocates nothing.
    std::vector<typename Map::node_type> kept;
    mutable const QNObject* lastHandle = nullptr;
    mutable T* lastObject = nullptr;
};

}  // namespace qn::container
