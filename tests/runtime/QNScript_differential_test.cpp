// The run loop's own operator paths against the plain loop that sends every
// order through its library: random scripts must end every turn in the same
// state either way, whatever the budget.
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/RandomScript.h"
#include "support/ScriptDifferential.h"
#include "support/ScriptEnv.h"

using qntest::RandomScript;

namespace {

constexpr unsigned kScripts = 300;
constexpr unsigned kBudgets[] = {1, 2, 3, 5, 200};

TEST(QNScriptDifferential, FastPathsChangeNothingAScriptCanSee) {
    qntest::ScriptEnv env;
    env.write(RandomScript::kCalleeUrl, RandomScript::calleeListing());
    std::mt19937 random(18);
    RandomScript generator([&random] { return static_cast<uint32_t>(random()); });
    for (unsigned n = 0; n < kScripts; ++n) {
        const std::string listing = generator.listing(10 + n % 50);
        env.write("test/main.qns", listing);
        for (unsigned budget : kBudgets) {
            const unsigned turns = budget == 200 ? 40 : 600 / budget;
            const std::string difference = qntest::compareFastAndPlain(
                env.frame, "test/main.qns", budget, turns, RandomScript::variableNames(), &env.frame.errors);
            ASSERT_EQ(difference, "") << "script " << n << ":\n" << listing;
        }
    }
    EXPECT_TRUE(qn::QNScript::fastPaths());
}

// A comparison result that turns into a text half way sends the loop from
// the run loop's own paths to the operators' general ones at a different
// order for each budget; the jump past the end keeps its position.
TEST(QNScriptDifferential, ALoopWhoseConditionTurnsToTextAgreesAtEveryBudget) {
    qntest::ScriptEnv env;
    env.write("test/main.qns", R"(
        v i n 0
        v k n 4
        v two n 2
        v c
        v r
        v t s "a"
        v back n 0
        v text n 5
        v test n 6
        v far n 99
        o ++ i i
        o += t i
        o == c i two
        o if_goto r c text
        o goto r test
        o + c t i
        o < c i k
        o if_goto r c back
        o goto r far
    )");
    for (unsigned budget : kBudgets) {
        EXPECT_EQ(qntest::compareFastAndPlain(env.frame, "test/main.qns", budget, 200, {"i", "c", "r", "t"},
                                              &env.frame.errors),
                  "")
            << "budget " << budget;
    }
    auto script = env.load("test/main.qns");
    EXPECT_EQ(script->run(0), 0u);
    EXPECT_EQ(script->getOrderPos(), 99u);
    EXPECT_EQ(script->getVarValue("t"), "a1234");
    EXPECT_EQ(script->getVar("c")->getType(), qn::QNVar::kString);
    EXPECT_EQ(script->getVarValue("c"), "0");
}

// A jump goes where its target said last time by a compare of the number
// alone: a target that moves (0, then 1.0, then 0.5 here), and one past the
// end, must be followed at once, at every budget.
TEST(QNScriptDifferential, AJumpFollowsATargetThatMoves) {
    qntest::ScriptEnv env;
    env.write("test/main.qns", R"(
        v i n 2
        v k n 30
        v c
        v r
        v m
        v to n 0
        v half n 0.5
        v two n 2
        v three n 3
        v five n 5
        v end n 4294967296
        o ++ i i
        o += i two
        o < c i k
        o if_goto r c five
        o goto r end
        o % m i three
        o * to m half
        o goto r to
    )");
    for (unsigned budget : kBudgets) {
        EXPECT_EQ(qntest::compareFastAndPlain(env.frame, "test/main.qns", budget, 400, {"i", "c", "r", "m", "to"},
                                              &env.frame.errors),
                  "")
            << "budget " << budget;
    }
    auto script = env.load("test/main.qns");
    EXPECT_EQ(script->run(0), 0u);
    EXPECT_EQ(script->getOrderPos(), 4294967295u);
    // 2, then 5 and 7 (to 1.0), then 10, 13, ... 31 (to 0.5).
    EXPECT_EQ(script->getVarValue("i"), "31");
}

}  // namespace
