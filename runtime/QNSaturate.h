#pragma once

#include <limits>
#include <type_traits>

namespace qn {

namespace detail {

// 2 to the power n, exact for every n a conversion needs.
constexpr double powerOfTwo(int n) {
    double p = 1.0;
    for (int i = 0; i < n; ++i) p *= 2.0;
    return p;
}

}  // namespace detail

// A script number as an integer of type T: truncated toward zero, clamped to
// T's range, NaN 0. The plain cast is undefined outside the range, and script
// numbers reach every conversion unchecked.
template <class T>
constexpr T saturate(double x) {
    static_assert(std::is_integral_v<T>, "saturate converts to integers");
    using Limits = std::numeric_limits<T>;
    // max + 1 is a power of two and exact as a double; max itself may not be
    // (int64), and everything in [max, max + 1) truncates to max anyway.
    constexpr double pastMax = detail::powerOfTwo(Limits::digits);
    constexpr double min = static_cast<double>(Limits::min());
    if (x != x) return 0;  // NaN
    if (x >= pastMax) return Limits::max();
    if (x <= min) return Limits::min();
    return static_cast<T>(x);
}

}  // namespace qn
