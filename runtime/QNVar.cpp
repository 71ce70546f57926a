/*
 * Gives a script variable its values: a type tag selects among text, number, handle and reference,
 * and conversions are made when a value is read. Reads and writes first follow references through
 * resolved(), so they act on the variable at the end of a chain. A reference is recorded on both
 * sides, as a target in the referring variable and an entry in the target's referrer list, and
 * ref(), unRef() and the destructor keep the two in step. Declared initial values are kept apart
 * so that a reset can restore them.
 */
#include "runtime/QNVar.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/QNRuntimeTexts.h"
#include "runtime/QNSaturate.h"

namespace qn {

namespace {

// Lets readers return a const reference even when a variable has no string storage.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

// Surviving referrers lose their target here, so none keeps a dangling pointer. Their links are
// cleared directly because unRef() on them would erase from the list being walked.
QNVar::~QNVar() {
    unRef();
    if (rare) {
        for (QNVar* r : rare->referrers) {
            r->rare->refTarget = nullptr;
            r->tmpRef = false;
        }
    }
}

QNVar::Extra& QNVar::extra() {
    if (!rare) rare = std::make_unique<Extra>();
    return *rare;
}

const std::string& QNVar::readText() const { return strValue ? *strValue : emptyText(); }

const std::string& QNVar::getInitText() const { return rare ? rare->initText : emptyText(); }

// Whole numbers print without decimals, others with six: 3.0 gives "3" and 2.5 gives "2.500000".
std::string QNVar::numberText(double x) {
    // The range test keeps the conversion to 64 bits defined; NaN fails it.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
        long long i = static_cast<long long>(x);
        if (static_cast<double>(i) == x) {
            // The digits "%lld" gives, without the formatter (most numbers a
            // script turns into text are integers).
            char digits[24];
            return std::string(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
        }
    }
    char area[1024];
    std::snprintf(area, sizeof area, "%lf", x);
    return area;
}

double QNVar::parseNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Keeps the low 32 bits, so "4294967297" gives 1 and "3000000000" gives -1294967296, which
// toUint() casts back to 3000000000.
int32_t QNVar::parseInt(const std::string& text) {
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

void QNVar::initValue(const std::string& text, uint32_t declaredType) {
    // An existing Extra is updated even for empty text, or an earlier declared value would
    // survive.
    if (!text.empty() || rare) {
        Extra& e = extra();
        e.initText = text;
        // Parsed once: a script function resets every variable at every call.
        e.initNumber = parseNumber(text);
    }
    initType = static_cast<uint16_t>(declaredType);
    setType(initType);
    setValue(text);
}

// Converts the text to the type the variable already has; the overload taking a variable adopts
// the source's type instead.
void QNVar::setValue(const std::string& text) {
    QNVar* v = resolved();
    if (!v) return;
    if (v->type == kString)
        v->text() = text;
    else if (v->type == kNumber)
        v->numValue = parseNumber(text);
}

void QNVar::setValue(const QNVar& source) {
    QNVar* dst = resolved();
    if (!dst) return;
    const QNVar* src = source.resolved();
    uint32_t srcType = src ? src->type : uint32_t(kNone);
    dst->setType(srcType);
    if (srcType == kNumber) {
        dst->setValue(src->numValue);
    } else if (srcType == kString) {
        dst->setValue(src->readText());
    } else if (srcType == dst->type) {
        dst->setValue(source.toHandle());
    }
}

const std::string& QNVar::toString() const {
    const QNVar* v = resolved();
    if (!v) return emptyText();
    switch (v->type) {
    case kString:
        return v->text();
    case kNumber:
        // The text goes into the variable's own string, so a later call overwrites what an earlier
        // returned reference shows.
        v->text() = numberText(v->numValue);
        return v->text();
    case kHandle:
        throw QNScriptError(texts::kHandleToText.gbk);
    default:
        v->text().clear();
        return v->text();
    }
}

uint32_t QNVar::toStringSize() const {
    const QNVar* v = resolved();
    if (v && v->type == kHandle) throw QNScriptError(texts::kHandleToText.gbk);
    return static_cast<uint32_t>(toString().size());
}

// Has no case for kNumber, which would yield 0 here, so the caller must deal with numbers first.
double QNVar::toNumberSlow(const QNVar* v) const {
    if (!v) return 0;
    switch (v->type) {
    case kString:
        return parseNumber(v->readText());
    case kHandle:
        throw QNScriptError(texts::kHandleToNumber.gbk);
    default:
        return 0;
    }
}

int32_t QNVar::toInt() const {
    const QNVar* v = resolved();
    if (!v) return 0;
    switch (v->type) {
    case kString:
        return parseInt(v->readText());
    case kNumber:
        return saturate<int32_t>(v->numValue);
    case kHandle:
        throw QNScriptError(texts::kHandleToInt.gbk);
    default:
        return 0;
    }
}

uint32_t QNVar::toUint() const {
    const QNVar* v = resolved();
    if (!v) return 0;
    switch (v->type) {
    case kString:
        return static_cast<uint32_t>(parseInt(v->readText()));
    case kNumber:
        return saturate<uint32_t>(v->numValue);
    case kHandle:
        throw QNScriptError(texts::kHandleToUint.gbk);
    default:
        return 0;
    }
}

QNObject* QNVar::toHandleSlow() const {
    const QNVar* v = resolved();
    if (!v || v->type != kHandle) throw QNScriptError(texts::kNotAHandle.gbk);
    return v->handleValue;
}

QNVar* QNVar::getInst() {
    QNVar* v = this;
    while (QNVar* next = v->linked()) v = next;
    return v;
}

// Links straight to the end of the target's chain: if b refers to c, a.ref(b) ties a to c. Chains
// still form when a target later becomes a reference itself. Dropping the old link first means a
// cycle shows up as end == this, which leaves the variable typed kRef with no target.
void QNVar::ref(QNVar& target, bool temporary) {
    unRef();
    setType(kRef);
    QNVar* end = target.getInst();
    if (end == this) return;  // a variable never refers to itself
    Extra& own = extra();
    end->extra().referrers.push_back(this);
    own.refTarget = end;
    tmpRef = temporary;
}

void QNVar::dropReferrer(QNVar* v) {
    if (!rare) return;
    std::vector<QNVar*>& referrers = rare->referrers;
    auto it = std::find(referrers.begin(), referrers.end(), v);
    if (it != referrers.end()) referrers.erase(it);
}

// Leaves the type alone; callers set it themselves.
void QNVar::unRef() {
    QNVar* target = linked();
    if (!target) return;
    target->dropReferrer(this);
    rare->refTarget = nullptr;
    tmpRef = false;
}

void QNVar::resetValueSlow() {
    if (strValue) strValue->clear();
    numValue = 0;
    handleValue = nullptr;
    // Must precede the restore below, which picks the number or text path by type.
    type = initType;
    // An empty declared text would set what was just cleared (a script
    // function resets every variable at every call).
    if (hasInitText()) {
        if (type == kNumber)
            numValue = rare->initNumber;
        else
            setValue(rare->initText);
    }
    unRef();
}

void QNVar::setNumberSlow(double x) {
    setType(kNumber);
    setValue(x);
}

void QNVar::clearType() {
    type = kNone;
    if (strValue) strValue->clear();
    numValue = 0;
    // Only the text is cleared, since Extra also holds the list of variables referring to this
    // one.
    if (rare) rare->initText.clear();
    initType = kNone;
    unRef();
}

}  // namespace qn
