#pragma once

#include <cstdint>

namespace qn {
class QNVar;
}

namespace qn::container {

// One element of a container as it is stored: a number held in place, or the
// element's variable. Most elements are numbers and a variable takes 40
// bytes, so a number gets its variable only when something asks for one (a
// reference to the element, a native reader wanting a QNVar); from then on
// it keeps it, so the reference stays good. Texts and handles always have
// their variable.
//
// All zero bytes are an empty entry, so a table of entries is grown by
// zero-filling, and entries are moved as bytes.
class QNEntry {
public:
    bool empty() const { return kind == kEmpty; }
    explicit operator bool() const { return kind != kEmpty; }
    bool holdsNumber() const { return kind == kNumber; }
    // The number of an entry that holdsNumber().
    double number() const { return value.number; }
    // The variable, or null (empty, or a number held in place).
    QNVar* var() const { return kind == kVar ? value.var : nullptr; }

    void setNumber(double x) {
        value.number = x;
        kind = kNumber;
    }
    void setVar(QNVar* v) {
        value.var = v;
        kind = kVar;
    }
    void clear() { kind = kEmpty; }

    static QNEntry ofNumber(double x) {
        QNEntry e;
        e.setNumber(x);
        return e;
    }
    static QNEntry ofVar(QNVar* v) {
        QNEntry e;
        e.setVar(v);
        return e;
    }

private:
    enum Kind : uint32_t { kEmpty = 0, kNumber = 1, kVar = 2 };
    union {
        double number;
        QNVar* var;
    } value{0};
    uint32_t kind = kEmpty;
};

}  // namespace qn::container
