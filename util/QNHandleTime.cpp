#include "util/QNHandleTime.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "runtime/QNClock.h"
#include "runtime/QNFormat.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNUtilTexts.h"

namespace qn {

using namespace texts;

namespace {

#include "util/QNHandleTimeTable.h"

// Reads 1 to maxDigits decimal digits at text[at] into value.
bool digitsAt(const std::string& text, std::size_t& at, std::size_t maxDigits, int& value) {
    // Reading stops at maxDigits even if more digits follow, and the caller's next separator check
    // then fails: in "2013-010-14" the month reads as 01 and the following 0 is not '-'. The small
    // limits also keep value from overflowing an int. With no digit at all, `at` stays put and the
    // result is false.
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && at - start < maxDigits && std::isdigit(static_cast<unsigned char>(text[at])))
        value = value * 10 + (text[at++] - '0');
    return at > start;
}

bool charAt(const std::string& text, std::size_t& at, char c) {
    // The position moves only on a match, so a failed test for an optional character, such as the
    // '.' before a fraction, costs nothing.
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// Built on the first call and shared afterwards, so it does not depend on the order in which
// static objects are initialised.
const boost::posix_time::ptime& epoch() {
    static const boost::posix_time::ptime start(boost::gregorian::date(1970, 1, 1));
    return start;
}

// Whole seconds, truncated toward zero. Kept in full: a 32-bit count would
// wrap for dates after January 2038.
double secondsSinceEpoch(const boost::posix_time::ptime& t) {
    // For example, 1970-01-02 00:00:01.9 gives 86401, and 1969-12-31 23:59:58.5, which is -1.5
    // seconds, gives -1.
    return static_cast<double>((t - epoch()).total_seconds());
}

}  // namespace

QNOrderTable QNHandleTime::orders() const { return orderTable(kOrders); }
QNTextList QNHandleTime::texts() const { return textList(kQNHandleTimeTexts); }

bool QNHandleTime::parseDateTime(const std::string& text, double& seconds) {
    // The date parser accepts more than this form (month names, other
    // separators, hours past 23, a missing seconds field); only the form
    // itself reaches it.
    std::size_t at = 0;
    int year, month, day, hour, minute, second;
    // `at` runs through the whole chain, and each && stops at the first mismatch, so all six
    // numbers are set before any is compared below. Single digits pass here, as in "2013-1-4".
    // Year, month and day are checked for form only; their ranges are left to the date parser.
    if (!(digitsAt(text, at, 5, year) && charAt(text, at, '-') && digitsAt(text, at, 2, month) &&
          charAt(text, at, '-') && digitsAt(text, at, 2, day) && charAt(text, at, ' ') &&
          digitsAt(text, at, 2, hour) && charAt(text, at, ':') && digitsAt(text, at, 2, minute) &&
          charAt(text, at, ':') && digitsAt(text, at, 2, second)))
        return false;
    std::size_t end = at;
    if (charAt(text, at, '.')) {
        const std::size_t fraction = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        // A dot must be followed by at least one digit, so "10:07:30." is refused.
        if (at == fraction) return false;
        end = std::min(at, fraction + 6);  // the parser keeps microseconds
    }
    // `at` must have reached the end, which rejects trailing text, even a space. Digits cut from a
    // long fraction were still scanned, so they do not count as trailing text.
    if (at != text.size() || hour > 23 || minute > 59 || second > 59) return false;
    try {
        seconds = secondsSinceEpoch(boost::posix_time::time_from_string(text.substr(0, end)));
        return true;
    } catch (const std::exception&) {
        return false;  // an invalid date: year, month or day out of range
    }
}

double QNHandleTime::localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The local calendar fields are then counted as if they had no time zone, so the result
    // differs from std::time by the local UTC offset: at UTC+8, a std::time of 0 gives 28800. It
    // also follows daylight saving changes.
    localtime_r(&now, &local);
    return secondsSinceEpoch(boost::posix_time::ptime_from_tm(local));
}

bool QNHandleTime::delay(QNArgs& a) {
    QNScript* s = a.script();
    const double now = QNClock::tick();
    if (s->getOrderStatus() == 0) {
        delayStart = now;
        s->setOrderStatus(1);
        return false;
    }
    // Written so that a NaN wait ends instead of holding the script forever.
    if (now - delayStart < a.num(1)) return false;
    return a.done();
}

bool QNHandleTime::time(QNArgs& a) { return a.doneNumber(localNow()); }

bool QNHandleTime::tick(QNArgs& a) { return a.doneNumber(QNClock::tick()); }

bool QNHandleTime::isTimeout(QNArgs& a) {
    const double now = QNClock::tick();
    const double since = a.num(1), span = a.num(2);
    const bool out = now - since >= span;
    // An untyped variable takes the time too.
    if (out) a.setNumber(1, now);
    return a.doneFlag(out);
}

bool QNHandleTime::str2time(QNArgs& a) {
    const std::string& text = a.text(1);
    double seconds = 0;
    if (!parseDateTime(text, seconds)) a.failf(kBadDateTime, text);
    return a.doneNumber(seconds);
}

}  // namespace qn
