#include "util/QNHandleString.h"

#include <cinttypes>
#include <cstdint>
#include <string>

#include "runtime/QNFormat.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "util/QNUtilTexts.h"

namespace qn {

using namespace texts;

namespace {

#include "util/QNHandleStringTable.h"

// Input i as the script sees it: a script string ends at its first zero
// byte, whatever the value holds.
std::string textOf(const QNArgs& a, unsigned i) { return std::string(a.text(i).c_str()); }

// Only A-Z / a-z: bytes of GBK characters outside that range stay as they
// are, and no locale can change the mapping.
char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

QNOrderTable QNHandleString::orders() const { return orderTable(kOrders); }
QNTextList QNHandleString::texts() const { return textList(kQNHandleStringTexts); }

bool QNHandleString::toLower(QNArgs& a) {
    std::string text = textOf(a, 1);
    for (char& c : text) c = lowerByte(c);
    return a.doneText(text);
}

bool QNHandleString::toUpper(QNArgs& a) {
    std::string text = textOf(a, 1);
    for (char& c : text) c = upperByte(c);
    return a.doneText(text);
}

bool QNHandleString::ord(QNArgs& a) {
    const std::string text = textOf(a, 1);
    return a.doneNumber(text.empty() ? 0 : static_cast<unsigned char>(text[0]));
}

bool QNHandleString::chr(QNArgs& a) {
    const char byte = static_cast<char>(a.uns(1) & 0xFF);
    return a.doneText(byte ? std::string(1, byte) : std::string());
}

bool QNHandleString::strSub(QNArgs& a) {
    const std::string text = textOf(a, 1);
    const int64_t start = a.var(2)->toInt();
    const int64_t length = a.has(3) ? a.var(3)->toInt() : -1;
    const int64_t n = static_cast<int64_t>(text.size());
    a.check(start >= 0 && start < n && (length < 0 || start + length <= n), kStrOutOfRange);
    return a.doneText(length < 0 ? text.substr(start) : text.substr(start, length));
}

bool QNHandleString::strLen(QNArgs& a) { return a.doneNumber(static_cast<double>(textOf(a, 1).size())); }

bool QNHandleString::toText(QNArgs& a) {
    const QNVar* value = a.var(1);
    // A handle prints as its identity, the number that names it everywhere;
    // one whose object is gone prints as the null handle.
    if (value->getType() == QNVar::kHandle)
        return a.doneText(
            formatArea(64, "handle[%" PRIu64 "]", static_cast<uint64_t>(QNObjectRegistry::liveId(value->toHandle()))));
    return a.doneText(value->toString());
}

bool QNHandleString::strFind(QNArgs& a) {
    const std::string text = textOf(a, 1);
    const std::string pattern = textOf(a, 2);
    const int64_t begin = a.has(3) ? a.var(3)->toInt() : 0;
    double pos = -1;
    if (begin >= 0 && begin <= static_cast<int64_t>(text.size())) {
        const std::size_t at = text.find(pattern, static_cast<std::size_t>(begin));
        if (at != std::string::npos) pos = static_cast<double>(at);
    }
    return a.doneNumber(pos);
}

bool QNHandleString::strReplace(QNArgs& a) {
    std::string text = textOf(a, 1);
    const std::string pattern = textOf(a, 2);
    const std::string replacement = textOf(a, 3);
    if (!pattern.empty()) {
        // Searching on after the inserted text never rescans it, so a
        // replacement that contains the pattern still ends.
        std::string result;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find(pattern, from)) != std::string::npos; from = at + pattern.size()) {
            result.append(text, from, at - from);
            result += replacement;
        }
        result.append(text, from, std::string::npos);
        // Into the variable as it is typed: an untyped one takes nothing.
        a.var(1)->setValue(result);
    }
    return a.done();
}

}  // namespace qn
