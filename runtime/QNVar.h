#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/QNObject.h"
#include "runtime/QNScriptError.h"

namespace qn {

// The one script value: untyped, string, number, handle or reference. A typed
// variable keeps its type and converts what is assigned to it; a reference
// forwards reads and writes to the end of its chain. A reference whose target
// has been destroyed reads as untyped and ignores writes.
class QNVar {
public:
    enum Type : uint32_t { kNone = 0, kString = 1, kNumber = 2, kHandle = 3, kRef = 4 };

    QNVar() = default;
    // A number variable at once (what setType then setValue make).
    explicit QNVar(double number) : type(kNumber), numValue(number) {}
    ~QNVar();
    QNVar(const QNVar&) = delete;
    QNVar& operator=(const QNVar&) = delete;

    uint32_t getType() const {
        const QNVar* v = resolved();
        return v ? v->type : uint32_t(kNone);
    }
    // Types an untyped variable (1..4); never changes a typed one.
    void setType(uint32_t t) {
        if (type == kNone && t >= kString && t <= kRef) type = static_cast<uint16_t>(t);
    }
    void initValue(const std::string& text, uint32_t declaredType);

    void setValue(const std::string& text);
    void setValue(const char* text) { setValue(std::string(text)); }
    void setValue(double number) {
        QNVar* v = resolved();
        if (!v) return;
        if (v->type == kNumber)
            v->numValue = number;
        else if (v->type == kString)
            v->text() = numberText(number);
    }
    void setValue(int number) { setValue(static_cast<double>(number)); }
    void setValue(unsigned number) { setValue(static_cast<double>(number)); }
    void setValue(QNObject* handle) {
        if (QNVar* v = resolved()) v->handleValue = handle;
    }
    void setValue(const QNVar& source);

    const std::string& toString() const;
    uint32_t toStringSize() const;
    double toNumber() const {
        if (type == kNumber) return numValue;
        const QNVar* v = resolved();
        if (v && v->type == kNumber) return v->numValue;
        return toNumberSlow(v);
    }
    int32_t toInt() const;
    uint32_t toUint() const;
    QNObject* toHandle() const {
        // Inline for the plain handle: every handle order reads one.
        if (type == kHandle) return handleValue;
        return toHandleSlow();
    }

    bool isRef() const { return type == kRef; }
    bool isTmpRef() const { return tmpRef; }
    QNVar* getInst();
    void ref(QNVar& target, bool temporary);
    void unRef();
    // Back to the declared type and value, no longer a reference. Inline
    // for a variable with neither text nor declared text nor links.
    void resetValue() {
        if (strValue || rare) {
            resetValueSlow();
            return;
        }
        numValue = 0;
        handleValue = nullptr;
        type = initType;
    }
    void clearType();
    // clearType, then the number x: the result of an operator that drops its
    // declared type. The common case (already a plain number) stays inline.
    void setClearedNumber(double x) {
        if (type != kNumber || initType != kNone || (rare && (rare->refTarget || !rare->initText.empty()))) {
            clearType();
            type = kNumber;
        }
        numValue = x;
    }

    // The declared state, kept for resetValue.
    const std::string& getInitText() const;
    uint32_t getInitType() const { return initType; }
    QNVar* getRefTarget() const { return rare ? rare->refTarget : nullptr; }

    // The text form of a number: "%lld" for integers in the 64-bit range,
    // "%lf" otherwise.
    static std::string numberText(double x);
    // C strtod of a byte string (0 when nothing parses).
    static double parseNumber(const std::string& text);
    // C atoi of a byte string, wrapping to 32 bits as the C library does.
    static int32_t parseInt(const std::string& text);

    // The variable reads and writes go to, or null for a dangling reference.
    QNVar* resolved() {
        QNVar* v = this;
        while (v->type == kRef) {
            // A reference without its part has never been linked.
            if (!v->rare) return nullptr;
            v = v->rare->refTarget;
            if (!v) return nullptr;
        }
        return v;
    }
    const QNVar* resolved() const { return const_cast<QNVar*>(this)->resolved(); }

    // The operators' fast paths. numberVar: the resolved variable when it
    // holds a number, else null; numberValue: the number of a variable
    // numberVar returned.
    const QNVar* numberVar() const {
        if (type == kNumber) return this;
        const QNVar* v = resolved();
        return v && v->type == kNumber ? v : nullptr;
    }
    double numberValue() const { return numValue; }
    // Holds a number itself (not through a reference).
    bool isPlainNumber() const { return type == kNumber; }
    // Holds a handle itself: a number set into it changes nothing.
    bool isPlainHandle() const { return type == kHandle; }
    // setType(number) then setValue(x), with the common case inline.
    void setNumber(double x) {
        if (type == kNumber)
            numValue = x;
        else
            setNumberSlow(x);
    }

private:
    // What few variables need: the declared text (script variables), the
    // variable this one refers to and the variables referring to this one.
    // Apart, so that an element or a temporary stays small; only references
    // pay the extra step, since resolved() tests the type first.
    struct Extra {
        std::string initText;
        double initNumber = 0;  // initText parsed, for a declared number
        QNVar* refTarget = nullptr;
        std::vector<QNVar*> referrers;
    };
    Extra& extra();
    bool hasInitText() const { return rare && !rare->initText.empty(); }
    QNVar* linked() const { return rare ? rare->refTarget : nullptr; }
    // The text of a string, or the last text form of a number, made on first
    // use: most elements of a container are numbers and never need one.
    std::string& text() const {
        if (!strValue) strValue = std::make_unique<std::string>();
        return *strValue;
    }
    // text() for reading: no text yet reads as empty.
    const std::string& readText() const;

    void setNumberSlow(double x);
    void resetValueSlow();
    QNObject* toHandleSlow() const;
    double toNumberSlow(const QNVar* v) const;
    void dropReferrer(QNVar* v);

    // 40 bytes, so that a container's elements stay small. The types are
    // Type values (the declared one as loaded: string or number).
    uint16_t type = kNone;
    uint16_t initType = kNone;
    bool tmpRef = false;
    mutable std::unique_ptr<std::string> strValue;  // see text()
    double numValue = 0;
    QNObject* handleValue = nullptr;
    std::unique_ptr<Extra> rare;
};

}  // namespace qn
