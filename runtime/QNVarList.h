#pragma once

#include <cstddef>
#include <memory>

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
        std::unique_ptr<QNVar*[]> bigger(new QNVar*[capacity * 2]);
        for (std::size_t i = 0; i < count; ++i) bigger[i] = items[i];
        heap = std::move(bigger);
        items = heap.get();
        capacity *= 2;
    }

    QNVar* inlineItems[kInline] = {};
    QNVar** items = inlineItems;
    std::size_t count = 0;
    std::size_t capacity = kInline;
    std::unique_ptr<QNVar*[]> heap;
};

}  // namespace qn
