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

struct Registry {
    SpinLock lock;
    QNIdTable objects;  // identity -> address
    // address -> identity; 0 for an object waiting without one (see
    // retireIdentity), so that reviving it updates its entry in place.
    QNIdTable ids;
    uint32_t next = 1;
    // Until the counter first wraps, every identity it gives is unused.
    bool wrapped = false;
};

uint64_t addressKey(const QNObject* object) { return reinterpret_cast<uintptr_t>(object); }

Registry& registry() {
    // Leaked on purpose: objects owned by other singletons die at exit after
    // this registry would have, and must still be able to unregister.
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

QNObject::QNObject() : id(QNObjectRegistry::add(this)) {}

QNObject::~QNObject() {
    if (id != 0) {
        QNObjectRegistry::remove(id);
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
    uint64_t address;
    r.objects.take(id, address);
    // The address entry stays, as "no identity": liveId reads 0 from it.
    r.ids.update(addressKey(this), 0);
    id = 0;
}

void QNObject::renewIdentity() {
    if (id == 0) id = QNObjectRegistry::add(this);
}

uint32_t QNObjectRegistry::add(QNObject* object) {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    // After a wrap-around, skip 0 and every identity still in use.
    uint64_t unused;
    if (r.next == 0) r.wrapped = true;
    if (r.wrapped) {
        while (r.next == 0 || r.objects.find(r.next, unused)) ++r.next;
    }
    uint32_t id = r.next++;
    r.objects.set(id, addressKey(object));
    r.ids.set(addressKey(object), id);
    return id;
}

void QNObjectRegistry::remove(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t address;
    if (r.objects.take(id, address)) r.ids.erase(address);
}

QNObject* QNObjectRegistry::find(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t address;
    return r.objects.find(id, address) ? reinterpret_cast<QNObject*>(static_cast<uintptr_t>(address)) : nullptr;
}

uint32_t QNObjectRegistry::liveId(const QNObject* object) {
    if (!object) return 0;
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    uint64_t id;
    return r.ids.find(addressKey(object), id) ? static_cast<uint32_t>(id) : 0;
}

std::size_t QNObjectRegistry::liveCount() {
    Registry& r = registry();
    std::lock_guard<SpinLock> guard(r.lock);
    return r.objects.size();
}

}  // namespace qn
