/*
 * Checks the hit tests for points, circles and rectangles by calling them from scripts, as a game
 * would. Most cases are tables of calls with the number expected from each, which expectRows turns
 * into a single script and compares after the run. The remaining tests cover the error report for
 * a missing parameter and the registration of the library through MyGame.
 */
#include "map/HandleShapeFunc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MyGame.h"
#include "map/CallListing.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNScript;
using qn::QNVar;
using qntest::callListing;
using qntest::ScriptEnv;

namespace {

// Scripts of the test frame with the shape orders, as MyGame gives them.
std::unique_ptr<QNScript> runWithShapes(ScriptEnv& env, const std::string& calls) {
    env.write("test/main.qns", callListing(calls));
    auto s = env.load("test/main.qns");
    // The handler has to be registered before the run, since the script's calls are looked up in
    // it.
    s->regHandler(std::make_unique<HandleShapeFunc>(), "HandleShapeFunc");
    s->run(0);
    return s;
}

struct Row {
    const char* call;
    double expected;
};

// Row i writes its result to the variable r followed by i, so all rows share one script and one
// run.
void expectRows(const std::vector<Row>& rows) {
    std::string calls;
    for (std::size_t i = 0; i < rows.size(); ++i) calls += "r" + std::to_string(i) + "=" + rows[i].call + "\n";
    ScriptEnv env;
    auto s = runWithShapes(env, calls);
    EXPECT_FALSE(s->isRunning());
    // An error leaves later rows without a result, so the test stops here and shows the first
    // message.
    ASSERT_TRUE(env.frame.errors.empty()) << env.frame.errors[0];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QNVar* r = s->getVar("r" + std::to_string(i));
        // The result variables are declared without a type, so the number type shows that the
        // order really wrote a result.
        EXPECT_EQ(r->getType(), QNVar::kNumber) << rows[i].call;
        EXPECT_EQ(r->toNumber(), rows[i].expected) << rows[i].call;
    }
}

// The last four numbers are the rectangle's corner, width and height. The one from (-5, -5) with
// size 2 by 2 ends at (-3, -3), exactly on the tested point, and a rectangle of size 0 still holds
// its own corner.
TEST(HandleShapeFuncTest, PointHitRectIncludesEdgesAndCorners) {
    expectRows({
        {"pointHitRect(5, 5, 0, 0, 10, 10)", 1},
        {"pointHitRect(10, 5, 0, 0, 10, 10)", 1},
        {"pointHitRect(0, 0, 0, 0, 10, 10)", 1},
        {"pointHitRect(10, 10, 0, 0, 10, 10)", 1},
        {"pointHitRect(5, 10, 0, 0, 10, 10)", 1},
        {"pointHitRect(10.01, 5, 0, 0, 10, 10)", 0},
        {"pointHitRect(5, -0.01, 0, 0, 10, 10)", 0},
        {"pointHitRect(-3, -3, -5, -5, 2, 2)", 1},
        {"pointHitRect(0, 0, 1, 1, 0, 0)", 0},
        {"pointHitRect(1, 1, 1, 1, 0, 0)", 1},
    });
}

// The parameters are centre, radius, then the rectangle. Beside an edge the gap loses its
// fraction, so 6.5 is within a radius of 6. At a corner the true distance counts: (13, 14) lies 3
// and 4 off, which is 5, while (14, 14) is about 5.66 off and misses.
TEST(HandleShapeFuncTest, CircleHitRect) {
    expectRows({
        // The centre inside hits whatever the radius.
        {"circleHitRect(5, 5, 0, 0, 0, 10, 10)", 1},
        {"circleHitRect(10, 10, 0, 0, 0, 10, 10)", 1},
        // Within the x range, beyond an edge along y by at most the radius.
        {"circleHitRect(5, 15, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(5, -5, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(5, 16, 5, 0, 0, 10, 10)", 0},
        // The gap counts in whole units: 5.9 is within a radius of 5.
        {"circleHitRect(5, 15.9, 5, 0, 0, 10, 10)", 1},
        // Within the y range, beside the left or right edge.
        {"circleHitRect(-4, 5, 4, 0, 0, 10, 10)", 1},
        {"circleHitRect(-6.5, 5, 6, 0, 0, 10, 10)", 1},
        {"circleHitRect(-7, 5, 6, 0, 0, 10, 10)", 0},
        {"circleHitRect(15, 5, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(15.5, 5, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(16, 5, 5, 0, 0, 10, 10)", 0},
        // Off both ranges only a corner can be reached: (10, 10) is 5 away.
        {"circleHitRect(13, 14, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(14, 14, 5, 0, 0, 10, 10)", 0},
        {"circleHitRect(-3, -4, 5, 0, 0, 10, 10)", 1},
        {"circleHitRect(-3, -4, 4.99, 0, 0, 10, 10)", 0},
    });
}

// The circles hit when the distance is at most the sum of the radii: centres 5 apart hit with 1 +
// 4 and miss with 1 + 3.99. The last row has a sum of -1, below the distance 0; comparing squares
// alone would turn it into a hit.
TEST(HandleShapeFuncTest, CircleHitCircleTestsTheDistanceOfTheCentres) {
    expectRows({
        {"circleHitCircle(0, 0, 3, 4, 0, 1)", 1},  // touching
        {"circleHitCircle(0, 0, 3, 4.01, 0, 1)", 0},
        {"circleHitCircle(0, 0, 1, 3, 4, 4)", 1},
        {"circleHitCircle(0, 0, 1, 3, 4, 3.99)", 0},
        {"circleHitCircle(1, 1, 0, 1, 1, 0)", 1},
        {"circleHitCircle(0, 0, 10, 1, 1, 1)", 1},  // one inside the other
        {"circleHitCircle(100, 100, 2, -100, -100, 2)", 0},
        {"circleHitCircle(0, 0, -1, 0, 0, 0)", 0},
    });
}

TEST(HandleShapeFuncTest, TooFewParametersIsReported) {
    struct Case {
        const char* order;
        int required;
    };
    for (const Case& c : {Case{"pointHitRect", 6}, Case{"circleHitRect", 7}, Case{"circleHitCircle", 6}}) {
        std::string args;
        // Builds one parameter fewer than required: for 6 this gives x,x,x,x,x.
        for (int i = 1; i < c.required; ++i) args += i > 1 ? ",x" : "x";
        ScriptEnv env;
        // The line starting with "v " passes through callListing unchanged and makes x a number,
        // so the missing parameter is the one thing wrong with the call.
        auto s = runWithShapes(env, "v x n 1\nr=" + std::string(c.order) + "(" + args + ")");
        // A script stopped by an error still counts as running, unlike one that reached its end.
        EXPECT_TRUE(s->isRunning()) << c.order;
        ASSERT_EQ(env.frame.errors.size(), 1u) << c.order;
        EXPECT_EQ(env.frame.errors[0],
                  qntest::report(c.order, qntest::tooFew(c.order), std::string("r=") + c.order + "(" + args + ");"));
    }
}

TEST(HandleShapeFuncTest, MyGameRegistersTheOrdersOnEveryScript) {
    const std::vector<std::string> names = {"pointHitRect", "circleHitRect", "circleHitCircle"};
    HandleShapeFunc library;
    std::vector<std::string> registered;
    {
        // The inner block destroys the script before the singleton it was given a pointer to.
        QNScript script(&MyGame::getSingleton());
        // The test registers nothing itself here, so finding the handler shows that creating the
        // script did it.
        ASSERT_NE(dynamic_cast<HandleShapeFunc*>(script.getHandler("HandleShapeFunc")), nullptr);
        registered = qntest::registeredOrders(library, script);
    }
    MyGame::destroySingleton();
    EXPECT_EQ(registered, names);
    qntest::expectReadable(library);
}

}  // namespace
