/*
 * Pins down the results of the digest, number, geometry, directory, host name and node rectangle
 * helpers, mostly by running tables of inputs against expected values. Digests are checked against
 * published values first, and the one-call form then serves as the reference for piecewise and
 * file digests. Some expected values record the helpers' own conventions, such as a short pi and
 * an index that is filled in even when the text is refused.
 */
#include "util/QNCommon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/scene/Node.h"
#include "support/TempDir.h"
#include "util/MD5.h"

using qn::QNCommon;

namespace {

struct DigestCase {
    const char* input;
    const char* hex;
};

// The test suite of RFC 1321, appendix A.5.
const DigestCase kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Writes the 16 digest bytes as lower-case hex, high half first: 0xd4 gives "d4". The cast matters
// where char is signed, as a negative byte shifted right would index before the digits.
std::string hexOf(const char* code) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        unsigned char b = static_cast<unsigned char>(code[i]);
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

TEST(MD5Test, RfcSuiteInOneCall) {
    for (const auto& c : kRfcSuite)
        EXPECT_EQ(QNCommon::MD5(c.input, std::strlen(c.input)), c.hex) << '"' << c.input << '"';
}

// Pieces of every size cross the 64-byte block and the 56-byte padding
// boundary at every offset.
TEST(MD5Test, PiecewiseMatchesOneCall) {
    std::string data;
    // Since 7 is odd, the first 256 bytes all differ, so a piece that is skipped or taken twice
    // changes the data.
    for (int i = 0; i < 300; ++i) data += static_cast<char>(i * 7 + 3);
    // Going up to 130 passes two full blocks, so a single call may complete a started block and
    // bring further whole ones.
    for (unsigned piece = 1; piece <= 130; ++piece) {
        qn::MD5 md5;
        // The last piece is cut to what is left: with pieces of 130 the calls take 130, 130 and 40
        // bytes.
        for (size_t at = 0; at < data.size(); at += piece)
            md5.addData(data.data() + at, std::min<size_t>(piece, data.size() - at));
        md5.endCal();
        char code[16];
        md5.getCode(code);
        EXPECT_EQ(hexOf(code), QNCommon::MD5(data.data(), data.size())) << "piece " << piece;
    }
    // Lengths around the padding edge, each against the one-call digest of
    // a fresh object after beginCal reuse.
    qn::MD5 reused;
    // Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 = 64 just fits one block,
    // while 56 needs a second; 119 and 120 are the same edge one block later.
    for (unsigned len : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u}) {
        // Starts a new digest, so that nothing of the previous length's state enters this one.
        reused.beginCal();
        reused.addData(data.data(), len);
        reused.endCal();
        char code[16];
        reused.getCode(code);
        EXPECT_EQ(hexOf(code), QNCommon::MD5(data.data(), len)) << "len " << len;
    }
    // Known value across the padding edge: 56 'a's.
    std::string a56(56, 'a');
    EXPECT_EQ(QNCommon::MD5(a56.data(), 56), "3b0c8ac703f828b04c6c197006d17218");
}

TEST(MD5Test, FileDigest) {
    qntest::TempDir dir;
    // Larger than the 1 MiB read buffer, so the file is fed in several pieces.
    std::string big(2 * 1048576 + 123, '\0');
    // i * 31 alone would repeat every 256 bytes; adding i >> 9 changes the pattern from one
    // 512-byte stretch to the next.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
    dir.writeFile("big.bin", big);
    dir.writeFile("abc.txt", "abc");
    dir.writeFile("empty", "");

    char out[16];
    std::string path = dir.path() + "/big.bin";
    // Success is shown by getting the caller's own buffer back; the digest is worth reading only
    // then, hence ASSERT.
    ASSERT_EQ(qn::GenerateFileMD5(path.c_str(), out), out);
    EXPECT_EQ(hexOf(out), QNCommon::MD5(big.data(), big.size()));
    path = dir.path() + "/abc.txt";
    ASSERT_EQ(qn::GenerateFileMD5(path.c_str(), out), out);
    EXPECT_EQ(hexOf(out), "900150983cd24fb0d6963f7d28e17f72");
    path = dir.path() + "/empty";
    ASSERT_EQ(qn::GenerateFileMD5(path.c_str(), out), out);
    EXPECT_EQ(hexOf(out), "d41d8cd98f00b204e9800998ecf8427e");

    // Unopenable and unreadable (a directory) paths give null and zeroes.
    for (std::string bad : {dir.path() + "/missing", dir.path()}) {
        // The filler shows that the zeroes expected below were written by the call and not simply
        // left there.
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(qn::GenerateFileMD5(bad.c_str(), out), nullptr) << bad;
        EXPECT_EQ(std::string(out, 16), std::string(16, '\0')) << bad;
    }
}

TEST(QNCommonTest, IsUint) {
    struct Case {
        const char* text;
        bool result;
        unsigned index;
    };
    // A refused text still yields an index: reading stops at the first unfit character ("12a"
    // gives 12), a value too large stops at 2147483647, and "-1" wraps to 4294967295. "007" reads
    // as 7 but is refused, because only the plain decimal form counts.
    const Case cases[] = {
        {"0", true, 0},           {"7", true, 7},
        {"2147483647", true, 2147483647u},
        {"007", false, 7},        {"+7", false, 7},
        {"-1", false, 4294967295u}, {"7 ", false, 7},
        {" 7", false, 7},         {"", false, 0},
        {"2147483648", false, 2147483647u},
        {"99999999999999999999", false, 2147483647u},
        {"12a", false, 12},       {"abc", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QNCommon::isUint(c.text), c.result) << '"' << c.text << '"';
        // No row expects 12345, so an index left unwritten would fail.
        unsigned index = 12345;
        EXPECT_EQ(QNCommon::string2UintIndex(c.text, index), c.result) << '"' << c.text << '"';
        EXPECT_EQ(index, c.index) << '"' << c.text << '"';
    }
    EXPECT_FALSE(QNCommon::isUint(nullptr));
}

TEST(QNCommonTest, VectAngle) {
    // The helper turns radians into degrees with its short pi, which makes computed angles
    // slightly large. With 3.1415 the factor is about 1.0000295, so 45 degrees comes out as
    // 45.0013.
    const double k = 3.14159265358979323846 / QNCommon::kPi;  // from the short pi
    struct Case {
        double x0, y0, x1, y1, angle;
    };
    // Directions along an axis are expected exact, without k; the others carry it. Angles run from
    // 0 towards 360, with positive y at 90. The row ending at (0.5, 3) expects 90 * k although the
    // true direction is about 80.5 degrees, as a component below 1 counts as zero in the division.
    const Case cases[] = {
        {0, 0, 10, 10, 45 * k},   {0, 0, 0, 5, 90},      {0, 0, -5, 0, 180},
        {0, 0, 0, -5, 270},       {0, 0, 5, 0, 0},       {3, 3, 3, 3, 0},
        {0, 0, -10, 10, 180 - 45 * k}, {0, 0, -10, -10, 180 + 45 * k},
        {0, 0, 10, -10, 360 - 45 * k}, {0, 0, 0.5, 3, 90 * k},
        {1, 1, 11, 11, 45 * k},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(QNCommon::vectAngle(c.x0, c.y0, c.x1, c.y1), c.angle, 1e-9)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    // A literal value, so that the table's factor k is not the only witness for the short pi.
    EXPECT_NEAR(QNCommon::vectAngle(0, 0, 10, 10), 45.0013, 1e-4);
    // Both components non-zero and below 1: 0/0.
    EXPECT_TRUE(std::isnan(QNCommon::vectAngle(0, 0, 0.5, 0.5)));
}

TEST(QNCommonTest, LengthConversionsAndFoot) {
    EXPECT_DOUBLE_EQ(QNCommon::vectLength(1, 2, 4, 6), 5);
    EXPECT_DOUBLE_EQ(QNCommon::angle2radian(180), 3.1415);
    EXPECT_DOUBLE_EQ(QNCommon::radian2angle(3.1415), 180);

    struct Case {
        double x0, y0, x1, y1, px, py, outX, outY;
    };
    // Each row gives a line, a point and the foot of the perpendicular. In the second, the point
    // (0, 5) projected on (10, 5) gives 25 / 125 = 0.2 of the line, which is (2, 1).
    const Case cases[] = {
        {0, 0, 10, 10, 10, 0, 5, 5},
        {0, 0, 10, 5, 0, 5, 2, 1},
        {0, 3, 10, 3, 4, 9, 4, 3},  // horizontal
        {2, 0, 2, 10, 7, 6, 2, 6},  // vertical
    };
    for (const auto& c : cases) {
        double x = -1, y = -1;
        QNCommon::pointCrossLine(x, y, c.x0, c.y0, c.x1, c.y1, c.px, c.py);
        EXPECT_NEAR(x, c.outX, 1e-9);
        EXPECT_NEAR(y, c.outY, 1e-9);
    }
    // A line whose ends coincide has no direction, so the outputs must keep the values they came
    // with. The two differ so that a swap would show.
    double x = -1, y = -2;
    QNCommon::pointCrossLine(x, y, 3, 3, 3, 3, 9, 9);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -2);
}

TEST(QNCommonTest, CreateDir) {
    qntest::TempDir dir;
    std::string deep = dir.path() + "/a/b/c";
    EXPECT_TRUE(QNCommon::createDir(deep.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(QNCommon::createDir(deep.c_str()));  // already there

    dir.writeFile("plain", "x");
    // A directory cannot be made below a plain file, and the file itself does not pass for an
    // existing directory either.
    std::string underFile = dir.path() + "/plain/sub";
    EXPECT_FALSE(QNCommon::createDir(underFile.c_str()));
    std::string theFile = dir.path() + "/plain";
    EXPECT_FALSE(QNCommon::createDir(theFile.c_str()));
    EXPECT_FALSE(QNCommon::createDir(""));
}

TEST(QNCommonTest, Domain2IP) {
    EXPECT_EQ(QNCommon::domain2IP("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(QNCommon::domain2IP("10.20.30.40"), "10.20.30.40");
    EXPECT_EQ(QNCommon::domain2IP("localhost"), "127.0.0.1");
    // The .invalid ending is reserved and never resolves, so this exercises a failed lookup, which
    // gives an empty text.
    EXPECT_EQ(QNCommon::domain2IP("no-such-host.invalid"), "");
    EXPECT_EQ(QNCommon::domain2IP(""), "");
}

TEST(QNCommonTest, SleepWaitsAtLeastTheTime) {
    auto start = std::chrono::steady_clock::now();
    QNCommon::sleep(20);
    // One millisecond of slack allows for rounding. There is no upper bound, since a busy machine
    // may wake the thread much later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
}

}  // namespace

TEST(NodeRectTest, RectOfANodeIsWhereItIsDrawn) {
    // A scaled parent moves and stretches the child's rectangle; the anchor
    // point only decides where the position sits.
    auto parent = engine::Node::create();
    parent->setPosition(100, 50);
    parent->setScale(2);
    auto sprite = engine::Node::create();
    sprite->setContentSize(engine::Size(40, 20));
    sprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    sprite->setPosition(10, 10);
    parent->addChild(sprite);

    double x0, y0, x1, y1;
    qn::getNodeRect(sprite.get(), x0, y0, x1, y1);
    // The anchor lies at the middle of 40 x 20, so the child starts 20 left of and 10 below its
    // position. In the parent that is -10 and 0; doubled and moved by (100, 50), it gives the
    // corner (80, 50). The opposite corner is (160, 90).
    EXPECT_DOUBLE_EQ(x0, 100 + 2 * (10 - 20));
    EXPECT_DOUBLE_EQ(y0, 50 + 2 * (10 - 10));
    EXPECT_DOUBLE_EQ(x1, 100 + 2 * (10 + 20));
    EXPECT_DOUBLE_EQ(y1, 50 + 2 * (10 + 10));

    // The first two points are the corners themselves: the edges belong to the node, and half a
    // unit beyond them is already outside.
    const struct {
        float x, y;
        bool inside;
    } points[] = {{80, 50, true}, {160, 90, true}, {120, 70, true}, {79.5f, 60, false}, {120, 90.5f, false}};
    for (const auto& p : points)
        EXPECT_EQ(qn::QNCommon::isTouchNode(engine::Vec2(p.x, p.y), sprite.get()), p.inside) << p.x << "," << p.y;
}

TEST(NodeRectTest, EmptyContainerEnclosesItsChildren) {
    auto root = engine::Node::create();
    auto box = engine::Node::create();
    box->setPosition(10, 10);
    root->addChild(box);
    auto a = engine::Node::create();
    a->setContentSize(engine::Size(5, 5));
    a->setPosition(20, 0);
    auto b = engine::Node::create();
    b->setContentSize(engine::Size(10, 10));
    b->setPosition(-5, 30);
    auto point = engine::Node::create();  // no size, no children: ignored
    point->setPosition(500, 500);
    for (auto& n : {a, b, point}) box->addChild(n);

    double x0, y0, x1, y1;
    qn::getNodeRect(box.get(), x0, y0, x1, y1);
    // Within the box, a covers x 20 to 25 and y 0 to 5, and b covers x -5 to 5 and y 30 to 40.
    // Together they span -5 to 25 and 0 to 40, which the box's position moves by 10 each way. Had
    // the sizeless node counted, the right edge would be at 510.
    EXPECT_DOUBLE_EQ(x0, 5);
    EXPECT_DOUBLE_EQ(y0, 10);
    EXPECT_DOUBLE_EQ(x1, 35);
    EXPECT_DOUBLE_EQ(y1, 50);
}

// Only two equal corners make a rectangle invalid. A flat one, with width or height zero, passes,
// and so does one whose second corner lies left of the first.
TEST(NodeRectTest, RectIsValidUnlessAPoint) {
    EXPECT_FALSE(qn::isRectValid(3, 4, 3, 4));
    EXPECT_TRUE(qn::isRectValid(3, 4, 3, 5));
    EXPECT_TRUE(qn::isRectValid(3, 4, 2, 4));
}
