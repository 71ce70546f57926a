#include "runtime/QNObject.h"

#include <mutex>
#include <unordered_map>

namespace qn {

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<uint32_t, QNObject*> objects;
    std::unordered_map<const QNObject*, uint32_t> ids;
    uint32_t next = 1;
};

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
    while (r.next == 0 || r.objects.count(r.next)) ++r.next;
    uint32_t id = r.next++;
    r.objects.emplace(id, object);
    r.ids[object] = id;
    return id;
}

void QNObjectRegistry::remove(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.objects.find(id);
    if (it == r.objects.end()) return;
    r.ids.erase(it->second);
    r.objects.erase(it);
}

QNObject* QNObjectRegistry::find(uint32_t id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.objects.find(id);
    return it == r.objects.end() ? nullptr : it->second;
}

uint32_t QNObjectRegistry::liveId(const QNObject* object) {
    if (!object) return 0;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.ids.find(object);
    return it == r.ids.end() ? 0 : it->second;
}

std::size_t QNObjectRegistry::liveCount() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.objects.size();
}

}  // namespace qn
