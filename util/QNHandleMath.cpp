#include "util/QNHandleMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn {

namespace {

#include "util/QNHandleMathTable.h"

}  // namespace

// A new command needs a row in kOrders as well as its method, since this table is what gets handed
// out.
QNOrderTable QNHandleMath::orders() const { return orderTable(kOrders); }

// Seeds the process-wide generator that rand draws from, so the same seed repeats the same
// sequence, provided no other code draws from it.
void QNHandleMath::seedRandom(long seed) { srand48(seed); }

bool QNHandleMath::unary(QNArgs& a, double (*f)(double)) { return a.doneNumber(f(a.num(1))); }

bool QNHandleMath::extreme(QNArgs& a, bool (*better)(double, double)) {
    double best = a.num(1);
    for (unsigned i = 2; i <= a.count(); ++i) {
        double x = a.num(i);
        if (better(x, best)) best = x;
    }
    return a.doneNumber(best);
}

bool QNHandleMath::rand(QNArgs& a) { return a.doneNumber(static_cast<double>(lrand48())); }

// Halves go up, and negatives are only truncated: round(-2.7) is -2.
bool QNHandleMath::round(QNArgs& a) {
    double x = a.num(1);
    int64_t t = saturate<int64_t>(x);
    if (t < INT64_MAX && x - static_cast<double>(t) >= 0.5) ++t;
    return a.doneNumber(static_cast<double>(t));
}

bool QNHandleMath::intOrder(QNArgs& a) {
    return unary(a, [](double x) { return static_cast<double>(saturate<int64_t>(x)); });
}

bool QNHandleMath::number(QNArgs& a) {
    return unary(a, [](double x) { return x; });
}

bool QNHandleMath::sin(QNArgs& a) {
    return unary(a, [](double x) { return std::sin(x); });
}

bool QNHandleMath::asin(QNArgs& a) {
    return unary(a, [](double x) { return std::asin(x); });
}

bool QNHandleMath::cos(QNArgs& a) {
    return unary(a, [](double x) { return std::cos(x); });
}

bool QNHandleMath::acos(QNArgs& a) {
    return unary(a, [](double x) { return std::acos(x); });
}

bool QNHandleMath::tan(QNArgs& a) {
    return unary(a, [](double x) { return std::tan(x); });
}

bool QNHandleMath::atan(QNArgs& a) {
    return unary(a, [](double x) { return std::atan(x); });
}

bool QNHandleMath::pow(QNArgs& a) {
    const double x = a.num(1), n = a.num(2);
    return a.doneNumber(std::pow(x, n));
}

bool QNHandleMath::sqrt(QNArgs& a) {
    return unary(a, [](double x) { return std::sqrt(x); });
}

// The digest covers the text up to its first zero byte.
bool QNHandleMath::md5(QNArgs& a) {
    const char* text = a.text(1).c_str();
    return a.doneText(QNCommon::MD5(text, static_cast<unsigned>(std::strlen(text))));
}

bool QNHandleMath::max(QNArgs& a) {
    return extreme(a, [](double x, double best) { return x > best; });
}

bool QNHandleMath::min(QNArgs& a) {
    return extreme(a, [](double x, double best) { return x < best; });
}

// With minNum > maxNum the lower bound wins.
bool QNHandleMath::limit(QNArgs& a) {
    const double x = a.num(1), lo = a.num(2), hi = a.num(3);
    return a.doneNumber(lo > x ? lo : (x > hi ? hi : x));
}

// Truncated to 32 bits first: abs(-3.7) is 3. Widened before negating so that
// the most negative value has an absolute value too.
bool QNHandleMath::abs(QNArgs& a) {
    return unary(a, [](double x) { return static_cast<double>(std::llabs(saturate<int32_t>(x))); });
}

bool QNHandleMath::vectLength(QNArgs& a) {
    const double x0 = a.num(1), y0 = a.num(2), x1 = a.num(3), y1 = a.num(4);
    return a.doneNumber(QNCommon::vectLength(x0, y0, x1, y1));
}

bool QNHandleMath::vectAngle(QNArgs& a) {
    const double x0 = a.num(1), y0 = a.num(2), x1 = a.num(3), y1 = a.num(4);
    return a.doneNumber(QNCommon::vectAngle(x0, y0, x1, y1));
}

bool QNHandleMath::angle2radian(QNArgs& a) { return unary(a, &QNCommon::angle2radian); }

bool QNHandleMath::radian2angle(QNArgs& a) { return unary(a, &QNCommon::radian2angle); }

}  // namespace qn
