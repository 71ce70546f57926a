#include "runtime/QNOrderIndex.h"

namespace qn {

std::shared_ptr<const QNOrderIndex> QNOrderIndex::empty() {
    static const std::shared_ptr<const QNOrderIndex> root = std::make_shared<QNOrderIndex>();
    return root;
}

std::shared_ptr<const QNOrderIndex> QNOrderIndex::withLibrary(const std::shared_ptr<const QNOrderIndex>& base,
                                                              QNOrderTable table, const std::string& name,
                                                              uint32_t library) {
    // A table is told apart by its address: one static table per library
    // class. The position follows from the base, which knows how many
    // libraries came before.
    std::lock_guard<std::mutex> hold(base->stepsLock);
    std::shared_ptr<const QNOrderIndex>& next = base->steps[Step(table.data, name)];
    if (!next) {
        std::unique_ptr<QNOrderIndex> made = base->copy();
        made->addLibrary(table, name, library);
        next = std::move(made);
    }
    return next;
}

std::unique_ptr<QNOrderIndex> QNOrderIndex::copy() const {
    auto made = std::make_unique<QNOrderIndex>();
    made->slots = slots;
    made->libraries = libraries;
    return made;
}

void QNOrderIndex::addLibrary(QNOrderTable table, const std::string& name, uint32_t library) {
    for (const QNOrderEntry& e : table) {
        Slot slot;
        slot.library = library;
        slot.method = e.method;
        slot.fast = e.fast;
        slot.remark = e.remark.gbk;
        setOrder(e.name, slot);
    }
    if (!name.empty()) libraries[name] = library;
}

void QNOrderIndex::setOrder(const std::string& name, const Slot& slot) {
    Slot& s = slots[name];
    // A later order without a remark keeps the remark of the one it shadows.
    const char* remark = slot.remark && *slot.remark ? slot.remark : s.remark;
    s = slot;
    s.remark = remark;
}

}  // namespace qn
