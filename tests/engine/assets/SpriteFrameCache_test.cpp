/*
 * Checks the reading of sprite lists in two stages. The parse tests hand property-list text
 * straight to SpriteFrameCache::parse and look at the frames or the error it gives, touching
 * neither the shared cache nor the disk. The fixture tests write lists into a temporary directory,
 * load them through the singleton cache and follow which sheet answers for a frame name as sheets
 * are added and removed. Because cache, search paths and log sink are global, the fixture sets
 * them up and puts them back around each test.
 */
#include "engine/assets/SpriteFrameCache.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The frames text lands inside the "frames" dictionary, while the metadata text follows as its
// sibling in the root dictionary, so it must bring its own <key>.
std::string plist(const std::string& frames, const std::string& metadata = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>frames</key><dict>)" + frames +
           "</dict>" + metadata + "</dict></plist>";
}

// As it returns a value it cannot use ASSERT_TRUE; a refused list is recorded as a failure with
// its error, and the sheet is returned as parse left it.
SpriteFrameCache::Sheet parsed(const std::string& bytes, const std::string& path = "ui/icons.plist",
                               const std::string& texture = "") {
    SpriteFrameCache::Sheet sheet;
    std::string error;
    EXPECT_TRUE(SpriteFrameCache::parse(bytes, path, texture, sheet, error)) << error;
    return sheet;
}

TEST(SpriteFrameCacheParse, TheThreeFrameLayoutsInCommonUseReadAlike) {
    // The same frame three times: flat numbers, then strings under two sets of key names. The
    // first has no rotation key, which must read as not rotated, and the second has a space inside
    // "{32, 24}", which must be accepted.
    const std::string layouts[] = {
        "<key>x</key><integer>3</integer><key>y</key><integer>4</integer><key>width</key><integer>30</integer>"
        "<key>height</key><integer>20</integer><key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
        "<key>originalWidth</key><integer>32</integer><key>originalHeight</key><integer>24</integer>",
        "<key>frame</key><string>{{3,4},{30,20}}</string><key>offset</key><string>{1.5,-2}</string>"
        "<key>rotated</key><false/><key>sourceSize</key><string>{32, 24}</string>",
        "<key>textureRect</key><string>{{3,4},{30,20}}</string><key>spriteOffset</key><string>{1.5,-2}</string>"
        "<key>textureRotated</key><false/><key>spriteSourceSize</key><string>{32,24}</string>",
    };
    for (const std::string& fields : layouts) {
        SpriteFrameCache::Sheet sheet = parsed(plist("<key>gem.png</key><dict>" + fields + "</dict>"));
        ASSERT_EQ(sheet.frames.size(), 1u) << fields;
        const SpriteFrame& f = sheet.frames[0];
        EXPECT_EQ(f.name, "gem.png");
        EXPECT_EQ(f.rect.origin, Vec2(3, 4));
        EXPECT_EQ(f.rect.size, Size(30, 20));
        EXPECT_EQ(f.offset, Vec2(1.5f, -2));
        EXPECT_EQ(f.sourceSize, Size(32, 24));
        EXPECT_FALSE(f.rotated);
        EXPECT_EQ(f.texture, "ui/icons.png") << "no metadata: the list's own name with .png";
    }
}

TEST(SpriteFrameCacheParse, TheTextureIsGivenOrNamedByTheMetadataBesideTheList) {
    const std::string frame =
        "<key>a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>"
        "<key>rotated</key><true/><key>sourceSize</key><string>{8,8}</string></dict>";
    const std::string meta =
        "<key>metadata</key><dict><key>textureFileName</key><string>sheet.png</string></dict>";
    // The metadata name is relative to the list, so "sheet.png" beside "ui/icons.plist" becomes
    // "ui/sheet.png".
    EXPECT_EQ(parsed(plist(frame, meta)).frames[0].texture, "ui/sheet.png");
    EXPECT_TRUE(parsed(plist(frame, meta)).frames[0].rotated);
    // A texture given by the caller wins over the metadata and is used as it stands, without the
    // list's directory.
    EXPECT_EQ(parsed(plist(frame, meta), "ui/icons.plist", "atlas/x.png").frames[0].texture, "atlas/x.png");
    // Only a dot in the last path part counts as an extension: "a.b/list" gains .png and does not
    // turn into "a.png".
    EXPECT_EQ(parsed(plist(frame), "a.b/list").frames[0].texture, "a.b/list.png");
}

TEST(SpriteFrameCacheParse, MalformedListsAreRefusedNamingThePlace) {
    // Each row has one thing wrong, and the message is compared whole. The number 1e999 is too
    // large for a double and must be refused instead of becoming infinity.
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"<plist><dict>", "not XML (XML_ERROR_MISMATCHED_ELEMENT, line 1)"},
        {"<dict/>", "not a property list with a dictionary"},
        {"<plist><dict><key>frames</key><array/></dict></plist>", "no \"frames\" dictionary"},
        {plist("<key>a</key><string>x</string>"), "frames/a: must be a dictionary"},
        {plist("<key>a</key><dict/>"), "frames/a: no frame rectangle"},
        {plist("<key>a</key><dict><key>frame</key><string>{{0,0},{8}}</string></dict>"),
         "frames/a: frame must be {{x,y},{w,h}}"},
        {plist("<key>a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict>"), "frames/a: no offset"},
        {plist("<key>a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,"
               "1e999}</string></dict>"),
         "frames/a: offset must be {x,y}"},
        {plist("<key>a</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}"
               "</string><key>sourceSize</key><string>{8,8}</string><key>rotated</key><string>yes</string></dict>"),
         "frames/a: rotated must be a boolean"},
        {plist("<key>a</key><dict><key>frame</key><string>{{0,0},{-8,8}}</string><key>offset</key><string>{0,0}"
               "</string><key>sourceSize</key><string>{8,8}</string></dict>"),
         "frames/a: sizes must not be negative"},
    };
    for (const auto& c : cases) {
        SpriteFrameCache::Sheet sheet;
        std::string error;
        EXPECT_FALSE(SpriteFrameCache::parse(c.bytes, "s.plist", "", sheet, error)) << c.bytes;
        EXPECT_EQ(error, c.error) << c.bytes;
    }
}

// Gives each test an empty log and a search path of just the temporary directory, so that a name
// like "a.plist" finds only what the test wrote.
class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = FileUtils::getInstance().getSearchPaths();
        FileUtils::getInstance().setSearchPaths({dir.path()});
        // The sink captures this fixture, so TearDown has to remove it before the log vector is
        // destroyed.
        Log::setSink([this](std::string_view l) { log.emplace_back(l); });
    }
    void TearDown() override {
        // Sheets left in the singleton would still answer for "gem" in the next test.
        SpriteFrameCache::getInstance().clear();
        FileUtils::getInstance().setSearchPaths(saved);
        Log::setSink({});
    }
    // Makes a list with one frame, "gem", whose side is the given size. Two sheets thus compete
    // for one name, and the size found tells which of them answered.
    static std::string sheet(int size) {
        const std::string s = std::to_string(size);
        return plist("<key>gem</key><dict><key>frame</key><string>{{0,0},{" + s + "," + s +
                     "}}</string><key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{" + s + "," +
                     s + "}</string></dict>");
    }

    qntest::TempDir dir;
    std::vector<std::string> saved;
    std::vector<std::string> log;
};

TEST_F(SpriteFrameCacheTest, TheLaterSheetWinsAndEachHoldIsLetGoInTurn) {
    dir.writeFile("a.plist", sheet(8));
    dir.writeFile("b.plist", sheet(16));
    auto& cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile("a.plist"));
    ASSERT_TRUE(cache.addSpriteFramesWithFile("b.plist"));
    // Adding a loaded sheet again counts as a second hold, so it takes two removals before b goes.
    ASSERT_TRUE(cache.addSpriteFramesWithFile("b.plist"));
    EXPECT_EQ(Sprite::create("gem")->getContentSize(), Size(16, 16));
    cache.removeSpriteFramesFromFile("b.plist");
    EXPECT_EQ(cache.getSpriteFrame("gem")->sourceSize, Size(16, 16)) << "b is held once more";
    cache.removeSpriteFramesFromFile("b.plist");
    // With b gone the name falls back to a's frame, which was hidden, not overwritten: the size
    // goes from 16 back to 8.
    EXPECT_EQ(cache.getSpriteFrame("gem")->sourceSize, Size(8, 8));
    cache.removeSpriteFramesFromFile("a.plist");
    EXPECT_FALSE(cache.getSpriteFrame("gem"));
    // Creating the sprite still works without a frame; it just carries no sprite frame.
    EXPECT_FALSE(Sprite::create("gem")->getSpriteFrame()) << "then the name is an image file again";
}

TEST_F(SpriteFrameCacheTest, MissingOrMalformedFilesLogOneLineAndAddNothing) {
    dir.writeFile("bad.plist", plist("<key>a</key><dict/>"));
    auto& cache = SpriteFrameCache::getInstance();
    EXPECT_FALSE(cache.addSpriteFramesWithFile("none.plist"));
    EXPECT_FALSE(cache.addSpriteFramesWithFile("bad.plist"));
    // parse itself reports only the place inside the list; the cache puts the file name in front,
    // so the one line is enough to find the mistake.
    EXPECT_EQ(log, (std::vector<std::string>{"sprite list not found: none.plist",
                                             "sprite list bad.plist: frames/a: no frame rectangle"}));
    EXPECT_FALSE(cache.isSheetLoaded("bad.plist"));
}

}  // namespace
