// The renderer against small scenes, one per node kind and per feature. Each
// picture is compared with its expected image under golden/ (see
// support/GoldenImage.h for QN_UPDATE_GOLDEN=1), and a few pixels of each
// are checked by hand so that a wrong expected image cannot pass unnoticed.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <cairo.h>
#include <gtest/gtest.h>

#include "engine/assets/ArmatureDataManager.h"
#include "engine/assets/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/render/Canvas.h"
#include "engine/render/ImageCache.h"
#include "engine/render/SceneRenderer.h"
#include "engine/render/TextPainter.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFont.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"
#include "support/GoldenImage.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// Plain 8-bit channels without alpha. The same values go two ways: fill divides them by 255 for
// cairo when an asset is painted, and is() compares them with what came back on the canvas.
struct Rgb {
    uint8_t r, g, b;
};
// These lie far enough apart that, at the default tolerance of is(), no two can be mistaken for
// each other. Red and yellow share a similar red and blue channel but differ by 170 in green.
// Bringing two of them closer than 30 in every channel would let wrong pixels pass.
const Rgb kRed{220, 40, 40}, kGreen{40, 200, 60}, kBlue{50, 80, 230}, kWhite{255, 255, 255}, kYellow{240, 210, 40};

// Assets drawn with cairo into a temporary game folder, once for the suite.
class Assets {
public:
    // Paints and writes the files the scenes name. The hand-checked pixels in the tests are worked
    // out from the sizes and colours here, so changing an asset shifts those numbers as well as
    // the expected images.
    Assets() {
        // 32x32 in four quadrants: red top left, green top right, blue
        // bottom left, white bottom right; every transform shows in it.
        image("quad.png", 32, 32, [](cairo_t* cr) {
            fill(cr, 0, 0, 16, 16, kRed);
            fill(cr, 16, 0, 16, 16, kGreen);
            fill(cr, 0, 16, 16, 16, kBlue);
            fill(cr, 16, 16, 16, 16, kWhite);
        });
        // Alpha 0.25 on the left half, opaque on the right.
        image("half.png", 32, 32, [](cairo_t* cr) {
            // Painted on a transparent surface, so the alpha stored in the file stays at 0.25. The
            // clipping test relies on it being below its threshold of 0.5.
            cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
            cairo_rectangle(cr, 0, 0, 16, 32);
            cairo_fill(cr);
            fill(cr, 16, 0, 16, 32, kWhite);
        });
        // A 24x24 frame: 8 pixel red border, yellow middle.
        image("frame.png", 24, 24, [](cairo_t* cr) {
            // The whole square is filled first and the middle painted over it, which leaves the
            // border. The yellow part is x 8..16 and y 8..16, the same rectangle the nine-patch
            // test passes as its insets.
            fill(cr, 0, 0, 24, 24, kRed);
            fill(cr, 8, 8, 8, 8, kYellow);
        });
        solid("blue.png", 40, 20, kBlue);
        solid("dark.png", 40, 20, Rgb{20, 30, 90});
        solid("grey.png", 40, 20, Rgb{128, 128, 128});
        solid("white.png", 40, 20, kWhite);
        solid("green.png", 40, 20, kGreen);
        solid("ball.png", 10, 10, kRed);
        // Character atlas: cells 8x12 in two rows, '0' red, '1' green,
        // '2' blue, '3' yellow.
        image("digits.png", 16, 24, [](cairo_t* cr) {
            // With 8 pixel cells on a 16 pixel sheet there are two to a row. A glyph's cell is its
            // distance from '0': '2' is cell 2, so column 0 of the second row, at (0, 12).
            fill(cr, 0, 0, 8, 12, kRed);
            fill(cr, 8, 0, 8, 12, kGreen);
            fill(cr, 0, 12, 8, 12, kBlue);
            fill(cr, 8, 12, 8, 12, kYellow);
        });
        // Bitmap font: 'A' a red 8x10 cell, 'B' a blue 6x10 one, on one page
        // in a sub-folder with the font.
        image("fonts/page.png", 16, 10, [](cairo_t* cr) {
            // These rectangles have to match the char lines in test.fnt below: id 65 is x=0
            // width=8 and id 66 is x=8 width=6. The last two columns of the page stay empty.
            fill(cr, 0, 0, 8, 10, kRed);
            fill(cr, 8, 0, 6, 10, kBlue);
        });
        // An animation: a body showing the quad image, an arm on it turned a
        // quarter showing a frame of a sheet cut from the quad (its white
        // quarter), and a faded green tail behind the body.
        dir.writeFile("bot.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
  <key>bot_arm</key><dict><key>frame</key><string>{{16,16},{16,16}}</string><key>offset</key><string>{0,0}</string>
    <key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>
</dict><key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>quad.png</string></dict>
</dict></plist>)");
        // Bone positions are relative to the parent bone. With the armature at (40, 30), the arm
        // lands at (64, 38) and the tail at (20, 20). The "frame" display finds its image through
        // bot.plist, whose key bot_arm must keep the same spelling, while the "image" displays
        // name files directly.
        dir.writeFile("bot.json", R"({"type": "animation", "version": 1, "spriteSheets": [{"plist": "bot.plist"}],
  "armatures": [{"name": "bot", "bones": [
    {"name": "body", "position": [0, 0], "zOrder": 1, "displays": [{"image": "quad.png"}]},
    {"name": "arm", "parent": "body", "position": [24, 8], "rotation": 90, "zOrder": 2, "displays": [{"frame": "bot_arm"}]},
    {"name": "tail", "parent": "body", "position": [-20, -10], "opacity": 128, "displays": [{"image": "ball.png"}]}],
  "movements": [{"name": "still", "frames": 1, "fps": 10, "bones": {}}]}]})");
        // Glyphs are placed from the pen by xoffset, then the pen moves by xadvance. In "AB" the
        // pen stands at 10 after 'A', so 'B' covers 11..17. The line height of 14 is what
        // separates two lines, not the glyph height of 10.
        dir.writeFile("fonts/test.fnt",
                      "info face=\"test\" size=12\n"
                      "common lineHeight=14 base=12 pages=1\n"
                      "page id=0 file=\"page.png\"\n"
                      "chars count=2\n"
                      "char id=65 x=0 y=0 width=8 height=10 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                      "char id=66 x=8 y=0 width=6 height=10 xoffset=1 yoffset=2 xadvance=8 page=0\n");
    }
    const std::string& path() const { return dir.path(); }

private:
    // Coordinates are cairo's, with y down from the top left corner, the reverse of the scenes. A
    // fill at y 0 is therefore the top of the picture.
    static void fill(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    // Runs the drawing function on a fresh transparent surface and saves it as a PNG in the
    // temporary folder. The context is destroyed before the surface is written and released.
    template <class F>
    void image(const std::string& name, int w, int h, F draw) {
        // cairo opens the target file but makes no folders. Writing an empty file through the
        // TempDir first is what lets "fonts/page.png" land in a sub-folder; cairo then overwrites
        // it.
        dir.writeFile(name, "");
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir.path() + "/" + name).c_str());
        cairo_surface_destroy(s);
    }
    void solid(const std::string& name, int w, int h, Rgb c) {
        image(name, w, h, [&](cairo_t* cr) { fill(cr, 0, 0, w, h, c); });
    }

    // Owns the folder behind path(), which returns a reference into it, so neither may be used
    // once the suite has deleted its Assets.
    qntest::TempDir dir;
};

// Points the engine's global singletons at the test assets for the length of one test and puts
// them back afterwards. The image files are shared by the suite, while the caches, the search
// paths and the captured log are handled per test, so tests can run in any order.
class SceneRendererTest : public ::testing::Test {
protected:
    // Called by gtest once before the first test of the suite, so the PNGs are painted and encoded
    // a single time. The pointer is owned here and freed in TearDownTestSuite.
    static void SetUpTestSuite() { assets = new Assets(); }
    static void TearDownTestSuite() {
        delete assets;
        assets = nullptr;
    }
    // The old search paths are saved before they are replaced. The caches are dealt with after the
    // change, so that a file name is looked up in the asset folder and not answered by something
    // loaded earlier from another one.
    void SetUp() override {
        saved = FileUtils::getInstance().getSearchPaths();
        FileUtils::getInstance().setSearchPaths({assets->path()});
        ImageCache::getInstance().reloadAll();
        BitmapFont::purgeCache();
        // The sink gets a string_view, so the text is copied into a string that can be read after
        // the call has returned.
        Log::setSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, and gtest destroys the fixture after its test.
        // Left in place, the next logged line would write into a dead object.
        Log::setSink({});
        FileUtils::getInstance().setSearchPaths(saved);
        ImageCache::getInstance().reloadAll();
        BitmapFont::purgeCache();
        // Frames and armatures are registered under short global names such as "plain" and "bot".
        // Clearing them keeps one test's names from answering lookups in the next.
        SpriteFrameCache::getInstance().clear();
        ArmatureDataManager::getInstance().clear();
    }

    // A scene root of the canvas size, drawn one unit a pixel.
    NodePtr root(float w, float h) {
        NodePtr n = Node::create();
        n->setContentSize(Size(w, h));
        return n;
    }
    // Each call makes a new canvas and a temporary renderer, so a second draw starts from a blank
    // picture. Anything that must hold between two draws, such as reporting a missing image once,
    // cannot rest in the renderer object. A null view means no design resolution is applied.
    std::unique_ptr<Canvas> draw(const Node& scene, int w, int h, const GLView* view = nullptr) {
        auto canvas = std::make_unique<Canvas>(w, h);
        SceneRenderer().render(scene, view, *canvas);
        return canvas;
    }
    // A pixel of the canvas at design coordinates (y up) with one unit a
    // pixel.
    static Canvas::Pixel at(const Canvas& c, int x, int y) { return c.pixel(x, c.height() - 1 - y); }
    // The tolerance applies to each channel on its own, and the subtraction is done in int, so a
    // darker pixel does not wrap around. Alpha is not compared. A tolerance of 30 absorbs rounding
    // and sampling; 0 asks for the exact colour.
    static ::testing::AssertionResult is(const Canvas::Pixel& p, Rgb c, int tolerance = 30) {
        if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "pixel (" << int(p.r) << "," << int(p.g) << "," << int(p.b)
                                             << ") is not (" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
    }
    // The name picks the expected image inside the engine/render folder, so two tests must not use
    // the same one.
    static ::testing::AssertionResult golden(const Canvas& c, const std::string& name) {
        return qntest::matchesGolden(c, "engine/render", name);
    }
    // The name may be a file or a frame registered in SpriteFrameCache; the sheet test uses it for
    // both "plain" and "turned". The position is in the coordinates of whatever parent the sprite
    // is added to.
    static std::shared_ptr<Sprite> sprite(const std::string& file, float x, float y) {
        auto s = Sprite::create(file);
        s->setPosition(x, y);
        return s;
    }

    static Assets* assets;
    std::vector<std::string> saved;
    // Lines logged since SetUp, including those from building the scene. A test that cares about
    // drawing alone clears it first.
    std::vector<std::string> log;
};

Assets* SceneRendererTest::assets = nullptr;

// The colour where nothing was drawn. Checks against it show that something was cut off, hidden or
// left out.
const Rgb kBlack{0, 0, 0};

TEST_F(SceneRendererTest, AnEmptySceneIsOpaqueBlack) {
    auto scene = root(16, 8);
    auto c = draw(*scene, 16, 8);
    // Exact here, because the later tests read black as "not drawn". ASSERT stops at the first
    // wrong pixel instead of reporting up to 128 of them.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_TRUE(is(c->pixel(x, y), kBlack, 0)) << x << "," << y;
}

// The sprites stand apart from each other, so each sampled pixel belongs to one of them. The quad
// is 32 wide, so samples 8 off a centre fall in the middle of a quarter, away from the blended
// seams.
TEST_F(SceneRendererTest, SpritesTakePositionAnchorScaleRotationAndFlip) {
    auto scene = root(160, 100);
    scene->addChild(sprite("quad.png", 20, 80));  // as it is, centred on its position
    auto anchored = sprite("quad.png", 40, 64);
    // The quad now covers x 40..72 and y 64..96. Were the anchor ignored it would cover 24..56 by
    // 48..80, and (44, 92) would be black.
    anchored->setAnchorPoint(Vec2(0, 0));  // lower left corner on the position
    scene->addChild(anchored);
    auto scaled = sprite("quad.png", 110, 70);
    // The size becomes 48x24 about (110, 70), that is x 86..134 and y 58..82. The samples at x 88
    // and 84 stand either side of the left edge.
    scaled->setScale(1.5f, 0.75f);
    scene->addChild(scaled);
    auto turned = sprite("quad.png", 20, 30);
    turned->setRotation(90);  // clockwise: red moves to the top right
    scene->addChild(turned);
    auto flippedX = sprite("quad.png", 60, 30);
    flippedX->setFlippedX(true);
    scene->addChild(flippedX);
    auto flippedY = sprite("quad.png", 100, 30);
    flippedY->setFlippedY(true);
    scene->addChild(flippedY);
    // Checked by the expected image alone, since its slanted edges leave few pixels that are easy
    // to work out by hand.
    auto tilted = sprite("quad.png", 140, 30);
    tilted->setRotation(30);
    scene->addChild(tilted);
    auto c = draw(*scene, 160, 100);

    // at() counts y upwards: (12, 88) on a canvas 100 high is pixel row 100 - 1 - 88 = 11. The
    // first sprite covers x 4..36 and y 64..96, so this is its top left quarter.
    EXPECT_TRUE(is(at(*c, 12, 88), kRed));
    EXPECT_TRUE(is(at(*c, 28, 88), kGreen));
    EXPECT_TRUE(is(at(*c, 12, 72), kBlue));
    EXPECT_TRUE(is(at(*c, 28, 72), kWhite));
    EXPECT_TRUE(is(at(*c, 44, 92), kRed));
    EXPECT_TRUE(is(at(*c, 44, 66), kBlue));
    EXPECT_TRUE(is(at(*c, 28, 38), kRed));
    EXPECT_TRUE(is(at(*c, 12, 38), kBlue));
    EXPECT_TRUE(is(at(*c, 52, 38), kGreen));
    EXPECT_TRUE(is(at(*c, 92, 38), kBlue));
    EXPECT_TRUE(is(at(*c, 88, 72), kRed)) << "scaled 1.5 wide: its left edge is at 86";
    EXPECT_TRUE(is(at(*c, 84, 72), kBlack));
    EXPECT_TRUE(golden(*c, "sprite_transforms"));
}

TEST_F(SceneRendererTest, ColourAndOpacityCascadeAndInvisibleNodesAreLeftOut) {
    auto scene = root(120, 40);
    auto tinted = sprite("quad.png", 20, 20);
    // The tint multiplies channel by channel. The green quarter (40, 200, 60) keeps its 40 of red
    // and loses the rest, hence the (40, 0, 0) expected below.
    tinted->setColor(Color3B(255, 0, 0));  // white turns red, green turns black
    scene->addChild(tinted);
    auto faded = sprite("quad.png", 60, 20);
    // Over the black background the white quarter becomes 255 x 128 / 255 = 128.
    faded->setOpacity(128);
    scene->addChild(faded);
    // A plain node draws nothing itself, so the colour seen at (100, 20) shows that both its tint
    // and its opacity reached the child.
    auto parent = Node::create();
    parent->setPosition(100, 20);
    parent->setOpacity(128);
    parent->setColor(Color3B(0, 255, 0));
    parent->addChild(sprite("white.png", 0, 0));  // half-bright green through its parent
    scene->addChild(parent);
    auto hidden = Node::create();
    hidden->setVisible(false);
    // Placed exactly over the faded sprite. If the hidden parent did not hide its child, the white
    // quarter at (68, 12) would read 255 instead of 128.
    hidden->addChild(sprite("quad.png", 60, 20));
    scene->addChild(hidden);
    auto c = draw(*scene, 120, 40);

    EXPECT_TRUE(is(at(*c, 28, 12), Rgb{255, 0, 0}));
    EXPECT_TRUE(is(at(*c, 28, 28), Rgb{40, 0, 0}));
    EXPECT_TRUE(is(at(*c, 68, 12), Rgb{128, 128, 128}));
    EXPECT_TRUE(is(at(*c, 100, 20), Rgb{0, 128, 0}));
    EXPECT_TRUE(golden(*c, "colour_opacity"));
}

TEST_F(SceneRendererTest, ChildrenDrawByZOrderThenArrivalAndNegativeZBehindTheParent) {
    auto scene = root(150, 40);
    // Same z: the later arrival is on top.
    scene->addChild(sprite("blue.png", 20, 20));
    // Blue spans x 0..40 and green 10..50, so the sample at x 35 lies in both and shows which came
    // last.
    scene->addChild(sprite("green.png", 30, 20));
    // A higher z wins over a later arrival.
    auto top = sprite("blue.png", 60, 20);
    // This one spans x 40..80 with z 2, the green one added after it 50..90 with z 1. At x 70 both
    // are present and the z order decides.
    scene->addChild(top, 2);
    scene->addChild(sprite("green.png", 70, 20), 1);
    // A child with negative z goes behind its parent, a positive one above.
    auto parent = sprite("grey.png", 125, 20);
    // A child's position counts from the lower left corner of its parent, so (20, 10) is the
    // centre of the 40x20 grey image. Scaled to 60x30 it spans x 95..155 against the parent's
    // 105..145, which leaves x 100 showing the child alone.
    auto behind = sprite("white.png", 20, 10);
    behind->setScale(1.5f);
    parent->addChild(behind, -1);
    scene->addChild(parent);
    auto c = draw(*scene, 150, 40);

    EXPECT_TRUE(is(at(*c, 35, 20), kGreen));
    EXPECT_TRUE(is(at(*c, 70, 20), kBlue));
    EXPECT_TRUE(is(at(*c, 130, 20), Rgb{128, 128, 128})) << "the parent over its child";
    EXPECT_TRUE(is(at(*c, 100, 20), kWhite)) << "the child, larger, shows around it";
    EXPECT_TRUE(golden(*c, "draw_order"));
}

// Frames of a sheet cut from the quad image: one as stored, one trimmed
// (drawn at its offset inside its untrimmed size), one stored turned.
TEST_F(SceneRendererTest, SpriteSheetFramesDrawTheirPartTrimmedAndTurned) {
    // For a rotated frame the rectangle gives the size as shown, not as stored: Rect(0, 0, 16, 32)
    // with rotated set takes up 32x16 on the sheet. The offset runs from the centre of the
    // untrimmed size to the centre of the stored part, with y up.
    auto frame = [](const char* name, Rect rect, bool rotated, Vec2 offset, Size source) {
        SpriteFrame f;
        f.name = name;
        f.texture = "quad.png";
        f.rect = rect;
        f.rotated = rotated;
        f.offset = offset;
        f.sourceSize = source;
        return f;
    };
    SpriteFrameCache::Sheet sheet;
    sheet.texture = "quad.png";
    sheet.frames = {frame("plain", Rect(0, 0, 16, 16), false, Vec2(), Size(16, 16)),
                    frame("trimmed", Rect(16, 0, 16, 16), false, Vec2(4, -4), Size(24, 24)),
                    // Stored a quarter turn clockwise: the top half of the quad
                    // (red, green) shows as a 16x32 image, green above red.
                    frame("turned", Rect(0, 0, 16, 32), true, Vec2(), Size(16, 32))};
    // Registered before the sprites are made, because they ask for these frames by name and no
    // files are called that.
    SpriteFrameCache::getInstance().addSheet("test.plist", sheet);
    auto scene = root(100, 50);
    scene->addChild(sprite("plain", 15, 25));
    auto trimmed = sprite("trimmed", 45, 25);
    scene->addChild(trimmed);
    scene->addChild(sprite("turned", 75, 25));
    // The box spans x 78..102. Mirrored, the offset of 4 to the right becomes 4 to the left, so
    // the green part covers 78..94 instead of 86..102. The sample at x 84 would be black without
    // the mirroring, and it lies just clear of the turned sprite, which ends at 83.
    auto flipped = sprite("trimmed", 90, 40);
    flipped->setFlippedX(true);
    scene->addChild(flipped);
    auto c = draw(*scene, 100, 50);

    // The size a sprite reports is the untrimmed one, so layout does not shift when a sheet is
    // packed with trimming.
    EXPECT_EQ(trimmed->getContentSize(), Size(24, 24));
    EXPECT_TRUE(is(at(*c, 15, 25), kRed));
    // The 24x24 box spans 33..57 x 13..37; the green part sits 4 right and 4
    // down of its centre: 41..57 x 13..29.
    EXPECT_TRUE(is(at(*c, 50, 20), kGreen));
    // Inside the 24x24 box but left of and above the stored part, so the trimmed margin has to
    // stay empty.
    EXPECT_TRUE(is(at(*c, 36, 33), kBlack));
    EXPECT_TRUE(is(at(*c, 75, 33), kGreen));
    EXPECT_TRUE(is(at(*c, 75, 17), kRed));
    EXPECT_TRUE(is(at(*c, 84, 35), kGreen)) << "flipped: the offset mirrors";
    EXPECT_TRUE(golden(*c, "sprite_frames"));
}

TEST_F(SceneRendererTest, ArmaturesDrawEachBoneDisplayWithItsPose) {
    // The armature must be known before create can use its name. If loading fails the test ends
    // here with the last logged line, as the pixels below would say nothing useful.
    ASSERT_TRUE(ArmatureDataManager::getInstance().addArmatureFile("bot.json")) << (log.empty() ? "" : log.back());
    auto scene = root(100, 60);
    auto bot = Armature::create("bot");
    bot->setPosition(40, 30);
    scene->addChild(bot);
    auto faded = Armature::create("bot");
    faded->setPosition(80, 40);
    faded->setScale(0.5f);
    // The armature's opacity has to reach its bones: the body's red (220, 40, 40) at 128 of 255
    // over black gives (110, 20, 20). The tail of the first bot gets the same colour from its own
    // bone opacity of 128.
    faded->setOpacity(128);
    scene->addChild(faded);
    auto c = draw(*scene, 100, 60);

    // The body is centred on the bone, so it covers x 24..56 and y 14..46 and this is its red
    // quarter. The tail is sampled at x 20, left of where the body starts.
    EXPECT_TRUE(is(at(*c, 34, 36), kRed)) << "the body's quad on the bone";
    EXPECT_TRUE(is(at(*c, 64, 38), kWhite)) << "the arm's frame, 24 right and 8 up";
    EXPECT_TRUE(is(at(*c, 20, 20), Rgb{110, 20, 20})) << "the tail at half opacity";
    EXPECT_TRUE(is(at(*c, 78, 42), Rgb{110, 20, 20})) << "the faded armature's body";
    EXPECT_TRUE(golden(*c, "armature"));
}

TEST_F(SceneRendererTest, NinePatchKeepsItsBordersWhenStretched) {
    auto scene = root(120, 60);
    // The patch covers x 10..90 and y 10..50, with the yellow middle from 18 to 82. Samples at 14
    // and 20, and at 80 and 86, straddle both inner edges. Scaling the whole picture would make
    // the border about 27 wide and turn x 20 red.
    auto big = NinePatchSprite::create("frame.png", Rect(8, 8, 8, 8), Size(80, 40));
    big->setPosition(50, 30);
    scene->addChild(big);
    // No insets: the middle third stretches.
    auto plain = NinePatchSprite::create("frame.png", Rect(), Size(20, 50));
    plain->setPosition(105, 30);
    scene->addChild(plain);
    auto c = draw(*scene, 120, 60);

    EXPECT_TRUE(is(at(*c, 14, 30), kRed)) << "left border, 8 wide";
    EXPECT_TRUE(is(at(*c, 20, 30), kYellow));
    EXPECT_TRUE(is(at(*c, 80, 30), kYellow));
    EXPECT_TRUE(is(at(*c, 86, 30), kRed));
    EXPECT_TRUE(is(at(*c, 50, 47), kRed)) << "top border";
    EXPECT_TRUE(golden(*c, "nine_patch"));
}

TEST_F(SceneRendererTest, TtfLabelsAlignByTheirAnchorInTheirColour) {
    auto scene = root(200, 90);
    auto centred = TextLabel::create("Hello", "", 20);
    centred->setPosition(100, 70);
    centred->setColor(Color3B(255, 230, 120));
    scene->addChild(centred);
    // No such font exists, so the text has to come out in the default family instead of vanishing.
    auto left = TextLabel::create("left", "NoSuchFont", 16);
    left->setAnchorPoint(Vec2(0, 0));
    left->setPosition(4, 4);
    scene->addChild(left);
    auto cjk = TextLabel::create("你好", "", 24);
    cjk->setPosition(150, 30);
    scene->addChild(cjk);
    auto c = draw(*scene, 200, 90);

    // Counts pixels with a red channel above 100 in a box given with y up, the upper bounds
    // excluded. Glyph outlines differ between font versions, so the checks ask for enough ink in a
    // region and not for given pixels.
    auto inked = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += c->pixel(x, c->height() - 1 - y).r > 100;
        return n;
    };
    EXPECT_GT(inked(70, 58, 130, 82), 40) << "centred on 100,70";
    // The same band left of the centred label must be empty, which catches text that is far too
    // wide or starts too far left.
    EXPECT_EQ(inked(0, 58, 60, 90), 0);
    EXPECT_GT(inked(4, 4, 40, 22), 20) << "starts at the left";
    EXPECT_GT(inked(125, 18, 175, 42), 60) << "CJK glyphs from the fallback font";
    EXPECT_TRUE(golden(*c, "labels_ttf"));
}

TEST_F(SceneRendererTest, BitmapFontAndAtlasLabelsDrawTheirGlyphCells) {
    auto scene = root(120, 60);
    // Two lines of 14 make the label 28 high, from y 30 to 58. The second line starts at its top,
    // 44, with 'B' drawn 2 lower and 1 to the right: x 5..11, y 32..42.
    auto fnt = BitmapFontLabel::create("AB\nBA", "fonts/test.fnt");
    fnt->setAnchorPoint(Vec2(0, 0));
    fnt->setPosition(4, 30);
    scene->addChild(fnt);
    auto fntWidget = BitmapFontWidget::create("BAB", "fonts/test.fnt");
    fntWidget->setPosition(80, 45);
    scene->addChild(fntWidget);
    // No anchor is set, yet '0' is expected at x 4..12, so this label hangs from its lower left
    // corner by default. The cells follow at steps of 8, and the samples at 8, 16, 24 and 32 hit
    // one each.
    auto atlas = AtlasLabel::create("0123", "digits.png", 8, 12, '0');
    atlas->setPosition(4, 4);
    scene->addChild(atlas);
    // The 'x' lies beyond the four cells of the sheet, so the text also covers a character that
    // has no picture.
    auto atlasWidget = AtlasLabelWidget::create("32x10", "digits.png", 8, 12, '0');
    atlasWidget->setPosition(80, 12);
    scene->addChild(atlasWidget);
    auto c = draw(*scene, 120, 60);

    // 'A' at x 4..12, 2 below the line top (58): rows 46..56.
    EXPECT_TRUE(is(at(*c, 8, 50), kRed));
    EXPECT_TRUE(is(at(*c, 17, 50), kBlue)) << "'B' after A's advance of 10, offset 1";
    EXPECT_TRUE(is(at(*c, 8, 36), kBlue)) << "second line, 14 lower";
    EXPECT_TRUE(is(at(*c, 8, 10), kRed));
    EXPECT_TRUE(is(at(*c, 16, 10), kGreen));
    EXPECT_TRUE(is(at(*c, 24, 10), kBlue));
    EXPECT_TRUE(is(at(*c, 32, 10), kYellow));
    EXPECT_TRUE(golden(*c, "labels_bitmap_atlas"));
}

TEST_F(SceneRendererTest, WidgetsShowTheirStateAndValue) {
    auto scene = root(200, 120);
    auto normal = Button::create("blue.png", "dark.png", "grey.png");
    normal->setPosition(25, 105);
    normal->setTitleText("OK");
    scene->addChild(normal);
    auto pressed = Button::create("blue.png", "dark.png", "grey.png");
    pressed->setPosition(75, 105);
    // The handler is called directly, with no release after it, so the button stays in its pressed
    // state while the scene is drawn.
    Touch touch;
    touch.location = Vec2(75, 105);
    pressed->onTouchBegan(touch);
    scene->addChild(pressed);
    auto disabled = Button::create("blue.png", "dark.png", "grey.png");
    disabled->setPosition(125, 105);
    disabled->setEnabled(false);
    scene->addChild(disabled);
    // With empty names for the pressed and disabled images, the button has to fall back on its
    // normal image instead of showing nothing.
    auto noPressedImage = Button::create("blue.png", "", "");
    noPressedImage->setPosition(175, 105);
    noPressedImage->onTouchBegan(touch);
    scene->addChild(noPressedImage);

    // The image is 40 wide from x 5 to 45, and 25% of that is 10 pixels, so the bar ends at 15.
    // The one filled from the right spans 55..95 and at 50% covers 75..95.
    auto fromLeft = LoadingBar::create("green.png", 25);
    fromLeft->setPosition(25, 75);
    scene->addChild(fromLeft);
    auto fromRight = LoadingBar::create("green.png", 50);
    fromRight->setDirection(LoadingBar::Direction::RightToLeft);
    fromRight->setPosition(75, 75);
    scene->addChild(fromRight);
    auto checked = CheckBox::create("grey.png", "ball.png");
    checked->setSelected(true);
    checked->setPosition(125, 75);
    scene->addChild(checked);
    auto unchecked = CheckBox::create("grey.png", "ball.png");
    unchecked->setPosition(175, 75);
    scene->addChild(unchecked);

    // The bar spans x 5..45 and half of it is progress, up to x 25, where the 10x10 ball sits. The
    // samples at x 15 and 40 avoid the ball, which covers 20..30.
    auto slider = Slider::create("grey.png", "ball.png");
    slider->loadProgressBarTexture("green.png");
    slider->setPercent(50);
    slider->setPosition(25, 45);
    scene->addChild(slider);
    auto image = ImageView::create("quad.png");
    image->setPosition(75, 45);
    scene->addChild(image);
    auto c = draw(*scene, 200, 120);

    // The buttons are sampled near their lower left corner, clear of the title in the middle of
    // the first one.
    EXPECT_TRUE(is(at(*c, 10, 100), kBlue));
    EXPECT_TRUE(is(at(*c, 60, 100), Rgb{20, 30, 90})) << "pressed image";
    EXPECT_TRUE(is(at(*c, 110, 100), Rgb{128, 128, 128})) << "disabled image";
    EXPECT_TRUE(is(at(*c, 160, 100), kBlue)) << "no pressed image: the normal one";
    EXPECT_TRUE(is(at(*c, 8, 75), kGreen)) << "25% from the left reaches x 15";
    EXPECT_TRUE(is(at(*c, 20, 75), kBlack));
    EXPECT_TRUE(is(at(*c, 60, 75), kBlack)) << "50% from the right starts at x 75";
    EXPECT_TRUE(is(at(*c, 90, 75), kGreen));
    EXPECT_TRUE(is(at(*c, 125, 75), kRed)) << "selected: the cross over the box";
    EXPECT_TRUE(is(at(*c, 175, 75), Rgb{128, 128, 128}));
    EXPECT_TRUE(is(at(*c, 15, 40), kGreen)) << "progress part";
    EXPECT_TRUE(is(at(*c, 40, 40), Rgb{128, 128, 128}));
    EXPECT_TRUE(is(at(*c, 25, 45), kRed)) << "ball at 50%";
    EXPECT_TRUE(golden(*c, "widgets"));
}

// Glyphs are left to the expected image. Between them the entries cover a placeholder, typed text
// in its own colour, a password, and edit boxes both empty and filled.
TEST_F(SceneRendererTest, TextEntriesShowTheirTextOrPlaceholder) {
    auto scene = root(200, 100);
    auto placeholder = TextField::create("name", "", 16);
    placeholder->setPosition(50, 85);
    scene->addChild(placeholder);
    auto typed = TextField::create("name", "", 16);
    typed->setString("Bob");
    typed->setTextColor(Color3B(120, 255, 120));
    typed->setPosition(150, 85);
    scene->addChild(typed);
    auto secret = TextField::create("", "", 16);
    secret->setPasswordEnabled(true);
    secret->setString("abc");
    secret->setPosition(50, 60);
    scene->addChild(secret);
    auto input = TextInput::create("type here", "", 14);
    input->setPosition(150, 60);
    scene->addChild(input);
    auto box = EditBox::create(Size(90, 30), "frame.png");
    box->setPlaceholder("edit me");
    box->setPosition(50, 20);
    scene->addChild(box);
    auto filled = EditBox::create(Size(90, 30), "frame.png");
    filled->setText("done");
    filled->setFont("", 18);
    filled->setPosition(150, 20);
    scene->addChild(filled);
    auto c = draw(*scene, 200, 100);

    // The box is 90 wide about x 50, so its left edge is at 5 and this pixel lies 3 inside it, on
    // the red border of the frame.
    EXPECT_TRUE(is(at(*c, 8, 20), kRed)) << "edit box background";
    EXPECT_TRUE(golden(*c, "text_entries"));
}

TEST_F(SceneRendererTest, AScrollViewShowsItsContentOnlyInsideItself) {
    auto scene = root(120, 80);
    auto view = ScrollView::create();
    view->setAnchorPoint(Vec2(0, 0));
    view->setPosition(20, 20);
    view->setContentSize(Size(60, 40));
    // The content is 120 high in a window of 40. At the start inner y 80..120 shows at canvas y
    // 20..60, so a child's canvas y is its inner y less 60.
    view->setInnerContainerSize(Size(60, 120));
    // A child of the view lives in the inner container, whose top shows.
    auto inside = ImageView::create("quad.png");
    // Centred at (50, 50) on the canvas, so it reaches up to y 66 while the view ends at 60. The
    // sample at y 65 would hit the image if the view did not cut it off.
    inside->setPosition(30, 110);
    view->addChild(inside);
    auto below = ImageView::create("green.png");
    below->setPosition(30, 20);  // far below the visible part
    view->addChild(below);
    scene->addChild(view);
    auto c = draw(*scene, 120, 80);
    EXPECT_TRUE(is(at(*c, 44, 55), kRed));
    EXPECT_TRUE(is(at(*c, 56, 65), kBlack)) << "above the view, cut off";

    // At the bottom, inner y 0..40 fills the window and canvas y is inner y plus 20. The green
    // image comes to (50, 40) and the quad leaves the view. The expected image is compared in this
    // second state.
    view->jumpToPercentVertical(100);  // now the bottom shows
    c = draw(*scene, 120, 80);
    EXPECT_TRUE(is(at(*c, 40, 40), kGreen));
    EXPECT_TRUE(is(at(*c, 56, 65), kBlack));
    EXPECT_TRUE(golden(*c, "scroll_view"));
}

TEST_F(SceneRendererTest, DrawnShapesFillTheirPolygonsWithABorder) {
    auto scene = root(100, 60);
    auto shape = DrawShape::create();
    // A border of width 2 runs along the middle of the outline, so on the left edge it covers x
    // 9..11.
    shape->drawPolygon({{10, 10}, {50, 10}, {50, 50}, {10, 50}}, Color4F(0, 0, 1, 1), 2, Color4F(1, 1, 0, 1));
    shape->drawPolygon({{60, 10}, {90, 10}, {75, 50}}, Color4F(0, 1, 0, 0.5f), 0, Color4F());
    scene->addChild(shape);
    auto c = draw(*scene, 100, 60);
    EXPECT_TRUE(is(at(*c, 30, 30), Rgb{0, 0, 255}));
    // The border is pure yellow (255, 255, 0), which differs from kYellow by up to 45 in a
    // channel, so the wider tolerance is needed.
    EXPECT_TRUE(is(at(*c, 10, 30), kYellow, 60)) << "border on the outline";
    EXPECT_TRUE(is(at(*c, 75, 20), Rgb{0, 128, 0}));
    EXPECT_TRUE(golden(*c, "draw_shape"));
}

TEST_F(SceneRendererTest, ClippingShowsContentInsideOrOutsideTheStencil) {
    auto scene = root(160, 50);
    // Makes a new stencil on each call, 20x20 about the origin of the clipping node, since every
    // node in the scene needs its own.
    auto square = [] {
        auto s = DrawShape::create();
        s->drawPolygon({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, Color4F(1, 1, 1, 1), 0, Color4F());
        return s;
    };
    // 60x40 once scaled, larger than either kind of stencil, so an edge seen in the picture comes
    // from the clipping and not from the content.
    auto content = [] {
        auto s = Sprite::create("white.png");
        s->setScale(1.5f, 2);
        return s;
    };
    // The content spans x -5..55 and the stencil 15..35. At x 40 there is content but no stencil,
    // so black there means it was clipped.
    auto inside = ClippingNode::create(square());
    inside->setPosition(25, 25);
    inside->addChild(content());
    scene->addChild(inside);
    auto outside = ClippingNode::create(square());
    // Inverted, the stencil becomes a hole from x 70 to 90 in content spanning 50..110.
    outside->setInverted(true);
    outside->setPosition(80, 25);
    outside->addChild(content());
    scene->addChild(outside);
    // A half-transparent stencil image: with threshold 0.5 only its opaque
    // half counts; with the default threshold 1 all of it does.
    auto tested = ClippingNode::create(Sprite::create("half.png"));
    tested->setAlphaThreshold(0.5f);
    tested->setPosition(125, 35);
    tested->addChild(content());
    scene->addChild(tested);
    auto untested = ClippingNode::create(Sprite::create("half.png"));
    untested->setPosition(125, 12);
    // Halving the height keeps this stencil to y 4..20, so the sample at y 12 is clear of the
    // tested one above it, which starts at 19.
    untested->setScale(1, 0.5f);
    untested->addChild(content());
    scene->addChild(untested);
    auto c = draw(*scene, 160, 50);

    EXPECT_TRUE(is(at(*c, 25, 25), kWhite));
    EXPECT_TRUE(is(at(*c, 40, 25), kBlack));
    EXPECT_TRUE(is(at(*c, 80, 25), kBlack));
    EXPECT_TRUE(is(at(*c, 95, 25), kWhite));
    EXPECT_TRUE(is(at(*c, 115, 35), kBlack)) << "alpha 0.25 is not above 0.5";
    EXPECT_TRUE(is(at(*c, 135, 35), kWhite));
    EXPECT_TRUE(is(at(*c, 115, 12), kWhite)) << "no alpha test: the whole quad";
    EXPECT_TRUE(golden(*c, "clipping"));
}

// With no stencil nothing counts as inside: the normal node hides its content, and the inverted
// one shows it whole.
TEST_F(SceneRendererTest, ClippingWithoutAStencilShowsNothingUnlessInverted) {
    auto scene = root(40, 20);
    auto none = ClippingNode::create();
    none->addChild(sprite("ball.png", 10, 10));
    scene->addChild(none);
    auto inverted = ClippingNode::create();
    inverted->setInverted(true);
    inverted->addChild(sprite("ball.png", 30, 10));
    scene->addChild(inverted);
    auto c = draw(*scene, 40, 20);
    EXPECT_TRUE(is(at(*c, 10, 10), kBlack));
    EXPECT_TRUE(is(at(*c, 30, 10), kRed));
}

// A design area of 80x40 filled with the quad image, on frames of other
// shapes under each policy.
TEST_F(SceneRendererTest, DesignResolutionPoliciesPlaceTheDesignAreaAsTheViewDoes) {
    // The two colours are expected at pixel (1, 1) and just below the middle of the left edge,
    // enough to tell bars from cropping and stretching before the whole picture is compared.
    struct Case {
        const char* name;
        ResolutionPolicy policy;
        int w, h;
        Rgb topLeft, centreLeft;
    } cases[] = {
        {"policy_show_all", ResolutionPolicy::ShowAll, 80, 80, kBlack, kBlue},
        {"policy_no_border", ResolutionPolicy::NoBorder, 80, 80, kRed, kBlue},
        {"policy_exact_fit", ResolutionPolicy::ExactFit, 60, 80, kRed, kBlue},
        {"policy_fixed_height", ResolutionPolicy::FixedHeight, 120, 40, kRed, kBlue},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto view = GLView::create();
        view->setFrameSize(static_cast<float>(k.w), static_cast<float>(k.h));
        // For the 80x80 frame, ShowAll takes the smaller ratio, 1, and leaves black bars of 20
        // above and below. NoBorder takes the larger, 2, and loses 40 pixels at each side.
        // ExactFit on 60x80 scales by 0.75 across and 2 down.
        view->setDesignResolutionSize(80, 40, k.policy);
        auto scene = root(80, 40);
        auto fill = sprite("quad.png", 40, 20);
        // Brings the 32x32 quad to exactly 80x40, so a black pixel lies outside the design area.
        fill->setScale(2.5f, 1.25f);
        scene->addChild(fill);
        auto c = draw(*scene, k.w, k.h, view.get());
        EXPECT_TRUE(is(c->pixel(1, 1), k.topLeft));
        // One row below the middle, counted down from the top, where the red quarter has given way
        // to the blue one.
        EXPECT_TRUE(is(c->pixel(1, k.h / 2 + 1), k.centreLeft));
        EXPECT_TRUE(golden(*c, k.name));
    }
}

// Whole images on the frame take the renderer's own fast path; anything
// under a clipping node is drawn by cairo. Both give the same picture.
TEST_F(SceneRendererTest, TheFastImagePathDrawsWhatCairoDraws) {
    // The cases mix whole and fractional positions, turns, uneven scales, flips, part opacity and
    // images reaching over the frame's edge, since each changes how source pixels are picked or
    // blended.
    struct Case {
        float x, y, rotation, scaleX, scaleY;
        uint8_t opacity;
        bool flipX;
        const char* file;
    } cases[] = {
        {40, 30, 0, 1, 1, 255, false, "quad.png"},       {40.5f, 30.25f, 0, 1, 1, 255, false, "quad.png"},
        {40, 30, 30, 1, 1, 255, false, "quad.png"},      {40, 30, -75, 1.7f, 0.6f, 200, true, "quad.png"},
        {40, 30, 200, 0.3f, 0.3f, 255, false, "quad.png"}, {41, 29, 45, 2.5f, 2.5f, 90, false, "half.png"},
        {0, 0, 10, 1, 1, 255, false, "quad.png"},        {78, 58, 0, 3, 3, 255, false, "frame.png"},
        {40, 30, 90, 1, 1, 128, false, "blue.png"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.file) + " at " + std::to_string(k.x) + "," + std::to_string(k.y) + " turned " +
                     std::to_string(k.rotation));
        auto make = [&] {
            auto s = sprite(k.file, k.x, k.y);
            s->setRotation(k.rotation);
            s->setScale(k.scaleX, k.scaleY);
            s->setOpacity(k.opacity);
            s->setFlippedX(k.flipX);
            return s;
        };
        auto fast = root(80, 60);
        // A grey image lies underneath, so blending is compared over something other than black.
        fast->addChild(sprite("grey.png", 40, 30));
        fast->addChild(make());
        auto viaCairo = root(80, 60);
        viaCairo->addChild(sprite("grey.png", 40, 30));
        // A stencil over the whole frame: everything shows, drawn in a group.
        auto everywhere = DrawShape::create();
        // Reaches 10 beyond the frame on every side, so no clip edge falls on a visible pixel and
        // changes the comparison.
        everywhere->drawPolygon({{-10, -10}, {90, -10}, {90, 70}, {-10, 70}}, Color4F(), 0, Color4F());
        auto clip = ClippingNode::create(everywhere);
        clip->addChild(make());
        viaCairo->addChild(clip);
        auto a = draw(*fast, 80, 60);
        auto b = draw(*viaCairo, 80, 60);
        // Keeps the largest channel difference over the frame, so a bad case gives one failure
        // with its size and not thousands.
        int worst = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                Canvas::Pixel p = a->pixel(x, y), q = b->pixel(x, y);
                worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            }
        EXPECT_LE(worst, 8) << "rounding apart, the same pixels";
    }
}

TEST_F(SceneRendererTest, AMissingImageDrawsNothingAndIsLoggedOnce) {
    auto scene = root(40, 20);
    scene->addChild(sprite("missing.png", 10, 10));
    auto button = Button::create("missing.png", "gone.png", "");
    button->setPosition(30, 10);
    Touch touch;
    button->onTouchBegan(touch);  // pressed: its image is wanted now
    scene->addChild(button);
    // Making the sprite has already logged missing.png. Clearing here leaves just what drawing
    // reports.
    log.clear();
    auto c = draw(*scene, 40, 20);
    // The second frame must not log the name again; a running game would otherwise repeat it on
    // every frame.
    c = draw(*scene, 40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_TRUE(is(c->pixel(x, y), kBlack, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"image not found: gone.png"}))
        << "missing.png was reported when the sprite was made";
}

TEST_F(SceneRendererTest, DegenerateAndHugeTransformsDrawNothingAndDoNotStopTheRest) {
    auto scene = root(40, 20);
    auto flat = sprite("white.png", 10, 10);
    // A scale of 0 has no inverse to map pixels back to the image, and the child inherits it.
    flat->setScale(0);
    flat->addChild(sprite("white.png", 0, 0));
    scene->addChild(flat);
    // Finite as floats, but far beyond what an int pixel coordinate can hold.
    auto far = sprite("white.png", 1e30f, -1e30f);
    far->setScale(1e20f);
    scene->addChild(far);
    // Comparisons with NaN are false, so a range check has to be written to reject it rather than
    // let it fall through.
    auto lost = sprite("white.png", NAN, 10);
    scene->addChild(lost);
    auto shape = DrawShape::create();
    shape->drawPolygon({{0, 0}, {INFINITY, 0}, {0, 5}}, Color4F(), 1e30f, Color4F());
    shape->drawPolygon({{1, 1}}, Color4F(), 1, Color4F());
    scene->addChild(shape);
    auto label = TextLabel::create("x", "", 1e30f);
    scene->addChild(label);
    // A cairo context that has met an error ignores further drawing, so this last sprite shows
    // whether an earlier one spoiled it.
    scene->addChild(sprite("green.png", 30, 10));  // still drawn after all of them
    auto c = draw(*scene, 40, 20);
    EXPECT_TRUE(is(at(*c, 30, 10), kGreen));
    // Clear of the green sprite but inside where the flat one would be at full size, x -10..30, so
    // black means it was left out.
    EXPECT_TRUE(is(at(*c, 5, 15), kBlack));
}

TEST_F(SceneRendererTest, ImagesSquashedPastWhatCairoSamplesAreLeftOutAndTheRestIsDrawn) {
    // cairo fails these paints "out of memory" and its context then draws
    // nothing more; a tinted one failed inside a group, which cairo keeps.
    struct Row {
        float scaleX;
        float rotation;
        bool tinted;
    };
    // Mapping back to the image multiplies by 1 / scaleX: 100000 for 1e-5 and 33333 for 3e-5.
    // Turned by 30 degrees, the latter has a largest term of 33333 x cos 30 = 28868, within the
    // range of a 16.16 fixed point number, so a check of the terms against that range would not
    // catch the last row.
    const Row rows[] = {{1e-5f, 0, false}, {1e-5f, 30, false}, {1e-5f, 30, true}, {3e-5f, 30, true}};
    for (const Row& row : rows) {
        auto scene = root(40, 20);
        auto squashed = sprite("quad.png", 10, 10);
        squashed->setScale(row.scaleX, 1);
        squashed->setRotation(row.rotation);
        if (row.tinted) squashed->setColor(Color3B(255, 100, 0));
        scene->addChild(squashed);
        // Drawn by cairo, not the fast path: tinted white turns green.
        auto after = sprite("white.png", 30, 10);
        after->setColor(Color3B(kGreen.r, kGreen.g, kGreen.b));
        scene->addChild(after);
        // Repeated so that state kept from a failed frame would show in the next, although each
        // has its own canvas.
        for (int frame = 0; frame < 3; ++frame) {
            auto c = draw(*scene, 40, 20);
            EXPECT_TRUE(is(at(*c, 30, 10), kGreen)) << row.scaleX << " " << row.rotation << " " << row.tinted;
        }
    }
}

TEST(TextPainterTest, FontNamesResolveToAFamilyOrFallBackToTheDefault) {
    const std::string fallback = TextPainter::kDefaultFamily;
    TextPainter& painter = TextPainter::getInstance();
    EXPECT_EQ(painter.familyFor(""), fallback);
    EXPECT_EQ(painter.familyFor("NoSuchFont"), fallback);
    EXPECT_EQ(painter.familyFor("wenquanyi micro hei"), "wenquanyi micro hei," + fallback) << "any case";
    // A font file on the search paths gives the family inside it.
    qntest::TempDir dir;
    const std::string installed = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // Skipping returns from the test, which is harmless here as the search paths have not been
    // changed yet.
    if (!boost::filesystem::exists(installed)) GTEST_SKIP() << installed << " is not installed";
    boost::filesystem::create_directories(dir.path() + "/fonts");
    boost::filesystem::copy_file(installed, dir.path() + "/fonts/hei.ttc");
    // This test has no fixture to restore the paths. The checks before the restore are EXPECT for
    // that reason: a failing ASSERT would return early and leave later tests with a temporary
    // folder.
    auto saved = FileUtils::getInstance().getSearchPaths();
    FileUtils::getInstance().setSearchPaths({dir.path()});
    // The family comes from the font's own data, not from its file name, and the default follows
    // it for glyphs it lacks.
    EXPECT_EQ(painter.familyFor("fonts/hei.ttc"), "WenQuanYi Micro Hei," + fallback);
    EXPECT_EQ(painter.familyFor("fonts/none.ttf"), fallback);
    FileUtils::getInstance().setSearchPaths(saved);
    EXPECT_GT(painter.measure("Hei", "fonts/hei.ttc", 20).width, 0);
}

TEST(CanvasTest, WritesAndReadsPngsAndRefusesImpossibleSizes) {
    qntest::TempDir dir;
    Canvas c(3, 2);
    ASSERT_TRUE(c.ok());
    // A new canvas is opaque, while a read outside it gives alpha 0, so the two can be told apart
    // even though both may be black.
    EXPECT_EQ(c.pixel(2, 1).a, 255);
    EXPECT_EQ(c.pixel(5, 5).a, 0) << "outside";
    ASSERT_TRUE(c.writePng(dir.path() + "/c.png"));
    auto back = Canvas::readPng(dir.path() + "/c.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    EXPECT_FALSE(c.writePng(dir.path() + "/no/such/dir/c.png"));
    EXPECT_FALSE(Canvas::readPng(dir.path() + "/none.png"));
    // Zero, negative, and past the 32767 pixels a side that cairo's image surfaces allow. Just the
    // first element names std::pair; it sets the type for the bare braces after it.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {40000, 10}}) {
        Canvas bad(w, h);
        EXPECT_FALSE(bad.ok());
        // A canvas that could not be made must still be usable enough to refuse the call.
        EXPECT_FALSE(bad.writePng(dir.path() + "/bad.png"));
    }
}

}  // namespace

