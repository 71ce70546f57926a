// Masks with holes, drawn rectangles and circles and the drawn map, as
// scripts make them under a node of the stage.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MyGame.h"
#include "engine/base/Director.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "stage/GameLayer.h"
#include "stage/HandleNodeFunc.h"
#include "stage/StageTexts.h"
#include "stage/handleNodeUrl.h"
#include "support/LibraryTable.h"
#include "support/StageEnv.h"

using engine::Color4F;
using engine::DrawShape;
using engine::NodePtr;
using engine::Vec2;

namespace {

// A listing line that declares the inputs (numbers, or texts when quoted)
// and calls the order with them.
std::string call(const std::string& order, const std::vector<std::string>& args) {
    // The counter lives across calls, so scripts can join several results without two orders
    // sharing input names: after a first call used k0 to k3, the next one starts at k4.
    static int count = 0;
    std::string vars;
    std::string line = "o " + order + " r";
    for (const std::string& a : args) {
        const std::string name = "k" + std::to_string(count++);
        // The first character picks the declared type, so an argument must not be empty. A value
        // that carries its own quotes, such as "#5", becomes a text (s), and anything else becomes
        // a number (n).
        vars += "v " + name + (a.front() == '"' ? " s " : " n ") + a + "\n";
        line += " " + name;
    }
    // Declarations come before the order that names them. The result variable r is not declared
    // here; run() puts "v r" in front of the whole script.
    return vars + line + "\n";
}

// Builds a 960 x 640 stage with one layer of tag 5, the node written "#5" in the orders. Tests run
// listings through run() and then inspect the children that appeared under parent().
class DrawnShapesTest : public testing::Test {
protected:
    void SetUp() override {
        env.call("v r\nv w n 960\nv h n 640\nv t n 2\nv fps n 60\nv url s \"#5\"\n"
                 "o initGame r w h t fps\no createStage r\no createLayer r url\n");
    }
    // Runs the orders in one script; the log lines it wrote.
    std::vector<std::string> run(const std::string& orders) {
        // Clearing first ties the returned lines to this script alone, so an empty result means
        // that its orders reported nothing.
        env.log.clear();
        env.call("v r\n" + orders);
        return env.log;
    }
    NodePtr parent() { return GameLayer::find()->getChildByTag(5); }
    // An index past the last child gives null instead of reading outside the list, so the caller's
    // ASSERT_TRUE can report a missing shape.
    std::shared_ptr<DrawShape> shapeAt(const NodePtr& n, std::size_t i) {
        return i < n->getChildrenCount() ? engine::nodeAs<DrawShape>(n->getChildren()[i]) : nullptr;
    }
    static void expectColour(const Color4F& c, float r, float g, float b, float a) {
        EXPECT_FLOAT_EQ(c.r, r);
        EXPECT_FLOAT_EQ(c.g, g);
        EXPECT_FLOAT_EQ(c.b, b);
        EXPECT_FLOAT_EQ(c.a, a);
    }
    // The node's position holds the rectangle's corner and the points are relative to it, so they
    // start at (0, 0) wherever the rectangle stands. A failing ASSERT leaves just this helper, and
    // the calling test goes on.
    static void expectRect(const DrawShape& shape, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(shape.getPosition().x, x);
        EXPECT_FLOAT_EQ(shape.getPosition().y, y);
        ASSERT_EQ(shape.getPolygons().size(), 1u);
        const std::vector<Vec2>& p = shape.getPolygons()[0].points;
        ASSERT_EQ(p.size(), 4u);
        const Vec2 expected[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(p[i].x, expected[i].x) << i;
            EXPECT_FLOAT_EQ(p[i].y, expected[i].y) << i;
        }
    }

    qntest::StageEnv env;
};

}  // namespace

TEST(DrawnShapesTable, MaskAndShapeOrdersInTheirPlaces) {
    HandleNodeFunc library;
    const std::vector<std::string> all = qntest::orderNames(library);
    // A name that is absent gives all.size(), one past the last index. The ASSERT_LT below rules
    // that out for nodeDrawMap before its neighbours are compared.
    auto at = [&](const std::string& name) { return std::find(all.begin(), all.end(), name) - all.begin(); };
    ASSERT_LT(at("nodeDrawMap"), static_cast<long>(all.size()));
    EXPECT_EQ(at("nodeDrawMap"), at("node2Part") + 1);
    EXPECT_EQ(at("nodeSetPos"), at("nodeDrawMap") + 1);
    // Stepping back six from the end is undefined on a shorter list, so the size is asserted
    // first.
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 6, all.end()),
              (std::vector<std::string>{"maskReset", "maskRect", "maskCircle", "maskCreate", "nodeCreateRect",
                                        "nodeCreateCircle"}));
    qntest::expectReadable(library);
}

// The inputs after the node are x, y, width, height and four colour channels from 0 to 255.
// Channels are divided by 255, so 51 becomes 0.2.
TEST_F(DrawnShapesTest, RectangleIsOneFilledPolygonFromItsPosition) {
    EXPECT_TRUE(run(call("nodeCreateRect", {"\"#5\"", "10", "20", "30", "40", "255", "0", "51", "255"})).empty());
    auto shape = shapeAt(parent(), 0);
    ASSERT_TRUE(shape);
    expectRect(*shape, 10, 20, 30, 40);
    const DrawShape::Polygon& polygon = shape->getPolygons()[0];
    expectColour(polygon.fill, 1, 0, 0.2f, 1);
    EXPECT_EQ(polygon.borderWidth, 0);
    EXPECT_EQ(polygon.border, polygon.fill);
}

// The inputs after the node are the centre, the radius and the colour. The centre becomes the
// node's position, and the corners are measured from it.
TEST_F(DrawnShapesTest, CircleIs32CornersStartingAtTheRadiusOnTheXAxis) {
    EXPECT_TRUE(run(call("nodeCreateCircle", {"\"#5\"", "50", "60", "10", "0", "255", "0", "128"})).empty());
    auto shape = shapeAt(parent(), 0);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getPosition(), Vec2(50, 60));
    ASSERT_EQ(shape->getPolygons().size(), 1u);
    const DrawShape::Polygon& polygon = shape->getPolygons()[0];
    expectColour(polygon.fill, 0, 1, 0, 128.0f / 255);
    const std::vector<Vec2>& p = polygon.points;
    ASSERT_EQ(p.size(), 32u);
    EXPECT_EQ(p[0], Vec2(10, 0));
    // The step is 6.283 / 32, slightly less than an exact 32nd of a turn, and the float comparison
    // notices the difference. At k = 8 the angle is 1.57075, so x is about 0.00046, where an exact
    // quarter turn would give practically 0.
    for (int k = 0; k < 32; ++k) {
        EXPECT_FLOAT_EQ(p[k].x, static_cast<float>(10 * std::cos(k * 0.19634375))) << k;
        EXPECT_FLOAT_EQ(p[k].y, static_cast<float>(10 * std::sin(k * 0.19634375))) << k;
    }
    // A hair short of a full turn: the last corner is below the x axis.
    EXPECT_LT(p[31].y, 0);
}

// The clip is inverted, so its child shows where the stencil has no shape. With a stencil that
// exists but is empty, nothing is cut out of the cover.
TEST_F(DrawnShapesTest, MaskWithoutHolesIsAnOpaqueCoverOfTheDesignSize) {
    EXPECT_TRUE(run("o maskReset r\n" + call("maskCreate", {"\"#5\"", "0", "0", "0", "255"})).empty());
    ASSERT_EQ(parent()->getChildrenCount(), 1u);
    auto clip = engine::nodeAs<engine::ClippingNode>(parent()->getChildren()[0]);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->isInverted());
    // The threshold follows the mask's alpha: 255 / 255 is 1 here, and the next test's 128 gives
    // 128 / 255.
    EXPECT_FLOAT_EQ(clip->getAlphaThreshold(), 1);
    ASSERT_TRUE(clip->getStencil());
    EXPECT_EQ(clip->getStencil()->getChildrenCount(), 0u);
    ASSERT_EQ(clip->getChildrenCount(), 1u);
    auto cover = shapeAt(clip, 0);
    ASSERT_TRUE(cover);
    // The cover takes its size from the design size that SetUp passed to initGame, not from an
    // input of maskCreate.
    expectRect(*cover, 0, 0, 960, 640);
    expectColour(cover->getPolygons()[0].fill, 0, 0, 0, 1);
}

TEST_F(DrawnShapesTest, MaskHolesAreWhiteShapesOfTheTemplateWhichStays) {
    // The same text is run twice below. If maskCreate used up the template, the second clip would
    // have no holes.
    const std::string mask = call("maskCreate", {"\"#5\"", "0", "0", "0", "128"});
    EXPECT_TRUE(
        run(call("maskRect", {"10", "20", "30", "40"}) + call("maskCircle", {"100", "100", "5"}) + mask + mask).empty());
    ASSERT_EQ(parent()->getChildrenCount(), 2u);
    for (const NodePtr& n : parent()->getChildren()) {
        auto clip = engine::nodeAs<engine::ClippingNode>(n);
        ASSERT_TRUE(clip);
        EXPECT_FLOAT_EQ(clip->getAlphaThreshold(), 128.0f / 255);
        expectColour(shapeAt(clip, 0)->getPolygons()[0].fill, 0, 0, 0, 128.0f / 255);
        const NodePtr& stencil = clip->getStencil();
        ASSERT_EQ(stencil->getChildrenCount(), 2u);
        auto hole = shapeAt(stencil, 0);
        ASSERT_TRUE(hole);
        expectRect(*hole, 10, 20, 30, 40);
        // Holes stay opaque white although the mask itself is half-transparent black; the mask's
        // colour goes to the cover alone.
        expectColour(hole->getPolygons()[0].fill, 1, 1, 1, 1);
        auto round = shapeAt(stencil, 1);
        ASSERT_TRUE(round);
        EXPECT_EQ(round->getPosition(), Vec2(100, 100));
        EXPECT_EQ(round->getPolygons()[0].points.size(), 32u);
    }
    // maskReset empties the template (of the script's own library).
    EXPECT_TRUE(run(call("maskRect", {"1", "1", "1", "1"}) + "o maskReset r\n" + mask).empty());
    // Index 2 is the clip just made, because the two from the first script are still under the
    // parent. Its stencil must be empty even though maskRect ran before the reset.
    auto last = engine::nodeAs<engine::ClippingNode>(parent()->getChildren()[2]);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->getStencil()->getChildrenCount(), 0u);
}

// Checks the library's own reset() directly, without a script. A shape left in maskShapes would
// turn up as a hole in the next mask.
TEST(DrawnShapesLibrary, ResetEmptiesTheMaskTemplate) {
    HandleNodeFunc library;
    library.maskShapes.push_back(std::make_shared<GuideLayer::Rect>(0, 0, 1, 1));
    library.reset();
    EXPECT_TRUE(library.maskShapes.empty());
}

TEST_F(DrawnShapesTest, DrawnMapShowsBlockedCellsInHalfTransparentRed) {
    // 100 x 50 pixels in 3 x 3 cells: 33.33 x 16.67 pixels each when drawn.
    // Blocked: row 0 column 0, and row 2 column 1 (pixel 40, 35 on the grid's
    // whole-pixel cells of 33 x 16).
    EXPECT_TRUE(run(call("mapCreate", {"100", "50", "3", "3"}) + call("mapLockRect", {"0", "0", "0", "0", "1", "1"}) +
                    call("mapLockRect", {"40", "35", "0", "0", "1", "1"}) + call("nodeDrawMap", {"\"#5\""}))
                    .empty());
    // Two of the nine cells are blocked and there are two children, so free cells get no shape.
    ASSERT_EQ(parent()->getChildrenCount(), 2u);
    // Drawing uses the exact fractions, while locking uses whole-pixel cells. Pixel (40, 35) falls
    // in column 40 / 33 = 1 and row 35 / 16 = 2, yet that cell is drawn at about (33.33, 33.33),
    // not at (33, 32).
    const float w = static_cast<float>(100.0 / 3);
    const float h = static_cast<float>(50.0 / 3);
    auto first = shapeAt(parent(), 0);
    auto second = shapeAt(parent(), 1);
    ASSERT_TRUE(first && second);
    expectRect(*first, 0, 0, w, h);
    expectRect(*second, w, 2 * h, w, h);
    expectColour(first->getPolygons()[0].fill, 1, 0, 0, 0.5f);
}

TEST_F(DrawnShapesTest, DrawnMapWithoutAMapDrawsNothing) {
    // The traced result is the sole log line: without a map the order still answers 1 and reports
    // nothing.
    EXPECT_TRUE(run(call("nodeDrawMap", {"\"#5\""}) + "o trace r r\n") == std::vector<std::string>{"1"});
    EXPECT_EQ(parent()->getChildrenCount(), 0u);
}

TEST_F(DrawnShapesTest, UnresolvedNodesAreReported) {
    const std::string missing = fillText(qn::texts::kNodeMissing.gbk, {"##9", "##9"});
    // The numbers in each row are valid for its order, which leaves the unknown node as the one
    // thing to report.
    const struct {
        const char* order;
        std::vector<std::string> args;
    } rows[] = {
        {"maskCreate", {"\"##9\"", "0", "0", "0", "255"}},
        {"nodeCreateRect", {"\"##9\"", "0", "0", "1", "1", "0", "0", "0", "255"}},
        {"nodeCreateCircle", {"\"##9\"", "0", "0", "1", "0", "0", "0", "255"}},
        {"nodeDrawMap", {"\"##9\""}},
    };
    for (const auto& row : rows) {
        const std::vector<std::string> log = run(call(row.order, row.args));
        ASSERT_FALSE(log.empty()) << row.order;
        // The line is compared up to its first run of four spaces, which leaves out the rest of
        // the report. Later log lines are not checked.
        EXPECT_EQ(log[0].substr(0, log[0].find("    ")),
                  "test/main.qns api " + std::string(row.order) + "() " + missing);
    }
    // Looking up the unknown node must not have created a layer with that tag.
    EXPECT_EQ(GameLayer::find()->getChildByTag(9), nullptr);
}
