#include "runtime/QNIdTable.h"

namespace qn {

bool QNIdTable::find(uint64_t key, uint64_t& value) const {
    if (slots.empty() || key == 0) return false;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        if (s.key == key) {
            value = s.value;
            return true;
        }
        if (s.key == 0) return false;
    }
}

void QNIdTable::set(uint64_t key, uint64_t value) {
    if ((count + 1) * 2 > slots.size()) grow();
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        Slot& s = slots[i];
        if (s.key == key) {
            s.value = value;
            return;
        }
        if (s.key == 0) {
            s.key = key;
            s.value = value;
            ++count;
            return;
        }
    }
}

bool QNIdTable::update(uint64_t key, uint64_t value) {
    if (slots.empty() || key == 0) return false;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        Slot& s = slots[i];
        if (s.key == key) {
            s.value = value;
            return true;
        }
        if (s.key == 0) return false;
    }
}

bool QNIdTable::take(uint64_t key, uint64_t& value) {
    if (slots.empty() || key == 0) return false;
    const std::size_t mask = slots.size() - 1;
    std::size_t hole = home(key);
    while (slots[hole].key != key) {
        if (slots[hole].key == 0) return false;
        hole = (hole + 1) & mask;
    }
    value = slots[hole].value;
    // Backward shift: every later entry of the run that may move into the
    // hole does, so lookups never need tombstones.
    for (std::size_t i = (hole + 1) & mask; slots[i].key != 0; i = (i + 1) & mask) {
        const std::size_t h = home(slots[i].key);
        // The entry may move when its home is not in (hole, i], cyclically.
        const bool stays = hole <= i ? (hole < h && h <= i) : (hole < h || h <= i);
        if (stays) continue;
        slots[hole] = slots[i];
        hole = i;
    }
    slots[hole] = Slot{};
    --count;
    return true;
}

void QNIdTable::grow() {
    const std::size_t capacity = slots.empty() ? 64 : slots.size() * 2;
    // Built apart, so that running out of memory leaves the table whole.
    std::vector<Slot> bigger(capacity);
    std::vector<Slot> old;
    old.swap(slots);
    slots.swap(bigger);
    shift = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift;
    const std::size_t mask = capacity - 1;
    for (const Slot& s : old) {
        if (s.key == 0) continue;
        std::size_t i = home(s.key);
        while (slots[i].key != 0) i = (i + 1) & mask;
        slots[i] = s;
    }
}

}  // namespace qn
