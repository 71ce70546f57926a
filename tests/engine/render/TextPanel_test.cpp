// The notice panel over a finished frame: a box across the bottom, its text
// readable, the scene above it untouched, any bytes drawn without harm.

#include <gtest/gtest.h>

#include "engine/render/Canvas.h"
#include "engine/render/TextPanel.h"

namespace {

using engine::Canvas;

// Pixels of the row that are near white: the text's strokes.
int lightPixels(const Canvas& c, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < c.width(); ++x) {
            const Canvas::Pixel p = c.pixel(x, y);
            n += p.r > 200 && p.g > 200 && p.b > 200;
        }
    return n;
}

bool isBox(const Canvas::Pixel& p) { return p.r > 60 && p.r < 120 && p.g < 40 && p.b < 40; }

}  // namespace

TEST(TextPanelTest, DrawsABoxOfTextAcrossTheBottomAndLeavesTheSceneAbove) {
    Canvas canvas(480, 320);
    ASSERT_TRUE(canvas.ok());
    engine::TextPanel::draw(canvas, {"Script error", "script/run.qns api /() / 除0出错    r=/(a,zero);",
                                     "at src/script/run.qasm:7", "repeated 68 times"});
    // The box: from some row down to the bottom, the full width, at most a third.
    int top = canvas.height();
    while (top > 0 && isBox(canvas.pixel(0, top - 1))) --top;
    EXPECT_LT(top, canvas.height() - 40) << "the box holds four lines";
    EXPECT_GE(top, canvas.height() - canvas.height() / 3 - 1);
    EXPECT_TRUE(isBox(canvas.pixel(canvas.width() - 1, canvas.height() - 1)));
    // Above it the frame is as it was (opaque black).
    for (int x = 0; x < canvas.width(); x += 7) {
        const Canvas::Pixel p = canvas.pixel(x, top - 2);
        EXPECT_EQ(p.r + p.g + p.b, 0) << x;
    }
    // Text in it: white strokes.
    EXPECT_GT(lightPixels(canvas, top, canvas.height()), 200);
}

TEST(TextPanelTest, LongAndBrokenTextIsWrappedCutAndDrawn) {
    Canvas canvas(200, 150);
    // Bytes that are not UTF-8, and far more text than fits.
    std::string text = "bad \xff\xfe bytes ";
    for (int i = 0; i < 60; ++i) text += "word ";
    engine::TextPanel::draw(canvas, {"Script error", text});
    int top = canvas.height();
    while (top > 0 && isBox(canvas.pixel(0, top - 1))) --top;
    EXPECT_GE(top, canvas.height() - canvas.height() / 3 - 1) << "cut at a third of the frame";
    EXPECT_GT(lightPixels(canvas, top, canvas.height()), 50);
    // Nothing to show draws nothing.
    Canvas empty(50, 50);
    engine::TextPanel::draw(empty, {});
    EXPECT_EQ(empty.pixel(25, 49).r, 0);
}
