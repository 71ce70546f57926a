/*
 * Checks how a script variable stores, converts, copies, references and resets its value. The
 * declared type decides what an assignment does: number and string variables convert the incoming
 * value, while an untyped one ignores plain values but takes over the type of another variable
 * copied into it. Conversions that make no sense for a handle throw QNScriptError, and the tests
 * compare the exact texts. References forward to their target and are cut when it is destroyed.
 */
#include "runtime/QNVar.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "runtime/QNBuf.h"

using qn::QNScriptError;
using qn::QNVar;

namespace {

// The text given here is also the value that resetValue() later goes back to.
std::unique_ptr<QNVar> declared(uint32_t type, const std::string& text) {
    auto v = std::make_unique<QNVar>();
    v->initValue(text, type);
    return v;
}

// Returns an empty string when nothing is thrown, so a missing error shows up as a text mismatch.
// Other exception types pass through and fail the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QNScriptError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(QNVarTest, NumberTextForm) {
    // Whole numbers that fit a signed 64-bit integer are printed without decimals, everything else
    // with six. -2^63 just fits; 2^63 does not and gets ".000000".
    struct Row {
        double x;
        const char* text;
    } rows[] = {
        {3, "3"}, {-0.0, "0"}, {0.5, "0.500000"}, {-1.25, "-1.250000"}, {1e15, "1000000000000000"},
        {2.5, "2.500000"}, {1e19, "10000000000000000000.000000"}, {-7, "-7"}, {1e18, "1000000000000000000"},
        {-9223372036854775808.0, "-9223372036854775808"}, {9223372036854774784.0, "9223372036854774784"},
        {9223372036854775808.0, "9223372036854775808.000000"},
    };
    for (const Row& r : rows) EXPECT_EQ(QNVar::numberText(r.x), r.text) << r.x;
    // The sign and spelling of a NaN differ between platforms, so only the part they share is
    // looked for.
    EXPECT_EQ(QNVar::numberText(std::numeric_limits<double>::quiet_NaN()).find("nan") != std::string::npos, true);
}

TEST(QNVarTest, TypedVariablesConvertWhatIsAssigned) {
    auto n = declared(QNVar::kNumber, "0");
    // The leading number is taken and the rest dropped; text without one gives 0.
    n->setValue(std::string("12abc"));
    EXPECT_EQ(n->toNumber(), 12);
    n->setValue(std::string("abc"));
    EXPECT_EQ(n->toNumber(), 0);
    n->setValue(std::string("  7.5x"));
    EXPECT_EQ(n->toNumber(), 7.5);

    auto s = declared(QNVar::kString, "");
    s->setValue(2.0);
    EXPECT_EQ(s->toString(), "2");
    s->setValue(2.5);
    EXPECT_EQ(s->toString(), "2.500000");
    s->setValue(1e15);
    EXPECT_EQ(s->toString(), "1000000000000000");
    EXPECT_EQ(s->getType(), QNVar::kString);

    QNVar untyped;
    untyped.setValue(5.0);
    untyped.setValue(std::string("x"));
    EXPECT_EQ(untyped.getType(), QNVar::kNone);
    EXPECT_EQ(untyped.toString(), "");
}

TEST(QNVarTest, IntegerConversions) {
    // Strings and numbers convert by different rules. A number is clamped to the target, so -1
    // becomes 0 as unsigned. A string is parsed as an integer and keeps its low 32 bits, so "-1"
    // becomes 4294967295 as unsigned and "4294967295" becomes -1 as signed.
    struct Row {
        uint32_t type;
        const char* text;
        int32_t asInt;
        uint32_t asUint;
    } rows[] = {
        {QNVar::kString, "3.9", 3, 3},
        {QNVar::kNumber, "3.9", 3, 3},
        {QNVar::kNumber, "-3.9", -3, 0},
        {QNVar::kString, "-1", -1, 4294967295u},
        {QNVar::kNumber, "-1", -1, 0},
        {QNVar::kNumber, "5000000000", 2147483647, 4294967295u},
        {QNVar::kNumber, "-5000000000", -2147483647 - 1, 0},
        {QNVar::kString, "abc", 0, 0},
        {QNVar::kString, "4294967295", -1, 4294967295u},
    };
    for (const Row& r : rows) {
        auto v = declared(r.type, r.text);
        EXPECT_EQ(v->toInt(), r.asInt) << r.text;
        EXPECT_EQ(v->toUint(), r.asUint) << r.text;
    }
    auto nan = declared(QNVar::kNumber, "0");
    nan->setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan->toInt(), 0);
    EXPECT_EQ(nan->toUint(), 0u);
    QNVar none;
    EXPECT_EQ(none.toInt(), 0);
    EXPECT_EQ(none.toNumber(), 0);
}

TEST(QNVarTest, HandleConversionsFailWithTheirTexts) {
    qn::container::QNBuf object;
    QNVar h;
    h.setType(QNVar::kHandle);
    h.setValue(&object);
    EXPECT_EQ(h.toHandle(), &object);
    EXPECT_EQ(errorOf([&] { h.toString(); }), "handler type to string type fail");
    EXPECT_EQ(errorOf([&] { h.toStringSize(); }), "handler type to string type fail");
    EXPECT_EQ(errorOf([&] { h.toNumber(); }), "handler type to number type fail");
    EXPECT_EQ(errorOf([&] { h.toInt(); }), "handler type to int type fail");
    EXPECT_EQ(errorOf([&] { h.toUint(); }), "handler type to uint type fail");
    auto s = declared(QNVar::kString, "x");
    EXPECT_EQ(errorOf([&] { s->toHandle(); }), "var type to handler type fail");
}

TEST(QNVarTest, CopyBetweenVariables) {
    QNVar a, b;
    // With no type on either side the copy falls through to the handle conversion, which explains
    // the wording of the error.
    EXPECT_EQ(errorOf([&] { a.setValue(b); }), "var type to handler type fail");

    auto typed = declared(QNVar::kString, "keep");
    typed->setValue(b);  // untyped source into a typed destination: nothing
    EXPECT_EQ(typed->toString(), "keep");

    auto num = declared(QNVar::kNumber, "42");
    QNVar fresh;
    // An untyped destination adopts the type along with the value; the typed one below keeps its
    // own and converts 42 to text.
    fresh.setValue(*num);
    EXPECT_EQ(fresh.getType(), QNVar::kNumber);
    EXPECT_EQ(fresh.toNumber(), 42);
    typed->setValue(*num);
    EXPECT_EQ(typed->toString(), "42");

    qn::container::QNBuf object;
    QNVar h;
    h.setType(QNVar::kHandle);
    h.setValue(&object);
    typed->setValue(h);  // a handle into a string variable is ignored
    EXPECT_EQ(typed->toString(), "42");
    QNVar h2;
    h2.setValue(h);
    EXPECT_EQ(h2.toHandle(), &object);
}

TEST(QNVarTest, ReferencesForwardAndUnlink) {
    auto t = declared(QNVar::kNumber, "1");
    QNVar v;
    v.ref(*t, true);
    EXPECT_TRUE(v.isRef());
    EXPECT_TRUE(v.isTmpRef());
    EXPECT_EQ(v.toNumber(), 1);
    v.setValue(9.0);
    EXPECT_EQ(t->toNumber(), 9);
    EXPECT_EQ(v.getType(), QNVar::kNumber);

    // A chain is stored as its end.
    QNVar w;
    // Storing t rather than v means that w does not depend on v staying alive.
    w.ref(v, false);
    EXPECT_EQ(w.getRefTarget(), t.get());

    // Destroying the target clears the pointer in the variables that refer to it. They still count
    // as references, so isRef() alone does not prove that a target exists.
    t.reset();
    EXPECT_EQ(v.getRefTarget(), nullptr);
    EXPECT_TRUE(v.isRef());
    // A dangling reference reads as untyped and ignores writes.
    EXPECT_EQ(v.getType(), QNVar::kNone);
    EXPECT_EQ(v.toString(), "");
    v.setValue(3.0);
    v.setValue(std::string("x"));
    EXPECT_EQ(v.toNumber(), 0);
}

TEST(QNVarTest, RefOnTypedVariableKeepsItsOwnValue) {
    auto s = declared(QNVar::kString, "own");
    auto t = declared(QNVar::kNumber, "5");
    s->ref(*t, true);
    EXPECT_EQ(s->getRefTarget(), t.get());
    // The target is recorded, but reading a variable that has a type of its own does not go
    // through it.
    EXPECT_EQ(s->toString(), "own");
}

TEST(QNVarTest, ResetAndClear) {
    auto n = declared(QNVar::kNumber, "5");
    n->setValue(8.0);
    n->resetValue();
    EXPECT_EQ(n->toNumber(), 5);
    // This also drops the declared value, so the reset that follows does not bring 5 back.
    n->clearType();
    EXPECT_EQ(n->getType(), QNVar::kNone);
    n->resetValue();
    EXPECT_EQ(n->getType(), QNVar::kNone);

    QNVar u;
    u.initValue("ignored", QNVar::kNone);
    u.resetValue();
    EXPECT_EQ(u.getType(), QNVar::kNone);
}
