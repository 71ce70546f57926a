#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn {

// A map from nonzero 64-bit keys to 64-bit values in one flat array (open
// addressing, linear probing, at most half full): the object identity tables,
// which every native object enters at birth and leaves at death, then cost
// no allocation per object. Not thread-safe; its owner locks.
class QNIdTable {
public:
    // The value of key, or false when it is absent (0 is never a key).
    bool find(uint64_t key, uint64_t& value) const;
    // Sets key to value, adding it when absent.
    void set(uint64_t key, uint64_t value);
    // Sets the value of a key already present, never growing; false when
    // it is absent.
    bool update(uint64_t key, uint64_t value);
    // Removes key; false when it was absent.
    bool erase(uint64_t key) {
        uint64_t value;
        return take(key, value);
    }
    // Removes key and gives its value; false when it was absent.
    bool take(uint64_t key, uint64_t& value);
    std::size_t size() const { return count; }
    // f(key, value) for every entry, in no order.
    template <class F>
    void forEach(F f) const {
        for (const Slot& s : slots)
            if (s.key != 0) f(s.key, s.value);
    }

private:
    struct Slot {
        uint64_t key = 0;  // 0: empty
        uint64_t value = 0;
    };
    std::size_t home(uint64_t key) const {
        // Fibonacci hashing: addresses and sequential identities both spread.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }
    void grow();

    std::vector<Slot> slots;
    std::size_t count = 0;
    unsigned shift = 64;
};

// Inline: each identity change of an object costs two of these, and a
// call retires and revives a few objects.
inline bool QNIdTable::find(uint64_t key, uint64_t& value) const {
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

inline void QNIdTable::set(uint64_t key, uint64_t value) {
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

inline bool QNIdTable::update(uint64_t key, uint64_t value) {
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

inline bool QNIdTable::take(uint64_t key, uint64_t& value) {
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

}  // namespace qn
