/*
 * Keeps processes in a vector sorted by identity, so that lookups are binary searches, beside a
 * set of their addresses. Adding and removing update the vector, the set and the live count
 * together. A removal only nulls the entry's process, which keeps order and positions intact; find
 * and ids skip such gaps until compact erases them.
 */
#include "frame/QNProcessTable.h"

#include <algorithm>

#include "frame/QNProcess.h"

namespace qn {

namespace {

bool before(const QNProcessTable::Entry& e, uint32_t wanted) { return e.id < wanted; }

}  // namespace

std::vector<QNProcessTable::Entry>::iterator QNProcessTable::lowerBound(uint32_t id) {
    return std::lower_bound(entries.begin(), entries.end(), id, before);
}

std::vector<QNProcessTable::Entry>::const_iterator QNProcessTable::lowerBound(uint32_t id) const {
    return std::lower_bound(entries.begin(), entries.end(), id, before);
}

std::size_t QNProcessTable::add(uint32_t id, QNProcess* process) {
    addresses.insert(process);
    ++live;
    if (entries.empty() || entries.back().id < id) {
        entries.push_back({id, process});
        return entries.size() - 1;
    }
    // With entries 1 and 5, identity 3 goes in at position 1 and 5 moves to position 2.
    auto at = entries.insert(lowerBound(id), {id, process});
    return static_cast<std::size_t>(at - entries.begin());
}

QNProcess* QNProcessTable::remove(uint32_t id) {
    // Entries of equal identity are neighbours, so a gap with this identity is stepped over to
    // reach a live entry behind it.
    for (auto at = lowerBound(id); at != entries.end() && at->id == id; ++at) {
        if (!at->process) continue;
        QNProcess* process = at->process;
        at->process = nullptr;
        addresses.erase(process);
        --live;
        return process;
    }
    return nullptr;
}

void QNProcessTable::compact() {
    if (live == entries.size()) return;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.process; }),
                  entries.end());
}

QNProcess* QNProcessTable::find(uint32_t id) const {
    for (auto at = lowerBound(id); at != entries.end() && at->id == id; ++at)
        if (at->process) return at->process;
    return nullptr;
}

std::vector<uint32_t> QNProcessTable::ids() const {
    std::vector<uint32_t> all;
    all.reserve(live);
    for (const Entry& e : entries)
        if (e.process) all.push_back(e.id);
    return all;
}

}  // namespace qn
