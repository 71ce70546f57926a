/*
 * Checks the math orders by running them in real scripts and reading the result variables back.
 * Value rows are turned into one listing, so a single run covers them all; the digest, the seeded
 * random sequence, the report for missing inputs and the registration order have tests of their
 * own. Each test builds its own ScriptEnv, whose frame collects the errors that the tests inspect.
 */
#include "util/QNHandleMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNHandleMath;
using qn::QNScript;
using qn::QNVar;
using qntest::ScriptEnv;

namespace {

// The conversion rows use 3.1415 for pi, so an angle computed through it comes out larger by this
// factor: the direction (10, 10) gives about 45.0013 degrees instead of 45. The rows along an axis
// expect exactly 180 and 270, without the factor.
const double kShortPiRatio = 3.14159265358979323846 / 3.1415;

struct Row {
    const char* order;
    std::vector<const char*> inputs;  // numbers, or "quoted" strings
    double expected;
};

// Every row runs as one order of one script: r<i> = order(inputs...).
std::string listingOf(const std::vector<Row>& rows) {
    // Declarations and orders are gathered apart so that every variable is declared before the
    // first order. Row 0 of the table below adds "v r0" and "v r0_0 n 2.5" to the one, "o round r0
    // r0_0" to the other.
    std::string vars, orders;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string r = "r" + std::to_string(i);
        vars += "v " + r + "\n";
        orders += "o " + std::string(rows[i].order) + " " + r;
        for (std::size_t j = 0; j < rows[i].inputs.size(); ++j) {
            std::string in = r + "_" + std::to_string(j);
            const char* text = rows[i].inputs[j];
            vars += "v " + in + (text[0] == '"' ? " s " : " n ") + text + "\n";
            orders += " " + in;
        }
        orders += "\n";
    }
    return vars + orders;
}

TEST(QNHandleMathTest, NumericOrders) {
    // The literal rounds to 2^63 as a double, and subtracting 1 from -2^63 changes nothing, so the
    // two limits are 2^63 and -2^63.
    const double int64Max = 9223372036854775807.0;
    // The round rows fit adding 0.5 and then cutting toward zero: -2.7 becomes -2.2, then -2. The
    // abs rows drop the fraction and stop at the 32-bit limits, hence 2147483648 for -1e20 but
    // 2147483647 for 1e20. With reversed bounds, as in limit(5, 10, 1), the lower bound wins.
    const std::vector<Row> rows = {
        {"round", {"2.5"}, 3},      {"round", {"2.49"}, 2},    {"round", {"-2.5"}, -2},
        {"round", {"-2.7"}, -2},    {"round", {"3.14"}, 3},    {"round", {"0.5"}, 1},
        {"round", {"1e30"}, int64Max},                         {"round", {"nan"}, 0},
        {"int", {"-3.9"}, -3},      {"int", {"3.14"}, 3},      {"int", {"-1e30"}, -int64Max - 1},
        {"number", {"\"12.5\""}, 12.5}, {"number", {"\"abc\""}, 0}, {"number", {"7"}, 7},
        {"sin", {"0"}, 0},          {"asin", {"1"}, M_PI / 2}, {"cos", {"0"}, 1},
        {"acos", {"1"}, 0},         {"tan", {"0"}, 0},         {"atan", {"1"}, M_PI / 4},
        {"pow", {"2", "10"}, 1024}, {"pow", {"9", "0.5"}, 3},  {"sqrt", {"16"}, 4},
        {"max", {"4"}, 4},          {"max", {"1", "7", "7", "3"}, 7},
        {"max", {"-5", "-2", "-9"}, -2},                       {"max", {"\"8\"", "3"}, 8},
        {"min", {"3"}, 3},          {"min", {"5", "2", "8", "2"}, 2},
        {"limit", {"5", "10", "1"}, 10},                       {"limit", {"5", "1", "10"}, 5},
        {"limit", {"15", "1", "10"}, 10},                      {"limit", {"-3", "1", "10"}, 1},
        {"abs", {"-3.9"}, 3},       {"abs", {"2.5"}, 2},       {"abs", {"-3.7"}, 3},
        {"abs", {"-1e20"}, 2147483648.0},                      {"abs", {"1e20"}, 2147483647.0},
        {"vectLength", {"0", "0", "3", "4"}, 5},
        {"vectAngle", {"0", "0", "10", "10"}, 45 * kShortPiRatio},
        {"vectAngle", {"0", "0", "-5", "0"}, 180},             {"vectAngle", {"0", "0", "0", "-5"}, 270},
        {"angle2radian", {"180"}, 3.1415},                     {"radian2angle", {"3.1415"}, 180},
    };
    ScriptEnv env;
    auto s = env.runListing(listingOf(rows));
    EXPECT_FALSE(s->isRunning());
    // errors[0] is evaluated only when the check fails, that is, when there is an entry to show.
    EXPECT_TRUE(env.frame.errors.empty()) << env.frame.errors[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QNVar* r = s->getVar("r" + std::to_string(i));
        std::string what = std::string(rows[i].order) + " row " + std::to_string(i);
        EXPECT_EQ(r->getType(), QNVar::kNumber) << what;
        // The tolerance is absolute up to 1 and relative above it: 1024 may be off by about 1e-9.
        EXPECT_NEAR(r->toNumber(), rows[i].expected, 1e-12 * std::max(1.0, std::fabs(rows[i].expected))) << what;
    }
}

// The quotation marks of a listing text are not part of the digest: r2 expects the MD5 of the
// three letters abc.
TEST(QNHandleMathTest, Md5GivesLowercaseDigestOfTheText) {
    ScriptEnv env;
    // A number input digests its text form "12".
    auto s = env.runListing(
        "v e s \"\"\nv abc s \"abc\"\nv n n 12\nv r1\nv r2\nv r3\n"
        "o md5 r1 e\no md5 r2 abc\no md5 r3 n");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(s->getVar("r1")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("r1")->toString(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(s->getVar("r2")->toString(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(s->getVar("r3")->toString(), "c20ad4d76fe97759aa27a0c99bff6710");
}

// lrand48 is the 48-bit generator x' = (0x5DEECE66D x + 11) mod 2^48, giving
// the top 31 bits; srand48(seed) starts it at (seed << 16) | 0x330E.
TEST(QNHandleMathTest, RandIsRepeatableOnceSeeded) {
    ScriptEnv env;
    env.write("test/main.qns", "v a\nv b\nv c\no rand a\no rand b\no rand c");
    uint64_t x = (uint64_t(20240601) << 16) | 0x330E;
    std::vector<double> expected;
    for (int i = 0; i < 3; ++i) {
        // The product can exceed 64 bits, but unsigned overflow drops only high bits, so the mask
        // still yields the right value modulo 2^48.
        x = (0x5DEECE66DULL * x + 11) & ((uint64_t(1) << 48) - 1);
        expected.push_back(static_cast<double>(x >> 17));
    }
    for (int round = 0; round < 2; ++round) {
        // Seeding inside the loop restarts the sequence, so a newly loaded script must draw the
        // same three numbers again. Exact comparison works because 31-bit integers fit a double.
        QNHandleMath::seedRandom(20240601);
        auto s = env.load("test/main.qns");
        s->run(0);
        EXPECT_EQ(s->getVar("a")->toNumber(), expected[0]);
        EXPECT_EQ(s->getVar("b")->toNumber(), expected[1]);
        EXPECT_EQ(s->getVar("c")->toNumber(), expected[2]);
    }
}

TEST(QNHandleMathTest, TooFewParametersIsReportedAndRetried) {
    struct Case {
        const char* order;
        int required;
    };
    const Case cases[] = {{"round", 1}, {"int", 1},        {"number", 1},    {"sin", 1},
                          {"asin", 1},  {"cos", 1},        {"acos", 1},      {"tan", 1},
                          {"atan", 1},  {"pow", 2},        {"sqrt", 1},      {"md5", 1},
                          {"max", 1},   {"min", 1},        {"limit", 3},     {"abs", 1},
                          {"vectLength", 4},               {"vectAngle", 4}, {"angle2radian", 1},
                          {"radian2angle", 1}};
    for (const Case& c : cases) {
        // A new environment per case starts with no errors, which the count of two below relies
        // on.
        ScriptEnv env;
        std::string listing = "v r\nv x n 1\no " + std::string(c.order) + " r";
        std::string args;
        // Starting at 1 passes one input fewer than required. For pow that gives "o pow r x" and
        // the reported call "r=pow(x);", for round no input at all and "r=round();".
        for (int i = 1; i < c.required; ++i) {
            listing += " x";
            args += i > 1 ? ",x" : "x";
        }
        auto s = env.runListing(listing);
        // The failing order is not stepped over, so the script still counts as running and its
        // result variable stays untyped.
        EXPECT_TRUE(s->isRunning()) << c.order;
        EXPECT_EQ(s->getVar("r")->getType(), QNVar::kNone) << c.order;
        s->run(0);  // the failing order is tried again
        // Must stop the test on a mismatch, since both entries are indexed next.
        ASSERT_EQ(env.frame.errors.size(), 2u) << c.order;
        const std::string expected =
            qntest::report(c.order, qntest::tooFew(c.order), "r=" + std::string(c.order) + "(" + args + ");");
        EXPECT_EQ(env.frame.errors[0], expected);
        EXPECT_EQ(env.frame.errors[1], expected);
    }
}

TEST(QNHandleMathTest, RegisteredInTableOrderWithReadableRemarks) {
    const std::vector<std::string> names = {
        "rand", "round", "int", "number", "sin", "asin", "cos", "acos", "tan", "atan", "pow",
        "sqrt", "md5", "max", "min", "limit", "abs", "vectLength", "vectAngle", "angle2radian", "radian2angle"};
    QNHandleMath library;
    ScriptEnv env;
    // Declared after env, so it is destroyed before the frame it points to. No listing is loaded,
    // yet the library must already be found under its name.
    QNScript script(&env.frame);
    ASSERT_NE(script.getHandler("QNHandleMath"), nullptr);
    EXPECT_EQ(qntest::registeredOrders(library, script), names);
    qntest::expectReadable(library);
}

}  // namespace
