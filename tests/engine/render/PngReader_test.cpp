/*
 * Feeds the PNG reader files that are broken, oversized or valid and checks size, surface and log
 * line for each. Small helpers put chunks together byte by byte where a file must be wrong in one
 * exact way, and libpng writes the valid and the large ones. Most tests go through the shared
 * ImageCache, which finds the files by way of the search paths, so the fixture points those at its
 * own folder and empties the cache before and after. The format test calls the decoder directly
 * and compares its pixels with cairo's.
 */
#include "engine/render/PngReader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ImageCache.h"
#include "support/TempDir.h"

using engine::PngReader;

namespace {

// CRC-32 of PNG chunks, to make files by hand.
uint32_t crc32Of(const std::string& bytes) {
    // Starts with all bits set and is inverted at the end, as the PNG checksum demands; otherwise
    // leading zero bytes would not change the result.
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // One step for each bit, lowest first: shift right, and mix in the reflected CRC-32
        // polynomial if the bit that fell out was 1.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// PNG stores its numbers with the high byte first, whatever the machine does: 13 becomes 00 00 00
// 0d.
std::string be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk with its length and checksum; `claimed` overrides the length.
std::string chunk(const std::string& type, const std::string& data, long long claimed = -1) {
    const uint32_t length = claimed < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(claimed);
    // The checksum covers type and data but not the length, so a false length still comes with a
    // matching checksum.
    return be32(length) + type + data + be32(crc32Of(type + data));
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The data is 13 bytes, two sizes of four and five single ones, so the whole chunk takes 25; tests
// below count on that to find the chunk after it. The defaults are 8 bits and colour type 2, plain
// RGB.
std::string ihdr(uint32_t w, uint32_t h, int depth = 8, int color = 2) {
    return chunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(color), 0, 0, 0});
}

// A PNG written by libpng, one row at a time: rows of `pixel(x, y)` bytes
// per pixel in the colour type's layout (at 8 bits; 16-bit doubles them).
struct Written {
    int depth = 8;
    int color = PNG_COLOR_TYPE_RGB_ALPHA;
    bool interlaced = false;
    // Left empty, neither chunk is written. `trans` holds one alpha per palette entry and may be
    // shorter than the palette; the entries beyond it are opaque.
    std::vector<png_color> palette;
    std::vector<png_byte> trans;
};

bool writePng(const std::string& path, uint32_t w, uint32_t h, const Written& how) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so a failure in the calls below ends
    // here and the file and structs are released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, w, h, how.depth, how.color, how.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!how.palette.empty()) png_set_PLTE(png, info, how.palette.data(), static_cast<int>(how.palette.size()));
    if (!how.trans.empty()) png_set_tRNS(png, info, how.trans.data(), static_cast<int>(how.trans.size()), nullptr);
    png_write_info(png, info);
    const int channels = how.color == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : how.color == PNG_COLOR_TYPE_RGB ? 3
                         : how.color == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // Rounded up to whole bytes, for depths below 8: 13 grey pixels of 2 bits are 26 bits, which
    // take 4 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * how.depth + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    // Adam7 takes seven passes. Each pass is given the full rows again, and libpng picks the
    // pixels that belong to it.
    const int passes = how.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < h; ++y) {
            // The pattern depends only on i and y, so every pass sees the same image. Byte 5 of
            // row 2 is (185 + 22) ^ 1 = 206.
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<png_byte>((i * 37 + y * 11) ^ (i >> 2));
            // At 8 bits a byte is a palette index and must stay below the palette's size: with
            // four colours, 206 becomes 2.
            if (how.color == PNG_COLOR_TYPE_PALETTE && how.depth == 8)
                for (auto& b : row) b %= how.palette.size();
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a failed write can first show up
    // here.
    return std::fclose(f) == 0;
}

// The most address space this process has had mapped (VmPeak), in bytes:
// it keeps a large allocation that was given back at once.
long long peakMappedBytes() {
    // Stays -1 if the status file cannot be opened or has no such line; the result is then -1024.
    long long kb = -1;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmPeak: %lld kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb * 1024;
}

class PngReaderTest : public testing::Test {
protected:
    void SetUp() override {
        saved = engine::FileUtils::getInstance().getSearchPaths();
        engine::FileUtils::getInstance().setSearchPaths({dir.path()});
        // The cache remembers sizes and failures by name, so an entry from another test would
        // answer for a file of the same name here.
        engine::ImageCache::getInstance().reloadAll();
        engine::Log::setSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void TearDown() override {
        // The sink appends to a member of this fixture, which is about to go away.
        engine::Log::setSink({});
        engine::FileUtils::getInstance().setSearchPaths(saved);
        engine::ImageCache::getInstance().reloadAll();
    }
    std::string path(const std::string& name) const { return dir.path() + "/" + name; }

    qntest::TempDir dir;
    std::vector<std::string> saved;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(PngReaderTest, AChunkLongerThanTheFileTakesNoMemory) {
    // 141 bytes: a sound header, then a text chunk that claims 0x7ffffff0
    // bytes (libpng would take a buffer of that size for it), of which
    // the file holds 100.
    const std::string file = kSignature + ihdr(16, 16) + be32(0x7ffffff0) + "tEXt" + std::string(100, 'x');
    ASSERT_EQ(file.size(), 141u);
    dir.writeFile("claim.png", file);
    // The peak never falls, so what counts is its growth over the two calls below, not its value.
    const long long before = peakMappedBytes();
    // Starts at 1 x 1 so that the reset to 0 x 0 on failure can be seen.
    engine::Size size(1, 1);
    EXPECT_FALSE(engine::ImageCache::getInstance().getImageSize("claim.png", size));
    EXPECT_EQ(size, engine::Size(0, 0));
    EXPECT_EQ(engine::ImageCache::getInstance().getSurface("claim.png"), nullptr);
    // The claimed chunk would add nearly 2 GiB; 64 MiB leaves room for what else the process maps
    // meanwhile.
    EXPECT_LT(peakMappedBytes() - before, 64ll << 20) << "the address space grew to hold the claimed chunk";
    // One line for two requests: the failure is remembered, and asking for the surface does not
    // report it again.
    EXPECT_EQ(log, std::vector<std::string>{"image unreadable: claim.png"});
}

TEST_F(PngReaderTest, BrokenFilesGiveNoSizeWhateverTheirHeaderClaims) {
    const std::string idat = chunk("IDAT", std::string("\x78\xda\x63\x60\x00\x00\x00\x02\x00\x01", 10));
    const std::string iend = chunk("IEND", "");
    // 60000 x 60000 is far over the pixel budget, yet the log line expected below is "unreadable",
    // not "too large": damage has to be found before the size is judged.
    std::string damaged = kSignature + ihdr(60000, 60000) + idat + iend;
    // Skips the signature (8), IHDR (25) and the length and type of IDAT (8) to reach its second
    // data byte. The flipped bit makes the chunk's checksum wrong.
    damaged[kSignature.size() + 25 + 9] ^= 1;  // a byte of the image data
    std::string small = kSignature + ihdr(100, 100) + idat + iend;
    small[kSignature.size() + 25 + 9] ^= 1;
    struct Row {
        const char* name;
        std::string bytes;
    };
    // Apart from the last two, each row breaks one thing in an otherwise well-formed file. "cut"
    // ends at byte 60, five bytes into IEND, which starts at 55; "header too short" has 12 bytes
    // of data where 13 are due; "past 31 bits" is one more than the largest width PNG allows.
    const Row rows[] = {
        {"damaged", damaged},
        {"damaged small", small},
        {"cut", (kSignature + ihdr(60000, 60000) + idat + iend).substr(0, 60)},
        {"no end", kSignature + ihdr(100, 100) + idat},
        {"no data", kSignature + ihdr(100, 100) + iend},
        {"header not first", kSignature + idat + ihdr(100, 100) + iend},
        {"header too short", kSignature + chunk("IHDR", std::string(12, '\1')) + idat + iend},
        {"zero wide", kSignature + ihdr(0, 100) + idat + iend},
        {"past 31 bits", kSignature + ihdr(0x80000000u, 1) + idat + iend},
        {"bad header checksum", kSignature + be32(13) + "IHDR" + be32(100) + be32(100) + std::string(5, '\0') +
                                    be32(0) + idat + iend},
        {"no signature", "GIF89a"},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        const std::string name = std::string(row.name) + ".png";
        dir.writeFile(name, row.bytes);
        // The expected log is exactly one line per file, so the line of the row before has to go.
        log.clear();
        engine::Size size(1, 1);
        EXPECT_FALSE(engine::ImageCache::getInstance().getImageSize(name, size)) << row.name;
        EXPECT_EQ(size, engine::Size(0, 0)) << row.name;
        EXPECT_EQ(engine::ImageCache::getInstance().getSurface(name), nullptr) << row.name;
        EXPECT_EQ(log, std::vector<std::string>{"image unreadable: " + name}) << row.name;
    }
}

TEST_F(PngReaderTest, ImagesOverThePixelBudgetAreRefusedBeforeTheirPixelsAreTaken) {
    struct Row {
        uint32_t w, h;
        bool fits;
    };
    // Both limits are tested at their edges: 4096 x 4096 is exactly 16777216 pixels and fits, one
    // more column does not. 32768 x 1 has few pixels but too long a side, while 32767 x 512
    // reaches the longest side and stays 512 pixels under the budget.
    const Row rows[] = {
        {20000, 20000, false},
        {4097, 4096, false},
        {32768, 1, false},
        {32767, 512, true},
        {4096, 4096, true},
    };
    // One bit per pixel keeps the files cheap to write: a row 20000 wide is 2500 bytes.
    Written oneBit;
    oneBit.depth = 1;
    oneBit.color = PNG_COLOR_TYPE_GRAY;
    for (const Row& row : rows) {
        const std::string label = std::to_string(row.w) + "x" + std::to_string(row.h);
        const std::string name = label + ".png";
        ASSERT_TRUE(writePng(path(name), row.w, row.h, oneBit)) << label;
        log.clear();
        engine::Size size;
        EXPECT_EQ(engine::ImageCache::getInstance().getImageSize(name, size), row.fits) << label;
        // The surface belongs to the cache and is not destroyed here, unlike the one that decode()
        // returns further down.
        cairo_surface_t* image = engine::ImageCache::getInstance().getSurface(name);
        if (row.fits) {
            EXPECT_EQ(size, engine::Size(float(row.w), float(row.h)));
            ASSERT_NE(image, nullptr) << label;
            EXPECT_EQ(cairo_image_surface_get_width(image), int(row.w));
            EXPECT_TRUE(log.empty()) << label;
        } else {
            EXPECT_EQ(size, engine::Size(0, 0)) << label;
            EXPECT_EQ(image, nullptr) << label;
            // Asked for its size and then its surface, an oversized image is logged once, with its
            // dimensions and both limits.
            EXPECT_EQ(log, std::vector<std::string>{"image too large: " + name + " (" + label +
                                                    " pixels, over the budget of 16777216 pixels or 32767 a side)"})
                << label;
        }
    }
}

TEST_F(PngReaderTest, DecodesEveryPixelFormatAsCairoLoadsIt) {
    Written rgba;
    Written rgb;
    rgb.color = PNG_COLOR_TYPE_RGB;
    Written deep = rgba;
    deep.depth = 16;
    Written interlaced = rgba;
    interlaced.interlaced = true;
    Written gray;
    gray.color = PNG_COLOR_TYPE_GRAY;
    Written grayAlpha;
    grayAlpha.color = PNG_COLOR_TYPE_GRAY_ALPHA;
    Written twoBit = gray;
    twoBit.depth = 2;
    Written palette;
    palette.color = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
    // Three alphas for four colours: opaque, half, fully transparent, and the last opaque by
    // default.
    palette.trans = {255, 128, 0};
    struct Row {
        const char* name;
        Written how;
    };
    const Row rows[] = {{"rgba", rgba},         {"rgb", rgb},       {"16-bit", deep},      {"interlaced", interlaced},
                        {"gray", gray},         {"gray alpha", grayAlpha}, {"2-bit gray", twoBit}, {"palette", palette}};
    for (const Row& row : rows) {
        // The odd 13 x 7 makes 2-bit rows end within a byte and leaves the interlace passes with
        // uneven sizes.
        ASSERT_TRUE(writePng(path("p.png"), 13, 7, row.how)) << row.name;
        PngReader::Result checked;
        // The caller owns this surface; it is released at the end of the row together with
        // cairo's.
        cairo_surface_t* ours = PngReader::decode(path("p.png"), checked);
        ASSERT_NE(ours, nullptr) << row.name << ": " << checked.why;
        cairo_surface_t* theirs = cairo_image_surface_create_from_png(path("p.png").c_str());
        ASSERT_EQ(cairo_surface_status(theirs), CAIRO_STATUS_SUCCESS) << row.name;
        // The format must agree too: an image without alpha is expected in the same format that
        // cairo picks for it.
        EXPECT_EQ(cairo_image_surface_get_format(ours), cairo_image_surface_get_format(theirs)) << row.name;
        const bool opaque = cairo_image_surface_get_format(ours) == CAIRO_FORMAT_RGB24;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                auto at = [&](cairo_surface_t* s) {
                    // Rows are found by the stride, which can be longer than the width times four;
                    // each surface is read with its own.
                    uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                                   y * cairo_image_surface_get_stride(s))[x];
                    // In RGB24 the top byte of a pixel is unused and may differ between the two,
                    // so just the colour bits are compared.
                    return opaque ? v & 0xFFFFFF : v;
                };
                ASSERT_EQ(at(ours), at(theirs)) << row.name << " at " << x << "," << y;
            }
        cairo_surface_destroy(ours);
        cairo_surface_destroy(theirs);
    }
}

TEST_F(PngReaderTest, ASoundStructureWithUndecodableDataIsSizedButNotDrawn) {
    // Right checksums over image data that is no zlib stream: only
    // decoding finds it, and the image is then left out, logged once.
    dir.writeFile("bad.png", kSignature + ihdr(8, 8) + chunk("IDAT", "not zlib") + chunk("IEND", ""));
    engine::Size size;
    // The size comes from checking the chunks, without unpacking the image data, so it is given
    // even though drawing will fail.
    EXPECT_TRUE(engine::ImageCache::getInstance().getImageSize("bad.png", size));
    EXPECT_EQ(size, engine::Size(8, 8));
    EXPECT_EQ(engine::ImageCache::getInstance().getSurface("bad.png"), nullptr);
    // The second request must be answered from the remembered failure; another attempt at decoding
    // would log a second line.
    EXPECT_EQ(engine::ImageCache::getInstance().getSurface("bad.png"), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"image unreadable: bad.png"});
}
