/*
 * Implements the script language's math commands, plus md5. The table binds command names to
 * handlers, and orders() hands it out. A handler typically checks its parameter count, sets the
 * result type, reads its arguments as numbers and passes the computed value to a finish call,
 * whose result it returns. One-argument functions share unary, while max and min share extreme.
 * The only state touched outside the script and order objects is the C library's random generator.
 */
#include "util/QNHandleMath.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/QNOrderKit.h"
#include "runtime/QNSaturate.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNCommon.h"

namespace qn {

namespace {

// Some literals are split before a, c or similar letters because a \x escape swallows all
// hexadecimal digits that follow: "\xfd" joined to "asin" would read the a as part of the escape.
// Keep the split when editing such a row.
const QNOrderEntry kOrders[] = {
    {"rand", orderMethod(&QNHandleMath::rand), {"num=rand();//\xcb\xe6\xbb\xfa\xba\xaf\xca\xfd", "num=rand();//随机函数"}},
    {"round", orderMethod(&QNHandleMath::round), {"num=round(3.14);//\xc8\xa1\xd5\xfb\xa3\xa8\xcb\xc4\xc9\xe1\xce\xe5\xc8\xeb\xa3\xa9", "num=round(3.14);//取整（四舍五入）"}},
    {"int", orderMethod(&QNHandleMath::intOrder), {"num=int(3.14);//\xc8\xa1\xd5\xfb", "num=int(3.14);//取整"}},
    {"number", orderMethod(&QNHandleMath::number), {"num=number(str);//\xd7\xaa\xbb\xbb\xb3\xc9\xca\xfd\xd6\xb5", "num=number(str);//转换成数值"}},
    {"sin", orderMethod(&QNHandleMath::sin), {"num=sin(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfdsin", "num=sin(a);//三角函数sin"}},
    {"asin", orderMethod(&QNHandleMath::asin), {"num=asin(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfd" "asin", "num=asin(a);//三角函数asin"}},
    {"cos", orderMethod(&QNHandleMath::cos), {"num=cos(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfd" "cos", "num=cos(a);//三角函数cos"}},
    {"acos", orderMethod(&QNHandleMath::acos), {"num=acos(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfd" "acos", "num=acos(a);//三角函数acos"}},
    {"tan", orderMethod(&QNHandleMath::tan), {"num=tan(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfdtan", "num=tan(a);//三角函数tan"}},
    {"atan", orderMethod(&QNHandleMath::atan), {"num=atan(a);//\xc8\xfd\xbd\xc7\xba\xaf\xca\xfd" "atan", "num=atan(a);//三角函数atan"}},
    {"pow", orderMethod(&QNHandleMath::pow), {"num=pow(a,n);//a\xb5\xc4n\xb4\xce\xb7\xbd", "num=pow(a,n);//a的n次方"}},
    {"sqrt", orderMethod(&QNHandleMath::sqrt), {"num=sqrt(a);//a\xb5\xc4\xbf\xaa\xb7\xbd", "num=sqrt(a);//a的开方"}},
    {"md5", orderMethod(&QNHandleMath::md5), {"md5Str=md5(str);//\xd7\xaa\xce\xaamd5\xd7\xd6\xb7\xfb\xb4\xae", "md5Str=md5(str);//转为md5字符串"}},
    {"max", orderMethod(&QNHandleMath::max), {"maxNum=max(num1,num2,num3,...);//\xbb\xf1\xc8\xa1\xd7\xee\xb4\xf3\xd6\xb5", "maxNum=max(num1,num2,num3,...);//获取最大值"}},
    {"min", orderMethod(&QNHandleMath::min), {"minNum=min(num1,num2,num3,...);//\xbb\xf1\xc8\xa1\xd7\xee\xd0\xa1\xd6\xb5", "minNum=min(num1,num2,num3,...);//获取最小值"}},
    {"limit", orderMethod(&QNHandleMath::limit), {"destNum=limit(num,minNum,maxNum);//\xca\xfd\xd6\xb5\xcf\xde\xd6\xc6\xd4\xdaminNum\xba\xcdmaxNum\xb5\xc4\xb1\xd5\xc7\xf8\xbc\xe4\xc4\xda", "destNum=limit(num,minNum,maxNum);//数值限制在minNum和maxNum的闭区间内"}},
    {"abs", orderMethod(&QNHandleMath::abs), {"destNum=abs(num);//\xbe\xf8\xb6\xd4\xd6\xb5", "destNum=abs(num);//绝对值"}},
    {"vectLength", orderMethod(&QNHandleMath::vectLength), {"len=vectLength(x0,y0,x1,y1);//\xbc\xc6\xcb\xe3\xcf\xf2\xc1\xbf\xb3\xa4\xb6\xc8", "len=vectLength(x0,y0,x1,y1);//计算向量长度"}},
    {"vectAngle", orderMethod(&QNHandleMath::vectAngle), {"angle=vectAngle(x0,y0,x1,y1);//\xbc\xc6\xcb\xe3\xcf\xf2\xc1\xbf\xbd\xc7\xb6\xc8", "angle=vectAngle(x0,y0,x1,y1);//计算向量角度"}},
    {"angle2radian", orderMethod(&QNHandleMath::angle2radian), {"radian=angle2radian(angle);//\xbd\xc7\xb6\xc8\xd7\xaa\xbb\xa1\xb6\xc8", "radian=angle2radian(angle);//角度转弧度"}},
    {"radian2angle", orderMethod(&QNHandleMath::radian2angle), {"angle=radian2angle(radian);//\xbb\xa1\xb6\xc8\xd7\xaa\xbd\xc7\xb6\xc8", "angle=radian2angle(radian);//弧度转角度"}},
};

// Parameters count from 1, as in the handlers' loops and calls. Handlers that take arguments run
// checkParams before using this.
double num(QNOrder* o, std::size_t i) { return o->getParam(i)->toNumber(); }

}  // namespace

// A new command needs a row in kOrders as well as its method, since this table is what gets handed
// out.
QNOrderTable QNHandleMath::orders() const { return orderTable(kOrders); }

// Seeds the process-wide generator that rand draws from, so the same seed repeats the same
// sequence, provided no other code draws from it.
void QNHandleMath::seedRandom(long seed) { srand48(seed); }

// Taking a plain function pointer lets callers pass static functions or lambdas, but only lambdas
// that capture nothing.
bool QNHandleMath::unary(QNScript* s, QNOrder* o, double (*f)(double)) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, f(num(o, 1)));
}

// Keeps a running best, starting from the first argument: max(3, 7, 5) goes 3, 7, 7. A single
// argument comes back as it is.
bool QNHandleMath::extreme(QNScript* s, QNOrder* o, bool (*better)(double, double)) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    double best = num(o, 1);
    for (std::size_t i = 2; i <= o->inputCount(); ++i) {
        double x = num(o, i);
        // A NaN compares false, so a later NaN is skipped, while one in first place stays to the
        // end.
        if (better(x, best)) best = x;
    }
    return finishNumber(s, o, best);
}

// Takes no arguments, hence no parameter check. The result is a whole number from 0 to 2147483647.
bool QNHandleMath::rand(QNScript* s, QNOrder* o) {
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, static_cast<double>(lrand48()));
}

// Halves go up, and negatives are only truncated: round(-2.7) is -2.
bool QNHandleMath::round(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    double x = num(o, 1);
    // For 2.5, t is 2 and the remainder 0.5 raises it to 3; for 3.14 the remainder is too small. A
    // negative x leaves a remainder of 0 or less, so it is never raised.
    int64_t t = saturate<int64_t>(x);
    // The first test keeps ++t from overflowing when t is already the largest 64-bit value.
    if (t < INT64_MAX && x - static_cast<double>(t) >= 0.5) ++t;
    return finishNumber(s, o, static_cast<double>(t));
}

// Passing through a 64-bit integer drops the fraction, so 3.9 gives 3, where round gives 4.
bool QNHandleMath::intOrder(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return static_cast<double>(saturate<int64_t>(x)); });
}

// The function changes nothing because the conversion has already happened in num, through
// toNumber.
bool QNHandleMath::number(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return x; });
}

bool QNHandleMath::sin(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::sin(x); });
}

// Yields radians; an argument outside -1 to 1 gives NaN, which goes on to finishNumber unfiltered.
bool QNHandleMath::asin(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::asin(x); });
}

bool QNHandleMath::cos(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::cos(x); });
}

bool QNHandleMath::acos(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::acos(x); });
}

// A converted 90 degrees falls just short of the pole and gives a large finite number, about
// 21586.
bool QNHandleMath::tan(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::tan(x); });
}

// The result stays within a quarter turn either side of 0, so the quadrant is lost; vectAngle
// covers the full circle.
bool QNHandleMath::atan(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::atan(x); });
}

// The base comes first: pow(2, 10) is 1024. A negative base with a fractional exponent gives NaN.
bool QNHandleMath::pow(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, std::pow(num(o, 1), num(o, 2)));
}

bool QNHandleMath::sqrt(QNScript* s, QNOrder* o) {
    return unary(s, o, [](double x) { return std::sqrt(x); });
}

// The digest covers the text up to its first zero byte.
bool QNHandleMath::md5(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    // The one handler here with a text result, so both the type and the finish call differ from
    // the others.
    typeResult(o, QNVar::kString);
    const char* text = o->getParam(1)->toString().c_str();
    return finishText(s, o, QNCommon::MD5(text, static_cast<unsigned>(std::strlen(text))));
}

bool QNHandleMath::max(QNScript* s, QNOrder* o) {
    return extreme(s, o, [](double x, double best) { return x > best; });
}

bool QNHandleMath::min(QNScript* s, QNOrder* o) {
    return extreme(s, o, [](double x, double best) { return x < best; });
}

// With minNum > maxNum the lower bound wins.
bool QNHandleMath::limit(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    double x = num(o, 1), lo = num(o, 2), hi = num(o, 3);
    // limit(15, 0, 10) fails the first test, passes the second and gives 10. limit(5, 8, 3) stops
    // at the first and gives 8.
    return finishNumber(s, o, lo > x ? lo : (x > hi ? hi : x));
}

// Truncated to 32 bits first: abs(-3.7) is 3. Widened before negating so that
// the most negative value has an absolute value too.
bool QNHandleMath::abs(QNScript* s, QNOrder* o) {
    // The 32-bit step also bounds the result: it cannot exceed 2147483648, however large the
    // argument.
    return unary(s, o, [](double x) { return static_cast<double>(std::llabs(saturate<int32_t>(x))); });
}

bool QNHandleMath::vectLength(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, QNCommon::vectLength(num(o, 1), num(o, 2), num(o, 3), num(o, 4)));
}

// Returns degrees, with 0 for two equal points. From (0, 0) to (-1, 1) the base angle is about
// 45.001, subtracted from 180 for that quadrant.
bool QNHandleMath::vectAngle(QNScript* s, QNOrder* o) {
    if (!checkParams(4, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, QNCommon::vectAngle(num(o, 1), num(o, 2), num(o, 3), num(o, 4)));
}

bool QNHandleMath::angle2radian(QNScript* s, QNOrder* o) { return unary(s, o, &QNCommon::angle2radian); }

// Uses the same 3.1415 as angle2radian, so converting there and back restores the angle apart from
// floating-point rounding.
bool QNHandleMath::radian2angle(QNScript* s, QNOrder* o) { return unary(s, o, &QNCommon::radian2angle); }

}  // namespace qn
