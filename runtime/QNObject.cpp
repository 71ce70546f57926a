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

QNObject::QNObject() : id(QNObjectRegistry::add(this)) {}

QNObject::~QNObject() {
    if (id != 0) {
        QNObjectRegistry::remove(this, id);
        return;
    }
    // Retired: only its address entry is left.
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    r.ids.erase(addressKey(this));
}

void QNObject::retireIdentity() {
    if (id == 0) return;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    const std::size_t i = r.pendingIndex(id, 0);
    if (i != Registry::kPending) {
        // Never entered: its address entry reads 0 already.
        r.dropPending(i);
    } else {
        uint64_t address;
        r.objects.take(id, address);
        // The address entry stays, as "no identity": liveId reads 0 from it.
        r.ids.update(addressKey(this), 0);
    }
    id = 0;
}

void QNObject::renewIdentity() {
    if (id != 0) return;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    // Made room for first, so that running out of memory changes nothing.
    if (r.pendingCount == Registry::kPending) r.enterPending();
    id = r.nextId();
    r.pending[r.pendingCount++] = {addressKey(this), id};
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
    return reinterpret_cast<QNObject*>(static_cast<uintptr_t>(address));
}

uint32_t QNObjectRegistry::liveId(const QNObject* object) {
    if (!object) return 0;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t id;
    if (!r.ids.find(addressKey(object), id)) return 0;
    if (id != 0) return static_cast<uint32_t>(id);
    // Without identity, or revived with one still pending.
    const std::size_t i = r.pendingIndex(0, addressKey(object));
    return i == Registry::kPending ? 0 : r.pending[i].id;
}

std::size_t QNObjectRegistry::liveCount() {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    return r.objects.size() + r.pendingCount;
}

}  // namespace qn
