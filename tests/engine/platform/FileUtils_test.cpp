/*
 * Checks how file names are resolved to paths, how much of a file is read, and how image sizes are
 * cached on top of that. The tests build small folders, make them the search paths and ask the
 * shared FileUtils for files in them; the fixture saves its paths beforehand and puts them back.
 * The image test also catches the log, to count how often a file was really read and refused.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ImageCache.h"
#include "support/TempDir.h"

using engine::FileUtils;

namespace {

// The search paths restored after each test: other tests rely on them.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = files.getSearchPaths();
        savedWritable = files.getWritablePath();
    }
    void TearDown() override {
        files.setSearchPaths(saved);
        // Put back only if there was one, as setting a writable path also creates the directory.
        if (!savedWritable.empty()) files.setWritablePath(savedWritable);
    }
    FileUtils& files = FileUtils::getInstance();
    std::vector<std::string> saved;
    std::string savedWritable;
};

TEST_F(FileUtilsTest, TheFirstSearchPathThatHasTheFileWins) {
    qntest::TempDir a, b;
    a.writeFile("only_a.txt", "A");
    a.writeFile("both.txt", "from a");
    b.writeFile("both.txt", "from b");
    b.writeFile("sub/deep.txt", "deep");
    // Order is priority: "both.txt" exists in both folders and comes from b until a is moved to
    // the front.
    files.setSearchPaths({b.path(), a.path()});
    EXPECT_EQ(files.getSearchPaths()[0], b.path() + "/") << "stored with a closing slash";
    std::string bytes;
    ASSERT_TRUE(files.getContents("both.txt", bytes));
    EXPECT_EQ(bytes, "from b");
    ASSERT_TRUE(files.getContents("only_a.txt", bytes));
    EXPECT_EQ(bytes, "A");
    ASSERT_TRUE(files.getContents("sub/deep.txt", bytes));
    EXPECT_EQ(bytes, "deep");
    // The `true` puts the path in front. The folder is already second in the list, and adding it
    // again must still give it precedence.
    files.addSearchPath(a.path(), true);
    ASSERT_TRUE(files.getContents("both.txt", bytes));
    EXPECT_EQ(bytes, "from a");

    // An absolute name is taken as it is, without a search path in front.
    EXPECT_EQ(files.fullPathForFilename(a.path() + "/only_a.txt"), a.path() + "/only_a.txt") << "absolute";
    EXPECT_EQ(files.fullPathForFilename("absent.txt"), "");
    EXPECT_EQ(files.fullPathForFilename("sub"), "") << "a folder is not a file";
    EXPECT_EQ(files.fullPathForFilename(""), "");
    EXPECT_FALSE(files.isFileExist("absent.txt"));
    EXPECT_FALSE(files.getContents("absent.txt", bytes));
}

TEST_F(FileUtilsTest, TheWritableDirectoryIsCreatedAndEndsWithASlash) {
    qntest::TempDir dir;
    files.setWritablePath(dir.path() + "/a/b");
    EXPECT_EQ(files.getWritablePath(), dir.path() + "/a/b/");
    dir.writeFile("a/b/probe", "x");
    EXPECT_EQ(dir.readFile("a/b/probe"), "x");
}

TEST_F(FileUtilsTest, ABoundedReadTakesAtMostItsBytes) {
    qntest::TempDir dir;
    files.setSearchPaths({dir.path()});
    dir.writeFile("ten.bin", "0123456789");
    dir.writeFile("empty.bin", "");
    struct Row {
        const char* file;
        std::size_t max;
        const char* bytes;
    };
    const Row rows[] = {{"ten.bin", 4, "0123"}, {"ten.bin", 10, "0123456789"}, {"ten.bin", 100, "0123456789"},
                        {"ten.bin", 0, ""},     {"empty.bin", 8, ""}};
    for (const Row& row : rows) {
        // The old content shows that a read replaces the string, even when it takes no bytes: the
        // limit 0 and the empty file both succeed with "".
        std::string bytes = "old";
        ASSERT_TRUE(files.getContents(row.file, bytes, row.max)) << row.file << " " << row.max;
        EXPECT_EQ(bytes, row.bytes) << row.file << " " << row.max;
    }
    std::string bytes;
    // A missing file is a failure, unlike an empty one.
    EXPECT_FALSE(files.getContents("missing.bin", bytes, 8));
}

TEST_F(FileUtilsTest, ImageSizesComeFromThePngHeaderAndAreCachedUntilReload) {
    qntest::TempDir dir;
    files.setSearchPaths({dir.path()});
    std::vector<std::string> log;
    engine::Log::setSink([&](std::string_view line) { log.emplace_back(line); });
    // A 3 x 2 RGB image written by hand: signature, IHDR, IDAT, IEND.
    const std::string png(
        "\x89PNG\r\n\x1a\n"
        "\x00\x00\x00\x0dIHDR\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d"
        "\x00\x00\x00\x0bIDAT\x78\xda\x63\x60\xc0\x04\x00\x00\x14\x00\x01\xee\x5a\x69\x09"
        "\x00\x00\x00\x00IEND\xae\x42\x60\x82",
        8 + 25 + 23 + 12);
    // The length given above, 68 bytes, is needed because the image contains zero bytes. Each
    // chunk is 12 bytes plus its data: 25 for IHDR with 13, 23 for IDAT with 11, 12 for IEND with
    // none.
    dir.writeFile("img.png", png);
    // 20 bytes are the signature (8), the length and type of IHDR (8) and the width (4), so the
    // file ends before the height.
    dir.writeFile("broken.png", png.substr(0, 20));
    engine::Size size;
    auto& cache = engine::ImageCache::getInstance();
    ASSERT_TRUE(cache.getImageSize("img.png", size));
    EXPECT_EQ(size, engine::Size(3, 2));
    EXPECT_FALSE(cache.getImageSize("broken.png", size));
    // A failure also resets the size, so the 3 x 2 of the call before does not linger.
    EXPECT_EQ(size, engine::Size(0, 0));
    dir.writeFile("img.png", "no longer a PNG");
    ASSERT_TRUE(cache.getImageSize("img.png", size)) << "cached";
    // Forgets the cached size; the next call reads the file, which by now holds plain text.
    cache.reloadAll();
    EXPECT_FALSE(cache.getImageSize("img.png", size)) << "read again after a reload";
    // The sink writes into the local `log`, so it must be taken out before the test returns.
    engine::Log::setSink({});
    // Two lines for four calls: the good read and the cached answer log nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "image unreadable: broken.png");
    EXPECT_EQ(log[1], "image unreadable: img.png");
}

}  // namespace
