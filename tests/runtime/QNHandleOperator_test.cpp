/*
 * Runs short script listings and checks what operator orders leave behind. A table drives one
 * parameterized test: declarations and an order are joined into a listing, the listing runs, and
 * the type and text of r are compared with the row. The other tests write their own listings and
 * watch the traces for the path taken, the errors for reports, and the run count or order position
 * for where execution stands. Each listing gets its own ScriptEnv, because traces and errors
 * collect in its frame.
 */
#include "runtime/QNHandleOperator.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/ScriptEnv.h"

using qn::QNScript;
using qn::QNVar;

namespace {

// Each row must declare r, since the test reads that name back; a and b appear only where the
// order uses them.
struct Case {
    const char* what;
    const char* declarations;  // listing lines declaring r, a and b
    const char* order;         // the order under test, e.g. "o + r a b"
    uint32_t type;             // r's type afterwards
    // Numbers are compared through their text too: whole values print without a fraction and
    // others with six decimals, so 1 / 4 is expected as 0.250000 but 1.5 * 4 as 6.
    const char* text;          // r's text afterwards
};

// Some orders keep r's declared type and others replace it: + turns a string r into the number 5,
// while * stores 10 in a string r as text. With r at 5, += of the text "3" joins them to "53" and
// then stores the number 53. A shift count is reduced modulo 256 before the 32-bit limit counts,
// so 256 shifts by 0 and leaves 1, while 32 clears the value.
const Case kCases[] = {
    {"numbers add", "v r\nv a n 2\nv b n 3", "o + r a b", QNVar::kNumber, "5"},
    {"a string makes + concatenate", "v r\nv a s \"2\"\nv b n 3", "o + r a b", QNVar::kString, "23"},
    {"fractions concatenate in fixed form", "v r\nv a n 1.5\nv b s \"x\"", "o + r a b", QNVar::kString, "1.500000x"},
    {"+ drops the declared type", "v r s \"old\"\nv a n 2\nv b n 3", "o + r a b", QNVar::kNumber, "5"},
    {"+= on numbers adds", "v r n 5\nv b n 3", "o += r b", QNVar::kNumber, "8"},
    {"+= number with string concatenates then parses", "v r n 5\nv b s \"3\"", "o += r b", QNVar::kNumber, "53"},
    {"+= extends a string", "v r s \"ab\"\nv b n 1", "o += r b", QNVar::kString, "ab1"},
    {"+= on untyped takes the value", "v r\nv b s \"t\"", "o += r b", QNVar::kString, "t"},
    {"= keeps the destination's type", "v r n 0\nv a s \"12abc\"", "o = r a", QNVar::kNumber, "12"},
    {"= number into string", "v r s \"\"\nv a n 2.5", "o = r a", QNVar::kString, "2.500000"},
    {"= types an untyped result", "v r\nv a n 7", "o = r a", QNVar::kNumber, "7"},
    {"= of untyped changes nothing", "v r\nv a", "o = r a", QNVar::kNone, ""},
    {"- ", "v r\nv a n 2\nv b n 5", "o - r a b", QNVar::kNumber, "-3"},
    {"* into a string result", "v r s \"\"\nv a n 2\nv b n 5", "o * r a b", QNVar::kString, "10"},
    {"/", "v r\nv a n 1\nv b n 4", "o / r a b", QNVar::kNumber, "0.250000"},
    {"% follows the dividend's sign", "v r\nv a n -7\nv b n 2", "o % r a b", QNVar::kNumber, "-1"},
    {"% truncates its operands", "v r\nv a n 7.9\nv b n 2", "o % r a b", QNVar::kNumber, "1"},
    {"<< to the top bit", "v r\nv a n 1\nv b n 31", "o << r a b", QNVar::kNumber, "2147483648"},
    {"<< by 32 clears", "v r\nv a n 1\nv b n 32", "o << r a b", QNVar::kNumber, "0"},
    {"<< count modulo 256", "v r\nv a n 1\nv b n 256", "o << r a b", QNVar::kNumber, "1"},
    {">> is logical", "v r\nv a n -1\nv b n 1", "o >> r a b", QNVar::kNumber, "0"},
    {">>= ", "v r n 4294967295\nv b n 28", "o >>= r b", QNVar::kNumber, "15"},
    {"<<= ", "v r n 3\nv b n 2", "o <<= r b", QNVar::kNumber, "12"},
    {"~ of 0", "v r\nv a n 0", "o ~ r a", QNVar::kNumber, "4294967295"},
    {"! of a text without digits", "v r\nv a s \"abc\"", "o ! r a", QNVar::kNumber, "1"},
    {"! of a negative number", "v r\nv a n -1", "o ! r a", QNVar::kNumber, "0"},
    {"unary minus flips zero", "v r\nv a n 0", "o \\s- r a", QNVar::kNumber, "0"},
    {"unary plus parses text", "v r\nv a s \"4.5\"", "o \\s+ r a", QNVar::kNumber, "4.500000"},
    {"++ ", "v r\nv a n 9", "o ++ r a", QNVar::kNumber, "10"},
    {"-- ", "v r\nv a n 0", "o -- r a", QNVar::kNumber, "-1"},
    {"-= ", "v r n 1\nv b n 4", "o -= r b", QNVar::kNumber, "-3"},
    {"*= ", "v r n 1.5\nv b n 4", "o *= r b", QNVar::kNumber, "6"},
    {"&= ", "v r n 12\nv b n 10", "o &= r b", QNVar::kNumber, "8"},
    {"|= ", "v r n 12\nv b n 3", "o |= r b", QNVar::kNumber, "15"},
    {"^= ", "v r n 12\nv b n 10", "o ^= r b", QNVar::kNumber, "6"},
    {"& saturates negatives to 0", "v r\nv a n -1\nv b n 7", "o & r a b", QNVar::kNumber, "0"},
    {"| ", "v r\nv a n 8\nv b n 1", "o | r a b", QNVar::kNumber, "9"},
    {"^ ", "v r\nv a n 8\nv b n 9", "o ^ r a b", QNVar::kNumber, "1"},
    {"< compares strings numerically", "v r\nv a s \"abc\"\nv b s \"1\"", "o < r a b", QNVar::kNumber, "1"},
    {"> of 10 and 9 as texts", "v r\nv a s \"10\"\nv b s \"9\"", "o > r a b", QNVar::kNumber, "1"},
    {"<= on equal", "v r\nv a n 2\nv b n 2", "o <= r a b", QNVar::kNumber, "1"},
    {">= ", "v r\nv a n 1\nv b n 2", "o >= r a b", QNVar::kNumber, "0"},
    {"== is textual", "v r\nv a n 1\nv b s \"1\"", "o == r a b", QNVar::kNumber, "1"},
    {"== 2 and 2.000000 differ", "v r\nv a n 2\nv b s \"2.000000\"", "o == r a b", QNVar::kNumber, "0"},
    {"!= ", "v r\nv a n 2\nv b s \"2.000000\"", "o != r a b", QNVar::kNumber, "1"},
    {"&& needs both", "v r\nv a n 1\nv b n 0.5", "o && r a b", QNVar::kNumber, "0"},
    {"|| with the string -1", "v r\nv a n 0\nv b s \"-1\"", "o || r a b", QNVar::kNumber, "1"},
    {"type of a string", "v r\nv a s \"x\"", "o type r a", QNVar::kString, "string"},
    {"type of a number", "v r\nv a n 1", "o type r a", QNVar::kString, "number"},
    {"type of untyped", "v r\nv a", "o type r a", QNVar::kString, "null"},
};

class OperatorTableTest : public testing::TestWithParam<Case> {};

TEST_P(OperatorTableTest, GivesTheResult) {
    const Case& c = GetParam();
    qntest::ScriptEnv env;
    auto s = env.runListing(std::string(c.declarations) + "\n" + c.order + "\n");
    // The streamed front() is evaluated only when the expectation fails, which means errors holds
    // at least one element.
    EXPECT_TRUE(env.frame.errors.empty()) << c.what << ": " << env.frame.errors.front();
    QNVar* r = s->getVar("r");
    EXPECT_EQ(r->getType(), c.type) << c.what;
    if (r->getType() != QNVar::kHandle) {
        EXPECT_EQ(r->toString(), c.text) << c.what;
    }
}

// Each row becomes its own test instance, so one failing row doesn't stop the others, and a new
// operator case needs only another entry in kCases.
INSTANTIATE_TEST_SUITE_P(Operators, OperatorTableTest, testing::ValuesIn(kCases));

// Runs a listing whose traces record the path taken through the jumps.
std::vector<std::string> tracesOf(qntest::ScriptEnv& env, const std::string& listing) {
    env.runListing(listing);
    // Returns a copy of everything traced in env so far, so callers pass one that has run nothing
    // else.
    return env.frame.traces;
}

// Truth is not simply non-zero: the numbers 0.5 and -1 fall through, yet the string "-1" jumps. An
// untyped condition counts as false.
TEST(OperatorJumpTest, IfGotoJumpsOnlyOnTruth) {
    struct Row {
        // Pasted after "v c ", so it holds a type letter and a value; the empty row leaves c
        // untyped.
        const char* condition;
        bool jumps;
    } rows[] = {{"n 0.5", false}, {"n -1", false}, {"s \"-1\"", true}, {"n 1", true}, {"", false}};
    for (const Row& row : rows) {
        qntest::ScriptEnv env;
        // orders: 0 if_goto, 1 trace "fell", 2 end, 3 trace "jumped"
        auto traces = tracesOf(env, std::string("v c ") + row.condition + R"(
            v r
            v to n 3
            v fell s "fell"
            v jumped s "jumped"
            o if_goto r c to
            o trace r fell
            o end r
            o trace r jumped
        )");
        // A single trace shows that only one branch ran, and that end kept the fall-through path
        // from reaching order 3. It must be an ASSERT because traces[0] is read next.
        ASSERT_EQ(traces.size(), 1u) << row.condition;
        EXPECT_EQ(traces[0], row.jumps ? "jumped" : "fell") << row.condition;
    }
}

// Orders count from 0, so the target 2.9 becomes 2 and lands on the trace of b, skipping the trace
// of a at 1. The jump to 99 lies past the last order, 4, and finishes the script without an error
// before the final trace.
TEST(OperatorJumpTest, GotoTruncatesItsTargetAndEndsBeyondTheLastOrder) {
    qntest::ScriptEnv env;
    auto traces = tracesOf(env, R"(
        v r
        v to n 2.9
        v far n 99
        v a s "a"
        v b s "b"
        o goto r to
        o trace r a
        o trace r b
        o goto r far
        o trace r a
    )");
    EXPECT_EQ(traces, std::vector<std::string>{"b"});
}

TEST(OperatorJumpTest, EndStopsTheScriptAtOnce) {
    qntest::ScriptEnv env;
    env.write("test/main.qns", R"(
        v r
        v a s "after"
        o end r
        o trace r a
    )");
    // Loaded without runListing so that the test can choose the budget of each run call and see
    // its return value.
    auto s = env.load("test/main.qns");
    EXPECT_EQ(s->run(1), 1u);  // end used the whole budget
    EXPECT_EQ(s->run(1), 0u);
    EXPECT_TRUE(env.frame.traces.empty());
}

// A failing order stays the current one, so every further run meets the same division again.
TEST(OperatorErrorTest, DivisionByZeroIsReportedAndRetried) {
    qntest::ScriptEnv env;
    env.write("test/main.qns", R"(
        v r n 7
        v zero n 0
        o /= r zero
    )");
    auto s = env.load("test/main.qns");
    // The budget of 10 would allow many retries, but two calls give exactly two reports: a failure
    // ends its call.
    s->run(10);
    s->run(10);
    ASSERT_EQ(env.frame.errors.size(), 2u);
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the 0 would become part of \xfd.
    EXPECT_EQ(env.frame.errors[0], "test/main.qns api /=() /= \xb3\xfd" "0\xb3\xf6\xb4\xed    r=/=(zero);");
    EXPECT_EQ(s->getVar("r")->toString(), "7");
    // Position 0 is still the division itself, and r keeps its 7.
    EXPECT_EQ(s->getOrderPos(), 0u);
}

TEST(OperatorErrorTest, RemainderByZeroIsReportedNotComputed) {
    qntest::ScriptEnv env;
    auto s = env.runListing(R"(
        v r n 5
        v a n 7
        v zero n 0
        o % r a zero
    )");
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_EQ(env.frame.errors[0], "test/main.qns api %() % \xb3\xfd" "0\xb3\xf6\xb4\xed    r=%(a,zero);");
    // r still holds its declared 5, so the failed order wrote nothing to its result.
    EXPECT_EQ(s->getVar("r")->toString(), "5");
}

// The throw skips the trace and moves on to catch, after which the error order copies the report
// into e.
TEST(OperatorErrorTest, ThrowInsideTryContinuesAtCatchWithTheReport) {
    qntest::ScriptEnv env;
    env.write("test/main.qns", R"(
        v r
        v msg s "boom"
        v e
        v after s "after"
        o try r
        o throw r msg
        o trace r after
        o catch r
        o error e
    )");
    auto s = env.load("test/main.qns");
    EXPECT_EQ(s->run(0), 1u);  // throw ends the turn
    // The second call resumes at catch and runs to the end of the script.
    EXPECT_EQ(s->run(0), 0u);
    // A caught throw doesn't reach the frame's error list, unlike the uncaught errors in the tests
    // above.
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_TRUE(env.frame.traces.empty());
    const std::string report = s->getVar("e")->toString();
    EXPECT_NE(report.find("test/main.qns api throw() boom"), std::string::npos) << report;
}

// bufCreate puts a handle in b, which subtraction can't convert to a number. Only a part of the
// first report is matched, so its other details may change freely.
TEST(OperatorErrorTest, HandleOperandsRaiseTheConversionError) {
    qntest::ScriptEnv env;
    auto s = env.runListing(R"(
        v b
        v r
        v one n 1
        o bufCreate b
        o - r b one
    )");
    ASSERT_FALSE(env.frame.errors.empty());
    EXPECT_NE(env.frame.errors[0].find("api -() error:handler type to number type fail"), std::string::npos)
        << env.frame.errors[0];
}

// An untyped r takes over a string through +=, as the table shows, but not a handle: r stays
// untyped and no error is raised.
TEST(OperatorErrorTest, PlusAssignOfAHandleLeavesAnUntypedResultAlone) {
    qntest::ScriptEnv env;
    auto s = env.runListing(R"(
        v b
        v r
        o bufCreate b
        o += r b
    )");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(s->getVar("r")->getType(), QNVar::kNone);
}

// 1 / 3 and 0.333333 differ as doubles, but both print as 0.333333, and == compares those texts,
// so the result is 1.
TEST(OperatorErrorTest, EqualityOfFractionsComparesTheirTexts) {
    qntest::ScriptEnv env;
    auto s = env.runListing(R"(
        v third
        v r
        v one n 1
        v three n 3
        v approx n 0.333333
        o / third one three
        o == r third approx
    )");
    EXPECT_EQ(s->getVar("r")->toString(), "1");
}

}  // namespace
