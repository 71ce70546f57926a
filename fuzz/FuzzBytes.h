#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// A fuzz input read from the front: bytes past its end read as 0.
class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, std::size_t size) : data(data), size(size) {}
    uint8_t next() { return pos < size ? data[pos++] : 0; }
    bool empty() const { return pos >= size; }
    // Up to n bytes.
    std::string take(std::size_t n) {
        n = std::min(n, size - std::min(pos, size));
        std::string out(reinterpret_cast<const char*>(data) + pos, n);
        pos += n;
        return out;
    }
    // What is left, without taking it.
    std::string rest() const {
        return std::string(reinterpret_cast<const char*>(data) + pos, size - std::min(pos, size));
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};
