#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qn {

// Base of every native object a script can hold through a handle (arrays,
// dictionaries, buffers, XML documents, files, script functions, processes,
// clients, maps). Handles travel as 4 bytes in the pack format, in
// bufWriteHandle and in script-function parameters, so each object gets a
// 32-bit identity at birth from QNObjectRegistry; `trace` and `string` print
// that identity. The identity is never reused while the object lives, and a
// stale identity read back from bytes finds nothing.
class QNObject {
public:
    QNObject();
    virtual ~QNObject();
    QNObject(const QNObject&) = delete;
    QNObject& operator=(const QNObject&) = delete;

    uint32_t getId() const { return id.load(std::memory_order_relaxed); }

protected:
    // For an object its owner keeps for reuse: while it waits it has no
    // identity (its old one finds nothing, and its address is not live),
    // and it comes back with a new one, as a new object would. Retiring
    // touches only the object: the registry's entries stay under the old
    // identity, and every lookup checks it against the object's own, which
    // reads 0 while it waits. Renewing moves the entries to the new one.
    // Inline: a call's temporaries are retired at every call.
    void retireIdentity() {
        const uint32_t current = id.load(std::memory_order_relaxed);
        if (current == 0) return;
        retiredId = current;
        id.store(0, std::memory_order_relaxed);
    }
    void renewIdentity();

private:
    friend class QNObjectRegistry;
    // Atomic: a lookup on another thread reads it under the registry's lock.
    std::atomic<uint32_t> id;
    // The identity the registry still files a waiting object under.
    uint32_t retiredId = 0;
};

// Identity -> live object. Thread-safe: the download worker may create objects.
class QNObjectRegistry {
public:
    // The live object with this identity, or null (0 is never an identity).
    static QNObject* find(uint32_t id);
    // The identity of the object living at this address, or 0 when none does:
    // a handle may outlive its object, and must not be read through then.
    static uint32_t liveId(const QNObject* object);
    // Number of live objects; for tests and leak checks.
    static std::size_t liveCount();

private:
    friend class QNObject;
    static uint32_t add(QNObject* object);
    static void remove(const QNObject* object, uint32_t id);
    // The object at `address` when it holds identity `id` now (a waiting one
    // holds none).
    static QNObject* holding(uint64_t address, uint64_t id);
};

// The identity of a handle value: 0 for a null handle, and for one whose
// object is gone (the value still holds its old address).
inline uint32_t handleId(const QNObject* object) { return QNObjectRegistry::liveId(object); }

}  // namespace qn
