#include "runtime/QNObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "runtime/QNIdTable.h"

namespace qn {

namespace {

// Held for a few table operations only, by the script thread nearly always:
// a spin on one atomic flag costs far less than a mutex there. A waiter
// yields, so a holder that is growing a table is not starved.
class SpinLock {
public:
    void lock() {
        while (held.exchange(true, std::memory_order_acquire)) {
            while (held.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held{false};
};

// Every live identity is either in both tables or pending: given to a
// revived object whose address entry still reads 0, and not yet entered.
// A call's temporaries are revived and retired again before anyone looks
// them up, so most of them never touch the tables at all; lookups check
// the few pending ones after the tables.
struct Registry {
    struct Pending {
        uint64_t address;
        uint32_t id;
    };
    static constexpr std::size_t kPending = 8;

    SpinLock lock;
    QNIdTable objects;  // identity -> address
    // address -> identity; 0 for an object waiting without one (see
    // retireIdentity), so that reviving it updates its entry in place.
    QNIdTable ids;
    Pending pending[kPending];
    std::size_t pendingCount = 0;
    uint32_t next = 1;
    // Until the counter first wraps, every identity it gives is unused.
    bool wrapped = false;

    // The index in `pending` of the entry with this identity or address
    // (one of them 0: matched by the other), or kPending.
    std::size_t pendingIndex(uint32_t id, uint64_t address) const {
        for (std::size_t i = 0; i < pendingCount; ++i)
            if (pending[i].id == id || pending[i].address == address) return i;
        return kPending;
    }
    void dropPending(std::size_t i) { pending[i] = pending[--pendingCount]; }
    bool inUse(uint32_t id) const {
        uint64_t unused;
        return objects.find(id, unused) || pendingIndex(id, 0) != kPending;
    }
    uint32_t nextId() {
        // After a wrap-around, skip 0 and every identity still in use.
        if (next == 0) wrapped = true;
        if (wrapped) {
            while (next == 0 || inUse(next)) ++next;
        }
        return next++;
    }
    // Enters the pending identities in the tables. Entering may grow a
    // table and run out of memory; what is not entered stays pending. Out
    // of line: reviving then saves no registers for it.
    __attribute__((noinline)) void enterPending() {
        while (pendingCount > 0) {
            const Pending p = pending[0];
            objects.set(p.id, p.address);
            ids.update(p.address, p.id);
            dropPending(0);
        }
    }
};

uint64_t addressKey(const QNObject* object) { return reinterpret_cast<uintptr_t>(object); }

// Constant-initialized, so that it reads null before any constructor runs;
// every object's birth and identity change loads it.
std::atomic<Registry*> registryInstance{nullptr};

__attribute__((noinline)) Registry& makeRegistry() {
    // Leaked on purpose: objects owned by other singletons die at exit after
    // this registry would have, and must still be able to unregister.
    static Registry* instance = new Registry;
    registryInstance.store(instance, std::memory_order_release);
    return *instance;
}

inline Registry& registry() {
    Registry* r = registryInstance.load(std::memory_order_acquire);
    return r ? *r : makeRegistry();
}

}  // namespace

// The identity is stored under the registry's lock (by add), where lookups
// on other threads read it.
QNObject::QNObject() : id(0) { QNObjectRegistry::add(this); }

QNObject::~QNObject() {
    // A waiting object is still filed under the identity it had.
    const uint32_t current = id.load(std::memory_order_relaxed);
    QNObjectRegistry::remove(this, current != 0 ? current : retiredId);
}

void QNObject::renewIdentity() {
    if (id.load(std::memory_order_relaxed) != 0) return;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    const uint64_t address = addressKey(this);
    const std::size_t i = r.pendingIndex(retiredId, 0);
    uint32_t fresh;
    if (i != Registry::kPending) {
        // Still in the short list: the new identity takes the old one's place.
        fresh = r.nextId();
        r.pending[i].id = fresh;
    } else {
        // In the tables: out of them, into the short list under the new one.
        // Room is made first, so that running out of memory changes nothing.
        if (r.pendingCount == Registry::kPending) r.enterPending();
        uint64_t unused;
        r.objects.take(retiredId, unused);
        r.ids.update(address, 0);
        fresh = r.nextId();
        r.pending[r.pendingCount++] = {address, fresh};
    }
    retiredId = 0;
    id.store(fresh, std::memory_order_relaxed);
}

QNObject* QNObjectRegistry::holding(uint64_t address, uint64_t id) {
    // The registry files an object only while it is allocated, so its
    // identity can be read; a waiting one reads 0.
    auto* object = reinterpret_cast<QNObject*>(static_cast<uintptr_t>(address));
    return object->id.load(std::memory_order_relaxed) == id ? object : nullptr;
}

uint32_t QNObjectRegistry::add(QNObject* object) {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    const uint32_t id = r.nextId();
    try {
        r.objects.set(id, addressKey(object));
        r.ids.set(addressKey(object), id);
    } catch (...) {
        r.objects.erase(id);
        throw;
    }
    object->id.store(id, std::memory_order_relaxed);
    return id;
}

void QNObjectRegistry::remove(const QNObject* object, uint32_t id) {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    const std::size_t i = r.pendingIndex(id, 0);
    if (i != Registry::kPending) {
        r.dropPending(i);
        r.ids.erase(addressKey(object));
        return;
    }
    uint64_t address;
    if (r.objects.take(id, address)) r.ids.erase(address);
}

QNObject* QNObjectRegistry::find(uint32_t id) {
    if (id == 0) return nullptr;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t address;
    if (!r.objects.find(id, address)) {
        const std::size_t i = r.pendingIndex(id, 0);
        if (i == Registry::kPending) return nullptr;
        address = r.pending[i].address;
    }
    return holding(address, id);
}

uint32_t QNObjectRegistry::liveId(const QNObject* object) {
    if (!object) return 0;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t id;
    if (!r.ids.find(addressKey(object), id)) return 0;
    if (id == 0) {
        // Its identity still in the short list.
        const std::size_t i = r.pendingIndex(0, addressKey(object));
        if (i == Registry::kPending) return 0;
        id = r.pending[i].id;
    }
    return holding(addressKey(object), id) ? static_cast<uint32_t>(id) : 0;
}

std::size_t QNObjectRegistry::liveCount() {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    // Waiting objects are filed but hold no identity.
    std::size_t live = 0;
    r.objects.forEach([&live](uint64_t id, uint64_t address) { live += holding(address, id) != nullptr; });
    for (std::size_t i = 0; i < r.pendingCount; ++i) live += holding(r.pending[i].address, r.pending[i].id) != nullptr;
    return live;
}

}  // namespace qn
