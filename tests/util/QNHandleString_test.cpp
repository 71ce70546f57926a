/*
 * Checks the text orders byte by byte, running each table row as a script of its own. Tagged
 * inputs are declared in the listing, filled in from C++ after loading and then used by a single
 * order, whose result is read from r. Most checks compare that result, but strReplace is judged by
 * its first input, which it changes in place. Other tests cover ranges that strsub refuses, the
 * text given for live and destroyed handles, and the registration order.
 */
#include "util/QNHandleString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/ScriptEnv.h"
#include "util/QNCharset.h"

using qn::QNScript;
using qn::QNVar;
using qntest::ScriptEnv;

namespace {

// An input: "s:" + text for a string, "n:" + number for a number.
struct Row {
    const char* order;
    std::vector<std::string> inputs;
    // Null selects the number check, so an expected empty string has to be written as "" and not
    // left null.
    const char* text;  // the expected string result, or null
    double number;     // the expected number result when text is null
};

// Runs r = order(a0, a1, ...) in a script of its own with the inputs set as
// typed values, so that any byte can be an input.
std::unique_ptr<QNScript> runRow(ScriptEnv& env, const std::string& order, const std::vector<std::string>& inputs) {
    std::string vars = "v r\n", call = "o " + order + " r";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = "a" + std::to_string(i);
        // The tag's type enters only through this declaration: setValue later receives text for
        // both kinds.
        vars += "v " + name + (inputs[i][0] == 's' ? " s \"\"\n" : " n 0\n");
        call += " " + name;
    }
    env.write("test/main.qns", vars + call + "\n");
    auto s = env.load("test/main.qns");
    // The values go in after loading, when the variables exist, and before the run that reads
    // them. substr(2) drops the two-character tag.
    for (std::size_t i = 0; i < inputs.size(); ++i) s->getVar("a" + std::to_string(i))->setValue(inputs[i].substr(2));
    s->run(0);
    return s;
}

// Names a row by its order and tagged inputs in failure messages, as several rows share one order.
std::string rowName(const Row& row) {
    std::string name = row.order;
    for (const std::string& in : row.inputs) name += " [" + in + "]";
    return name;
}

}  // namespace

TEST(QNHandleStringTest, OrdersWorkOnBytes) {
    const std::string zhongwen = "\xd6\xd0\xce\xc4";  // two GBK characters
    // Offsets and lengths count bytes, so two GBK characters have strlen 4 and strsub from 2
    // yields the second one. A strsub count of -1 means up to the end. For strFind a start equal
    // to the length is still valid: an empty pattern is found at 6 in "abcabc", but not at 7.
    // Literals such as "\xb0" "A" are split because a hex escape would otherwise take the A as
    // another digit.
    const std::vector<Row> rows = {
        {"tolower", {"s:AbC-Z[@`"}, "abc-z[@`", 0},
        {"tolower", {"s:\xb0" "A\xc4\xe3"}, "\xb0" "a\xc4\xe3", 0},  // also a GBK trail byte in A-Z
        {"toupper", {"s:abz{"}, "ABZ{", 0},
        {"toupper", {"s:\xb0" "a"}, "\xb0" "A", 0},
        {"ord", {"s:A"}, nullptr, 65},
        {"ord", {"s:\xb0\xa1"}, nullptr, 176},
        {"ord", {"s:"}, nullptr, 0},
        {"ascii", {"s:a"}, nullptr, 97},
        {"chr", {"n:65"}, "A", 0},
        {"chr", {"n:321"}, "A", 0},  // only the low byte counts
        {"chr", {"n:256"}, "", 0},
        {"chr", {"n:176"}, "\xb0", 0},
        {"strsub", {"s:abcdef", "n:2"}, "cdef", 0},
        {"strsub", {"s:abcdef", "n:2", "n:3"}, "cde", 0},
        {"strsub", {"s:abcdef", "n:2", "n:-1"}, "cdef", 0},
        {"strsub", {"s:abcdef", "n:0", "n:0"}, "", 0},
        {"strsub", {"s:abcdef", "n:5", "n:1"}, "f", 0},
        {"strsub", {"s:" + zhongwen, "n:2"}, "\xce\xc4", 0},
        {"strlen", {"s:" + zhongwen}, nullptr, 4},
        {"strlen", {"s:"}, nullptr, 0},
        {"string", {"n:5"}, "5", 0},
        {"string", {"n:-2.5"}, "-2.500000", 0},
        {"string", {"s:abc"}, "abc", 0},
        {"strFind", {"s:abcabc", "s:c", "n:3"}, nullptr, 5},
        {"strFind", {"s:abcabc", "s:c"}, nullptr, 2},
        {"strFind", {"s:abcabc", "s:bca"}, nullptr, 1},
        {"strFind", {"s:abcabc", "s:zz"}, nullptr, -1},
        {"strFind", {"s:abcabc", "s:"}, nullptr, 0},
        {"strFind", {"s:abcabc", "s:", "n:4"}, nullptr, 4},
        {"strFind", {"s:abcabc", "s:", "n:6"}, nullptr, 6},
        {"strFind", {"s:abcabc", "s:c", "n:6"}, nullptr, -1},
        {"strFind", {"s:abcabc", "s:", "n:7"}, nullptr, -1},  // beyond the end
        {"strFind", {"s:abcabc", "s:c", "n:-1"}, nullptr, -1},
    };
    for (const Row& row : rows) {
        // A fresh environment for each row keeps errors from an earlier row out of the check
        // below.
        ScriptEnv env;
        auto s = runRow(env, row.order, row.inputs);
        EXPECT_TRUE(env.frame.errors.empty()) << rowName(row);
        const QNVar* r = s->getVar("r");
        if (row.text) {
            EXPECT_EQ(r->getType(), QNVar::kString) << rowName(row);
            EXPECT_EQ(r->toString(), row.text) << rowName(row);
        } else {
            EXPECT_EQ(r->getType(), QNVar::kNumber) << rowName(row);
            EXPECT_EQ(r->toNumber(), row.number) << rowName(row);
        }
    }
}

TEST(QNHandleStringTest, SubstringOutsideTheTextFails) {
    // The start must lie inside the text and start plus count must not pass its end. With six
    // bytes, 2 + 5 = 7 fails and so does a start of 6. An empty text has no valid start at all,
    // and a count of -1 does not excuse a start of 7.
    const std::vector<std::vector<std::string>> cases = {
        {"s:abcdef", "n:2", "n:5"}, {"s:abcdef", "n:6"}, {"s:abcdef", "n:-1"}, {"s:", "n:0"}, {"s:abcdef", "n:7", "n:-1"},
    };
    for (const auto& inputs : cases) {
        ScriptEnv env;
        auto s = runRow(env, "strsub", inputs);
        ASSERT_EQ(env.frame.errors.size(), 1u) << inputs[1];
        // The report echoes the call with its variable names, so the expected text depends on how
        // many inputs the case has.
        std::string call = inputs.size() == 3 ? "r=strsub(a0,a1,a2);" : "r=strsub(a0,a1);";
        EXPECT_EQ(env.frame.errors[0], "test/main.qns api strsub() " + qn::utf8ToGbk("超出截取范围") + "    " + call);
        // The failed order is not skipped: the script stays on it.
        EXPECT_TRUE(s->isRunning());
    }
}

TEST(QNHandleStringTest, ReplaceWritesBackIntoTheSourceVariable) {
    struct Case {
        const char* src;
        const char* find;
        const char* with;
        const char* after;
    } cases[] = {
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaa", "a", "aa", "aaaaaa"},  // inserted text is never searched again
        {"abab", "ab", "", ""},
        {"abc", "", "z", "abc"},       // an empty pattern replaces nothing
        {"abc", "z", "y", "abc"},
        {"", "a", "b", ""},
        {"\xb0\xa1x\xb0\xa1", "\xb0\xa1", "A", "AxA"},
    };
    for (const Case& c : cases) {
        ScriptEnv env;
        auto s = runRow(env, "strReplace", {std::string("s:") + c.src, std::string("s:") + c.find, std::string("s:") + c.with});
        EXPECT_TRUE(env.frame.errors.empty()) << c.src;
        // The changed text is in the first input, while r holds only the result number.
        EXPECT_EQ(s->getVar("a0")->toString(), c.after) << c.src << " / " << c.find;
        // The result is 1 even when nothing matched, so a script can't use it to tell whether a
        // replacement took place.
        EXPECT_EQ(s->getVar("r")->toNumber(), 1) << c.src;
    }
}

TEST(QNHandleStringTest, StringOfAHandleShowsItsIdentity) {
    ScriptEnv env;
    auto s = env.runListing("v b\nv r\no bufCreate b\no string r b\n");
    EXPECT_TRUE(env.frame.errors.empty());
    // The id is read from the live handle because its value depends on what was created before.
    const uint32_t id = s->getVar("b")->toHandle()->getId();
    EXPECT_EQ(s->getVar("r")->toString(), "handle[" + std::to_string(id) + "]");
}

// The variable still holds the destroyed array's address; reading the identity
// through it would read freed memory.
TEST(QNHandleStringTest, StringOfADestroyedHandleIsTheNullHandle) {
    ScriptEnv env;
    // All orders run in one go, so the array is already destroyed when string is given the
    // variable that named it.
    auto s = env.runListing("v a\nv r\nv t s \"\"\no arrCreate a\no arrDestroy r a\no string t a\n");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(s->getVar("t")->toString(), "handle[0]");
}

TEST(QNHandleStringTest, RegisteredInTableOrderWithReadableRemarks) {
    const std::vector<std::string> expected = {"tolower", "toupper", "ord",     "ascii",   "chr",
                                               "strsub",  "strlen",  "string",  "strFind", "strReplace"};
    ScriptEnv env;
    QNScript script(&env.frame);
    // The library comes from the script itself, so the name lookup and the registered table are
    // checked on the same instance.
    auto* library = script.getHandler("QNHandleString");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(qntest::registeredOrders(*library, script), expected);
    qntest::expectReadable(*library);
}
