#include "util/QNHandleString.h"

#include <cinttypes>
#include <cstdint>
#include <string>

#include "runtime/QNFormat.h"
#include "runtime/QNOrderKit.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"

namespace qn {

namespace {

constexpr QNText kOutOfRange{"\xb3\xac\xb3\xf6\xbd\xd8\xc8\xa1\xb7\xb6\xce\xa7", "超出截取范围"};
constexpr QNText kTexts[] = {kOutOfRange};

#include "util/QNHandleStringTable.h"

// A script string ends at its first zero byte, whatever the value holds.
std::string textOf(const QNVar* v) { return std::string(v->toString().c_str()); }

// Only A-Z / a-z: bytes of GBK characters outside that range stay as they
// are, and no locale can change the mapping.
char lowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

QNOrderTable QNHandleString::orders() const { return orderTable(kOrders); }
QNTextList QNHandleString::texts() const { return textList(kTexts); }

bool QNHandleString::toLower(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kString);
    std::string text = textOf(o->getParam(1));
    for (char& c : text) c = lowerByte(c);
    return finishText(s, o, text);
}

bool QNHandleString::toUpper(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kString);
    std::string text = textOf(o->getParam(1));
    for (char& c : text) c = upperByte(c);
    return finishText(s, o, text);
}

bool QNHandleString::ord(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const std::string text = textOf(o->getParam(1));
    return finishNumber(s, o, text.empty() ? 0 : static_cast<unsigned char>(text[0]));
}

bool QNHandleString::chr(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kString);
    const char byte = static_cast<char>(o->getParam(1)->toUint() & 0xFF);
    return finishText(s, o, byte ? std::string(1, byte) : std::string());
}

bool QNHandleString::strSub(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kString);
    const std::string text = textOf(o->getParam(1));
    const int64_t start = o->getParam(2)->toInt();
    const int64_t length = o->getParam(3) ? o->getParam(3)->toInt() : -1;
    const int64_t n = static_cast<int64_t>(text.size());
    if (start < 0 || start >= n || (length >= 0 && start + length > n)) {
        onRunError(o, kOutOfRange.gbk);
        return false;
    }
    return finishText(s, o, length < 0 ? text.substr(start) : text.substr(start, length));
}

bool QNHandleString::strLen(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    return finishNumber(s, o, static_cast<double>(textOf(o->getParam(1)).size()));
}

bool QNHandleString::toText(QNScript* s, QNOrder* o) {
    if (!checkParams(1, s, o)) return false;
    typeResult(o, QNVar::kString);
    const QNVar* value = o->getParam(1);
    // A handle prints as its identity, the number that names it everywhere;
    // one whose object is gone prints as the null handle.
    if (value->getType() == QNVar::kHandle)
        return finishText(s, o, formatArea(64, "handle[%" PRIu64 "]",
                                           static_cast<uint64_t>(QNObjectRegistry::liveId(value->toHandle()))));
    return finishText(s, o, value->toString());
}

bool QNHandleString::strFind(QNScript* s, QNOrder* o) {
    if (!checkParams(2, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    const std::string text = textOf(o->getParam(1));
    const std::string pattern = textOf(o->getParam(2));
    const int64_t begin = o->getParam(3) ? o->getParam(3)->toInt() : 0;
    double pos = -1;
    if (begin >= 0 && begin <= static_cast<int64_t>(text.size())) {
        const std::size_t at = text.find(pattern, static_cast<std::size_t>(begin));
        if (at != std::string::npos) pos = static_cast<double>(at);
    }
    return finishNumber(s, o, pos);
}

bool QNHandleString::strReplace(QNScript* s, QNOrder* o) {
    if (!checkParams(3, s, o)) return false;
    typeResult(o, QNVar::kNumber);
    std::string text = textOf(o->getParam(1));
    const std::string pattern = textOf(o->getParam(2));
    const std::string replacement = textOf(o->getParam(3));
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
        o->getParam(1)->setValue(result);
    }
    return succeed(s, o);
}

}  // namespace qn
