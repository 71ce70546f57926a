#pragma once

#include <cstddef>
#include <cstdint>

namespace qn {

class QNVar;

// The variables of an order, result first. Nearly every order has at most
// three inputs; those live inside the order, so an operator reaches each
// operand with a single load. Longer lists move to the heap. An order never
// moves once built, which keeps the inline storage addressable.
class QNVarList {
public:
    static constexpr std::size_t kInline = 4;

    QNVarList() = default;
    ~QNVarList() {
        if (items != inlineItems) delete[] items;
    }
    QNVarList(const QNVarList&) = delete;
    QNVarList& operator=(const QNVarList&) = delete;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The first kInline entries are always also in inlineItems, so a constant
    // index below kInline is one load from the order itself.
    QNVar* operator[](std::size_t i) const { return i < kInline ? inlineItems[i] : items[i]; }
    QNVar* back() const { return items[count - 1]; }
    QNVar* const* begin() const { return items; }
    QNVar* const* end() const { return items + count; }

    void push_back(QNVar* v) {
        if (count == capacity) grow();
        if (count < kInline) inlineItems[count] = v;
        items[count++] = v;
    }
    void clear() { count = 0; }

private:
    void grow() {
        QNVar** bigger = new QNVar*[std::size_t(capacity) * 2];
        for (uint32_t i = 0; i < count; ++i) bigger[i] = items[i];
        if (items != inlineItems) delete[] items;
        items = bigger;
        capacity *= 2;
    }

    // 48 bytes on a 64-bit build: an order (binding, variables, jump cache,
    // names) then fills two cache lines exactly.
    QNVar* inlineItems[kInline] = {};
    QNVar** items = inlineItems;  // inlineItems, or the heap's (owned)
    uint32_t count = 0;
    uint32_t capacity = kInline;
};

}  // namespace qn
