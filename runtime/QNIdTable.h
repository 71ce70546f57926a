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

}  // namespace qn
