#include "runtime/QNObject.h"

#include <cstdint>
#include <mutex>

#include "runtime/QNIdTable.h"

namespace qn {

namespace {

struct Registry {
    std::mutex lock;
    QNIdTable objects;  // identity -> address
    QNIdTable ids;      // address -> identity
    uint32_t next = 1;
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

QNObject::~QNObject() { QNObjectRegistry::remove(id); }

uint32_t QNObjectRegistry::add(QNObject* object) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // After a wrap-around, skip 0 and every identity still in use.
    uint64_t unused;
    while (r.next == 0 || r.objects.find(r.next, unused)) ++r.next;
    uint32_t id = r.next++;
    r.objects.set(id, addressKey(object));
    r.ids.set(addressKey(object), id);
    return id;
}

void QNObjectRegistry::remove(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    uint64_t address;
    if (!r.objects.find(id, address)) return;
    r.ids.erase(address);
    r.objects.erase(id);
}

QNObject* QNObjectRegistry::find(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    uint64_t address;
    return r.objects.find(id, address) ? reinterpret_cast<QNObject*>(static_cast<uintptr_t>(address)) : nullptr;
}

uint32_t QNObjectRegistry::liveId(const QNObject* object) {
    if (!object) return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    uint64_t id;
    return r.ids.find(addressKey(object), id) ? static_cast<uint32_t>(id) : 0;
}

std::size_t QNObjectRegistry::liveCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.objects.size();
}

}  // namespace qn
