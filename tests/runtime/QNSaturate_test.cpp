/*
 * Checks saturate<T>, which turns a double into an integer by dropping the fraction, clamps what
 * lies beyond the type to its nearer end and maps NaN to 0. Tables of inputs and expected results
 * for the 32-bit and signed 64-bit types go through one helper, while a few values for other
 * widths are checked directly. The uint32 results are also compared with a written-out conversion
 * under two upper bounds, and the last test has the compiler evaluate the function.
 */
#include "runtime/QNSaturate.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using qn::saturate;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
struct Row {
    double x;
    T expected;
};

// Takes the array by reference so that T and the row count are both deduced from it. The input is
// printed on failure because rows have no names.
template <class T, std::size_t N>
void expectRows(const Row<T> (&rows)[N]) {
    for (const Row<T>& row : rows) EXPECT_EQ(saturate<T>(row.x), row.expected) << "x = " << row.x;
}

}  // namespace

TEST(SaturateTest, Uint32TruncatesAndClampsAtBothEnds) {
    // Just inside the upper end the fraction is still dropped: 4294967294.5 gives 4294967294, not
    // the maximum.
    const Row<uint32_t> rows[] = {
        {kNaN, 0u},          {-kNaN, 0u},         {kInf, UINT32_MAX},       {-kInf, 0u},
        {-1.0, 0u},          {-0.5, 0u},          {-0.0, 0u},               {0.0, 0u},
        {0.999, 0u},         {1.0, 1u},           {2.75, 2u},               {4294967294.5, 4294967294u},
        {4294967295.0, UINT32_MAX}, {4294967295.5, UINT32_MAX}, {4294967296.0, UINT32_MAX}, {1e300, UINT32_MAX},
    };
    expectRows(rows);
}

TEST(SaturateTest, Int32TruncatesTowardZeroAndClamps) {
    const Row<int32_t> rows[] = {
        {kNaN, 0},           {kInf, INT32_MAX},   {-kInf, INT32_MIN},       {-0.5, 0},
        {0.5, 0},            {-2.75, -2},         {2.75, 2},                {2147483646.9, 2147483646},
        {2147483647.0, INT32_MAX}, {2147483647.5, INT32_MAX}, {2147483648.0, INT32_MAX},
        {-2147483647.9, -2147483647}, {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN},
        {-2147483649.0, INT32_MIN},
    };
    expectRows(rows);
}

// 2^63 is the first double past INT64_MAX; the largest double below it
// still converts exactly.
TEST(SaturateTest, Int64ClampsAtTheFirstDoublePastItsRange) {
    // Doubles just below 2^63 are 1024 apart, so no double lies between this value and the limit.
    const double belowMax = 9223372036854774784.0;  // 2^63 - 1024
    const Row<int64_t> rows[] = {
        {kNaN, 0},
        {kInf, INT64_MAX},
        {-kInf, INT64_MIN},
        {belowMax, 9223372036854774784LL},
        {9223372036854775808.0, INT64_MAX},
        {-belowMax, -9223372036854774784LL},
        {-9223372036854775808.0, INT64_MIN},
        {-1e19, INT64_MIN},
        {-7.9, -7},
    };
    expectRows(rows);
}

TEST(SaturateTest, NarrowTypesClampToTheirOwnRange) {
    EXPECT_EQ(saturate<uint8_t>(255.9), 255);
    EXPECT_EQ(saturate<uint8_t>(256.0), 255);
    EXPECT_EQ(saturate<uint8_t>(-3.0), 0);
    EXPECT_EQ(saturate<int16_t>(-32768.5), -32768);
    EXPECT_EQ(saturate<int16_t>(40000.0), 32767);
    // The literal is 2^64, one more than UINT64_MAX, so it has to be clamped.
    EXPECT_EQ(saturate<uint64_t>(18446744073709551616.0), UINT64_MAX);
    EXPECT_EQ(saturate<uint64_t>(kNaN), 0u);
}

// Both bounds the code used for uint32 (4294967295.0 and 4294967296.0) give
// the same results: everything in between truncates to UINT32_MAX.
TEST(SaturateTest, Uint32AgreesWithEitherOldUpperBound) {
    auto withBound = [](double x, double bound) -> uint32_t {
        // Written as a negation so that NaN, which fails every ordered comparison, returns here
        // too; casting it below would be undefined behaviour.
        if (!(x > 0)) return 0;
        if (x >= bound) return UINT32_MAX;
        return static_cast<uint32_t>(x);
    };
    for (double x : {4294967294.0, 4294967294.999, 4294967295.0, 4294967295.25, 4294967295.5, 4294967295.999,
                     4294967296.0, 4294967297.0, 0.5, kNaN, -kInf, kInf}) {
        EXPECT_EQ(saturate<uint32_t>(x), withBound(x, 4294967295.0)) << x;
        EXPECT_EQ(saturate<uint32_t>(x), withBound(x, 4294967296.0)) << x;
    }
}

TEST(SaturateTest, UsableInConstantExpressions) {
    static_assert(saturate<int32_t>(-1e10) == INT32_MIN);
    static_assert(saturate<uint32_t>(3.5) == 3u);
}
