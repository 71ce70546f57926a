#include "runtime/QNIdTable.h"

namespace qn {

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
