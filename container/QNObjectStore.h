#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/QNObject.h"
#include "runtime/QNPoison.h"

namespace qn::container {

// The objects of one kind that one owner (a library for its script, or the
// global store) holds for scripts, keyed by the handle scripts hold. Lookups
// compare the handle's address only, so a stale or foreign handle is never
// read; an object lives until it is erased or the store is cleared.
//
// A lookup remembers the objects it found last (scripts use one container or
// buffer many times running), so the store, like its owners, belongs to the
// script thread: even find writes.
template <class T>
class QNObjectStore {
public:
    QNObjectStore() = default;
    QNObjectStore(const QNObjectStore&) = delete;
    QNObjectStore& operator=(const QNObjectStore&) = delete;
    ~QNObjectStore() { unpoisonKept(); }

    // The object behind a handle owned here, or null. The two found last
    // are remembered: a script often alternates between two (a call's
    // parameters and its returned data).
    T* find(const QNObject* handle) const {
        if (handle && handle == asHandle(last)) return last;
        if (handle && handle == asHandle(prev)) return prev;
        return findAndRemember(handle);
    }
    bool contains(const QNObject* handle) const {
        auto it = objects.find(handle);
        return it != objects.end() && !it->second.waiting;
    }

    // Takes ownership; returns the object as its handle.
    T* add(std::unique_ptr<T> object) {
        T* raw = object.get();
        objects.emplace(raw, Entry{std::move(object)});
        // A new object is nearly always used next.
        remember(raw);
        return raw;
    }
    T* create() { return add(std::make_unique<T>()); }

    // Destroys the object when it is owned here; false (and nothing) otherwise.
    // Forgotten after too: a destructor may look something up meanwhile.
    bool erase(const QNObject* handle) {
        forget();
        auto it = objects.find(handle);
        const bool erased = it != objects.end() && !it->second.waiting;
        if (erased) objects.erase(it);
        forget();
        return erased;
    }
    void clear() {
        // Most resets find nothing to do; an empty store remembers nothing.
        if (objects.empty()) return;
        forget();
        unpoisonKept();
        kept.clear();
        objects.clear();
        forget();
    }
    std::size_t size() const { return objects.size() - kept.size(); }
    // Holds nothing, not even a waiting object: clear would do nothing.
    bool empty() const { return objects.empty(); }

    // Like clear, but up to `keep` objects wait here, unreachable, for
    // reviveOrCreate: an owner that makes the same few temporaries at every
    // run of its script then allocates nothing. Each is emptied by T's
    // retire(), which also gives up its identity, so to scripts and to the
    // registry it is gone; its entry stays, marked waiting, so that lookups
    // miss it and reviving it costs no rehashing. Under AddressSanitizer a
    // waiting object is poisoned past its QNObject part: a stale pointer
    // into it is still reported.
    void clearKeeping(std::size_t keep) {
        forget();
        // Tested here: reserve itself is a call, and a reset comes at every call.
        if (kept.capacity() < keep) kept.reserve(keep);
        for (auto it = objects.begin(); it != objects.end();) {
            Entry& e = it->second;
            if (e.waiting) {
                ++it;
            } else if (kept.size() < keep) {
                e.object->retire();
                e.waiting = true;
                poisonWaiting(e.object.get());
                kept.push_back(&e);
                ++it;
            } else {
                it = objects.erase(it);
            }
        }
        forget();
    }
    // A waiting object back with a new identity (T's revive()), as new as
    // one just made; a made one when none waits.
    T* reviveOrCreate() {
        if (kept.empty()) return create();
        Entry& e = *kept.back();
        T* object = e.object.get();
        QN_UNPOISON(object, sizeof(T));
        try {
            object->revive();
        } catch (...) {
            // No identity to be had (out of memory): it waits on.
            poisonWaiting(object);
            throw;
        }
        kept.pop_back();
        e.waiting = false;
        remember(object);
        return object;
    }

private:
    struct Entry {
        std::unique_ptr<T> object;
        bool waiting = false;
    };

    // Out of line, so that find inlines into every lookup.
    __attribute__((noinline)) T* findAndRemember(const QNObject* handle) const {
        auto it = objects.find(handle);
        if (it == objects.end() || it->second.waiting) return nullptr;
        remember(it->second.object.get());
        return last;
    }

    // An object's handle is the object itself, seen as a QNObject.
    static const QNObject* asHandle(const T* object) { return object; }

    // Only live objects are remembered; every removal forgets them all.
    void remember(T* object) const {
        prev = last;
        last = object;
    }

    // All but its QNObject part, which the identity registry reads (see
    // QNObject::retireIdentity); T derives from QNObject alone.
    static void poisonWaiting(T* object) {
        static_assert(sizeof(T) >= sizeof(QNObject), "a stored object is a QNObject");
        QN_POISON(reinterpret_cast<char*>(object) + sizeof(QNObject), sizeof(T) - sizeof(QNObject));
    }

    void unpoisonKept() {
        for (Entry* e : kept) QN_UNPOISON(e->object.get(), sizeof(T));
    }

    void forget() {
        last = prev = nullptr;
    }

    std::unordered_map<const QNObject*, Entry> objects;
    // The waiting entries (elements of `objects`, which keep their place
    // when it grows), the last one revived first.
    std::vector<Entry*> kept;
    mutable T* last = nullptr;
    mutable T* prev = nullptr;
};

}  // namespace qn::container
