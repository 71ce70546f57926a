/*
 * Runs short script listings and checks what the buffer orders leave behind: bytes, position,
 * result variables and error reports. In a listing, a "v" line declares a variable and an "o" line
 * names an order, then the variable that takes its result, then its inputs. Most tests pass a
 * listing to the fixture's run, then look at the buffer behind a variable through bufOf and
 * bufBytes. That buffer belongs to the script, so the returned script must stay alive while it is
 * inspected. Later tests follow buffers across parent scripts, resets and destruction, and the
 * last two check the library's order table without running a script.
 */
#include "container/QNHandleBuf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/BufBytes.h"
#include "support/GbkText.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNHandleBuf;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNBuf;
using qntest::bufBytes;
using qntest::report;
using qntest::tooFew;
using Bytes = std::vector<uint8_t>;

namespace {

// Expected error texts are written here in UTF-8 and pass through this helper, so that they
// compare equal to the texts the library puts into the recorded errors.
std::string gbk(const char* utf8) { return qntest::libraryText(QNHandleBuf(), utf8); }

// The cast is unchecked: the variable must hold a live buffer handle. A null or a handle to
// another kind of object would make the returned reference invalid, so tests that expect those
// look at toHandle() directly.
QNBuf& bufOf(QNScript& s, const char* var) { return *static_cast<QNBuf*>(s.getVar(var)->toHandle()); }

// Each test gets its own fixture object, and with it a new env. Within one test the env is shared
// by all runs, so recorded errors pile up until the test clears them.
class QNHandleBufTest : public testing::Test {
protected:
    // The caller owns the script. Assigning a second result to the same pointer destroys the first
    // script together with its buffers, so references from bufOf must not be kept across such an
    // assignment.
    std::unique_ptr<QNScript> run(const std::string& listing) { return env.runListing(listing); }
    const std::vector<std::string>& errors() const { return env.frame.errors; }

    qntest::ScriptEnv env;
};

}  // namespace

// The three doubles written first put 24 bytes into the buffer and leave the position at 24. Only
// the 16 packed bytes are expected afterwards, so pack has to start the buffer afresh instead of
// appending or overwriting in place.
TEST_F(QNHandleBufTest, PackWritesTheExampleBytes) {
    auto s = run(R"(
        v b
        v r
        v n n 10001
        v abc s "abc"
        v old n 7
        v p
        o bufCreate b
        o bufWriteDouble r b old
        o bufWriteDouble r b old
        o bufWriteDouble r b old
        o pack p b n abc
    )");
    EXPECT_TRUE(errors().empty());
    QNBuf& buf = bufOf(*s, "b");
    // Eight bytes hold 10001 as a little-endian double. Then comes the string: a 32-bit count of
    // 4, which includes the terminator, and "abc" with its zero byte, giving 8 + 4 + 4 = 16.
    EXPECT_EQ(bufBytes(buf), (Bytes{0x00, 0x00, 0x00, 0x00, 0x80, 0x88, 0xC3, 0x40, 0x04, 0x00, 0x00, 0x00, 0x61,
                                    0x62, 0x63, 0x00}));
    EXPECT_EQ(buf.getPos(), 16u);
    EXPECT_EQ(s->getVar("p")->getType(), QNVar::kHandle);
    // The result of pack is the buffer itself, not a copy and not a success number.
    EXPECT_EQ(s->getVar("p")->toHandle(), &buf);
}

TEST_F(QNHandleBufTest, PackWritesEachValueByItsType) {
    // A number held in a string variable is a string; untyped and dangling
    // values add nothing; a reference packs what it designates.
    auto s = run(R"(
        v b
        v r
        v none
        v digits s "12"
        v empty s ""
        v x n -0.5
        v rx
        o bufCreate b
        o ref rx x
        o bufFormat r b digits none empty rx
    )");
    EXPECT_TRUE(errors().empty());
    // "12" gives count 3 and three bytes, not the double 12. The empty string still gives count 1
    // and its terminator, unlike the untyped variable, which leaves no trace. The last eight bytes
    // are -0.5 reached through rx: six zeros, then E0 BF.
    EXPECT_EQ(bufBytes(bufOf(*s, "b")), (Bytes{0x03, 0, 0, 0, '1', '2', 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0xBF}));
}

// A handle takes four bytes in a buffer, whether pack or bufWriteHandle writes it. Reading it back
// must yield the very same object. Buffer b also stores its own handle, which shows that a buffer
// may refer to itself.
TEST_F(QNHandleBufTest, HandlesTravelAsTheirIdentity) {
    auto s = run(R"(
        v b
        v c
        v r
        v h1
        v h2
        v zero n 0
        o bufCreate b
        o bufCreate c
        o pack r b c
        o bufWriteHandle r b b
        o bufSetPos r b zero
        o bufReadHandle h1 b
        o bufReadHandle h2 b
    )");
    EXPECT_TRUE(errors().empty());
    QNBuf& b = bufOf(*s, "b");
    QNBuf& c = bufOf(*s, "c");
    Bytes expected(8);
    // The order follows the listing: pack puts c first, then bufWriteHandle adds b after it. The
    // ids are known only at run time, so the expected bytes are built from the live objects.
    const uint32_t ids[] = {c.getId(), b.getId()};
    std::memcpy(expected.data(), ids, 8);  // little-endian host
    EXPECT_EQ(bufBytes(b), expected);
    EXPECT_EQ(s->getVar("h1")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("h1")->toHandle(), &c);
    EXPECT_EQ(s->getVar("h2")->toHandle(), &b);
}

// The id is taken while the buffer lives and outlasts it. The test relies on ids not being handed
// out again: if the script's own buffer b got the same id, the read would find b instead of null.
TEST_F(QNHandleBufTest, StaleHandleReadsAsNull) {
    uint32_t gone;
    {
        QNBuf temporary;
        gone = temporary.getId();
    }
    // The dead id enters the script as a plain number and is stored with bufWriteUint32, because
    // no variable can supply a handle to an object that is gone. The bytes are the same four a
    // handle write would use.
    auto s = run("v b\nv r\nv h\nv zero n 0\nv id n " + std::to_string(gone) + R"(
        o bufCreate b
        o bufWriteUint32 r b id
        o bufSetPos r b zero
        o bufReadHandle h b
    )");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(s->getVar("h")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("h")->toHandle(), nullptr);
}

TEST_F(QNHandleBufTest, TypedWritesConvertAndReadBack) {
    // One row is a full round trip: the value is written as the given type, the raw bytes are
    // compared, and the same bytes are read back as a number. readBack differs from the value
    // wherever the type can't hold it.
    struct Case {
        const char* write;
        const char* value;  // a variable declaration: type and text
        Bytes bytes;
        const char* read;
        double readBack;
    };
    // Narrow types keep the low bits: 300 becomes 300 - 256 = 44, and 200 as a signed byte becomes
    // -56. The 32-bit types clamp instead, so 5000000000 becomes 4294967295, and they drop
    // fractions toward zero and turn NaN into 0. A negative number written as uint16 becomes 0,
    // while 65537 wraps to 1; int16 keeps -1 as FF FF. Float rounds 0.1 to the nearest float and
    // turns -1e300 into negative infinity.
    const Case cases[] = {
        {"bufWriteUint8", "n 300", {0x2C}, "bufReadUint8", 44},
        {"bufWriteUint8", "s \"7\"", {0x07}, "bufReadUint8", 7},
        {"bufWriteInt8", "n -2", {0xFE}, "bufReadInt8", -2},
        {"bufWriteInt8", "n 200", {0xC8}, "bufReadInt8", -56},
        {"bufWriteUint16", "n -1", {0x00, 0x00}, "bufReadUint16", 0},
        {"bufWriteUint16", "n 65537", {0x01, 0x00}, "bufReadUint16", 1},
        {"bufWriteInt16", "n -1", {0xFF, 0xFF}, "bufReadInt16", -1},
        {"bufWriteUint32", "n 5000000000", {0xFF, 0xFF, 0xFF, 0xFF}, "bufReadUint32", 4294967295.0},
        {"bufWriteUint32", "n 7.9", {0x07, 0, 0, 0}, "bufReadUint32", 7},
        {"bufWriteUint32", "n nan", {0, 0, 0, 0}, "bufReadUint32", 0},
        {"bufWriteInt32", "n -2.9", {0xFE, 0xFF, 0xFF, 0xFF}, "bufReadInt32", -2},
        {"bufWriteInt32", "n -3000000000", {0x00, 0x00, 0x00, 0x80}, "bufReadInt32", -2147483648.0},
        {"bufWriteInt32", "n 3000000000", {0xFF, 0xFF, 0xFF, 0x7F}, "bufReadInt32", 2147483647.0},
        {"bufWriteInt32", "n nan", {0, 0, 0, 0}, "bufReadInt32", 0},
        {"bufWriteFloat", "n 1.5", {0x00, 0x00, 0xC0, 0x3F}, "bufReadFloat", 1.5},
        {"bufWriteFloat", "n 0.1", {0xCD, 0xCC, 0xCC, 0x3D}, "bufReadFloat", double(0.1f)},
        {"bufWriteFloat", "n -1e300", {0x00, 0x00, 0x80, 0xFF}, "bufReadFloat", -INFINITY},
        {"bufWriteDouble", "n 1", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, "bufReadDouble", 1},
        {"bufWriteDouble", "s \"10001\"", {0, 0, 0, 0, 0x80, 0x88, 0xC3, 0x40}, "bufReadDouble", 10001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.write) + " " + c.value);
        // The error list belongs to the fixture, so without this an error from one row would also
        // fail the rows after it.
        env.frame.errors.clear();
        auto s = run(std::string("v b\nv r\nv got\nv zero n 0\nv x ") + c.value + "\no bufCreate b\no " + c.write +
                     " r b x\no bufSetPos r b zero\no " + c.read + " got b\n");
        EXPECT_TRUE(errors().empty()) << (errors().empty() ? "" : errors()[0]);
        QNBuf& buf = bufOf(*s, "b");
        EXPECT_EQ(bufBytes(buf), c.bytes);
        // The listing went back to 0 before reading, so a position equal to the size shows that
        // the read consumed as many bytes as the write produced.
        EXPECT_EQ(buf.getPos(), c.bytes.size());
        EXPECT_EQ(s->getVar("r")->toNumber(), 1);
        EXPECT_EQ(s->getVar("got")->getType(), QNVar::kNumber);
        EXPECT_EQ(s->getVar("got")->toNumber(), c.readBack);
    }
}

TEST_F(QNHandleBufTest, ReadsPastTheEndFailAndKeepThePosition) {
    struct Case { const char* read; unsigned left; };
    // left is one byte less than the read needs, the closest possible miss. For
    // bufReadUint32String the four bytes that don't fit are its count, so the string itself is not
    // reached.
    const Case cases[] = {
        {"bufReadUint8", 0}, {"bufReadInt8", 0}, {"bufReadUint16", 1}, {"bufReadInt16", 1},
        {"bufReadUint32", 3}, {"bufReadInt32", 3}, {"bufReadFloat", 3}, {"bufReadDouble", 7},
        {"bufReadHandle", 3}, {"bufReadUint32String", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        env.frame.errors.clear();
        // 2 + left bytes, the first two consumed.
        auto s = run("v b\nv r\nv skip\nv got n 5\nv zero n 0\nv fill n " + std::to_string(2 + c.left) +
                     "\nv pad s \"\"\no bufCreate b\no bufWriteString r b pad fill\no bufSetPos r b zero\n"
                     "o bufReadUint16 skip b\no " +
                     c.read + " got b\n");
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], report(c.read, gbk("读取buf超出范围"), std::string("got=") + c.read + "(b);"));
        // Two bytes were consumed before the failing read. Starting from a position other than 0
        // tells "left unchanged" apart from "reset to the start".
        EXPECT_EQ(bufOf(*s, "b").getPos(), 2u);
        EXPECT_EQ(s->getOrderPos(), 4u);  // stays on the failing order
    }
}

TEST_F(QNHandleBufTest, FixedSizeStrings) {
    struct Case { const char* text; unsigned size; Bytes bytes; };
    // The size alone decides how many bytes are written. Shorter text is filled up with zeros,
    // "abcd" cut to 2 has no terminator, and size 0 writes nothing yet still counts as success.
    // The 600-byte row asks for far more padding than text.
    const Case cases[] = {
        {"ab", 4, {0x61, 0x62, 0, 0}}, {"abcd", 2, {0x61, 0x62}}, {"abc", 0, {}}, {"abc", 4, {0x61, 0x62, 0x63, 0}},
        {"", 600, Bytes(600, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = run(std::string("v b\nv r\nv t s \"") + c.text + "\"\nv size n " + std::to_string(c.size) +
                     "\no bufCreate b\no bufWriteString r b t size\n");
        EXPECT_TRUE(errors().empty());
        EXPECT_EQ(bufBytes(bufOf(*s, "b")), c.bytes);
        EXPECT_EQ(s->getVar("r")->toNumber(), 1);
    }

    // The buffer holds 61 00 62 63, since 25442 is 0x6362 stored low byte first. Reading four
    // bytes yields "a" because the text ends at the first zero. Reading one byte also yields "a",
    // although no terminator lies within that range.
    auto s = run(R"(
        v b
        v r
        v str
        v zero n 0
        v four n 4
        v one n 1
        v a n 97
        v z n 0
        v bc n 25442
        v str1
        o bufCreate b
        o bufWriteUint8 r b a
        o bufWriteUint8 r b z
        o bufWriteUint16 r b bc
        o bufSetPos r b zero
        o bufReadString str b four
        o bufSetPos r b zero
        o bufReadString str1 b one
    )");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(s->getVar("str")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("str")->toString(), "a");
    EXPECT_EQ(s->getVar("str1")->toString(), "a");
    EXPECT_EQ(bufOf(*s, "b").getPos(), 1u);

    // Setting the position to 4 grows the empty buffer to 5 bytes, so a read of 6 from position 0
    // misses by one. The failed read must leave both the position and the variable's old text
    // alone.
    s = run("v b\nv r\nv str s \"keep\"\nv six n 6\nv zero n 0\nv four n 4\no bufCreate b\n"
            "o bufSetPos r b four\no bufSetPos r b zero\no bufReadString str b six\n");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("bufReadString", gbk("读取buf超出范围"), "str=bufReadString(b,six);"));
    EXPECT_EQ(bufOf(*s, "b").getPos(), 0u);
    EXPECT_EQ(s->getVar("str")->toString(), "keep");
}

TEST_F(QNHandleBufTest, CountedStrings) {
    auto s = run(R"(
        v b
        v r
        v s1
        v s2
        v zero n 0
        v abc s "abc"
        v twelve n 12
        o bufCreate b
        o bufWriteUint32String r b abc
        o bufWriteUint32String r b twelve
        o bufSetPos r b zero
        o bufReadUint32String s1 b
        o bufReadUint32String s2 b
    )");
    EXPECT_TRUE(errors().empty());
    // The number 12 is converted to text before it is counted, so it takes count 3 and the bytes
    // of "12" with a terminator, and it comes back as a string.
    EXPECT_EQ(bufBytes(bufOf(*s, "b")), (Bytes{4, 0, 0, 0, 'a', 'b', 'c', 0, 3, 0, 0, 0, '1', '2', 0}));
    EXPECT_EQ(s->getVar("s1")->toString(), "abc");
    EXPECT_EQ(s->getVar("s2")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("s2")->toString(), "12");

    // The count reads but its bytes are missing: the position stays after it.
    s = run(R"(
        v b
        v r
        v str
        v zero n 0
        v ten n 10
        v three n 3
        v ab s "ab"
        o bufCreate b
        o bufWriteUint32 r b ten
        o bufWriteString r b ab three
        o bufSetPos r b zero
        o bufReadUint32String str b
    )");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("bufReadUint32String", gbk("读取buf超出范围"), "str=bufReadUint32String(b);"));
    EXPECT_EQ(bufOf(*s, "b").getPos(), 4u);
}

TEST_F(QNHandleBufTest, Positioning) {
    // Setting the position to p makes sure byte p exists, so the size becomes at least p + 1. From
    // size 2, position 2 gives size 3 and position 3 gives size 4. bufSetEnd then moves to 4,
    // which is the size itself, without adding a byte; the final content of four bytes confirms
    // that.
    auto s = run(R"(
        v b
        v r
        v n1
        v n2
        v p1
        v p2
        v end
        v three n 3
        o bufCreate b
        o bufWriteUint16 r b three
        o bufSize n1 b
        o bufSetPos r b n1
        o bufSize n2 b
        o bufGetPos p1 b
        o bufSetPos r b three
        o bufSetEnd end b
        o bufGetPos p2 b
    )");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(s->getVar("n1")->toNumber(), 2);
    EXPECT_EQ(s->getVar("n2")->toNumber(), 3);  // one zero byte more
    EXPECT_EQ(s->getVar("p1")->toNumber(), 2);
    EXPECT_EQ(s->getVar("end")->toNumber(), 1);  // success, not the position
    EXPECT_EQ(s->getVar("p2")->toNumber(), 4);   // setPos(3) grew it again
    EXPECT_EQ(bufBytes(bufOf(*s, "b")), (Bytes{3, 0, 0, 0}));

    // bufClear returns the same buffer, emptied, and position 1 then grows it to 2 bytes. Position
    // 4294967295 would need one byte more than the largest size allowed, so the order fails and
    // size and position keep the values they had before it.
    s = run(R"(
        v b
        v r
        v c
        v max n 4294967295
        v one n 1
        o bufCreate b
        o bufSetPos r b one
        o bufClear c b
        o bufSetPos r b one
        o bufSetPos r b max
    )");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("bufSetPos", gbk("buf大小超出4294967295字节"), "r=bufSetPos(b,max);"));
    EXPECT_EQ(s->getVar("c")->toHandle(), &bufOf(*s, "b"));
    EXPECT_EQ(bufOf(*s, "b").size(), 2u);
    EXPECT_EQ(bufOf(*s, "b").getPos(), 1u);
}

TEST_F(QNHandleBufTest, AppendCopiesFromOffsetAtTheDestinationPosition) {
    // The optional inputs after the source are an offset and a count. d1 holds "xxx" at position
    // 1, so "cdef" from offset 2 overwrites two bytes and extends the buffer to five. d2 takes two
    // bytes from offset 1, and d3, with neither input, takes everything.
    auto s = run(R"(
        v src
        v d1
        v d2
        v d3
        v r
        v zero n 0
        v one n 1
        v two n 2
        v abcdef s "abcdef"
        v six n 6
        v x n 120
        o bufCreate src
        o bufWriteString r src abcdef six
        o bufCreate d1
        o bufWriteUint8 r d1 x
        o bufWriteUint8 r d1 x
        o bufWriteUint8 r d1 x
        o bufSetPos r d1 one
        o bufAppend r d1 src two
        o bufCreate d2
        o bufAppend r d2 src one two
        o bufCreate d3
        o bufAppend r d3 src
    )");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(bufBytes(bufOf(*s, "d1")), (Bytes{'x', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(bufOf(*s, "d1").getPos(), 5u);
    EXPECT_EQ(bufBytes(bufOf(*s, "d2")), (Bytes{'b', 'c'}));
    EXPECT_EQ(bufBytes(bufOf(*s, "d3")), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    // The source sits at its end after its own write, yet all appends still found data: the source
    // position is neither used nor moved.
    EXPECT_EQ(bufOf(*s, "src").getPos(), 6u);
    EXPECT_EQ(s->getVar("r")->toNumber(), 1);
}

TEST_F(QNHandleBufTest, ScriptDataIsCopiedAtPositionZero) {
    // The listing writes 9 into a and then reads b. If the two shared storage, got would be 0x1209
    // instead of 0x1234. The byte 9 lands on the first input byte, which shows that the copy
    // starts at position 0.
    env.write("test/main.qns", R"(
        v a
        v b
        v r
        v x n 9
        v got
        o bufGetScriptData a
        o in b
        o bufWriteUint8 r a x
        o bufReadUint16 got b
    )");
    auto s = env.load("test/main.qns");
    const uint8_t input[] = {0x34, 0x12, 0x56};
    // The input has to be in place before run, because the orders fetch it while the script is
    // running.
    s->getInBuf().write(input, 3);
    s->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_NE(&bufOf(*s, "a"), &bufOf(*s, "b"));
    EXPECT_EQ(bufBytes(bufOf(*s, "a")), (Bytes{9, 0x12, 0x56}));
    EXPECT_EQ(s->getVar("got")->toNumber(), 0x1234);
    EXPECT_EQ(bufBytes(s->getInBuf()), (Bytes{0x34, 0x12, 0x56}));
}

TEST_F(QNHandleBufTest, BadInputsAreReported) {
    struct Case { const char* listing; std::string error; };
    // Shared start of each listing. It holds one order, so the failing order added from the table
    // has index 1, the value checked at the end of the loop.
    const std::string decl = "v b\nv r\nv n n 1\nv other\no bufCreate b\n";
    // Bad inputs fail in two ways. A number where a handle is needed is refused during conversion,
    // with the English text. A real handle that this script may not use passes conversion and is
    // refused by the library's own check, with a text that depends on the order and, for
    // bufAppend, on which side is wrong.
    const Case cases[] = {
        {"o bufReadUint8 r n\n", "test/main.qns api bufReadUint8() error:var type to handler type fail    r=bufReadUint8(n);"},
        {"o bufWriteUint8 r b\n", report("bufWriteUint8", tooFew("bufWriteUint8"), "r=bufWriteUint8(b);")},
        {"o pack r b\n", report("pack", tooFew("pack"), "r=pack(b);")},
        {"o bufReadString r b\n", report("bufReadString", tooFew("bufReadString"), "r=bufReadString(b);")},
        {"o bufWriteHandle r b n\n", "test/main.qns api bufWriteHandle() error:var type to handler type fail    r=bufWriteHandle(b,n);"},
        {"o bufSize r other\n", report("bufSize", gbk("无效buf"), "r=bufSize(other);")},
        {"o bufAppend r other b\n", report("bufAppend", gbk("无效目标buf"), "r=bufAppend(other,b);")},
        {"o bufAppend r b other\n", report("bufAppend", gbk("无效源buf"), "r=bufAppend(b,other);")},
    };
    // `other` holds a buffer of an unrelated script.
    env.write("test/other.qns", "v x\no bufCreate x\n");
    // This script stays alive through the whole loop, so the foreign handle points to a live
    // buffer and is refused for belonging elsewhere, not for being stale.
    auto unrelated = env.load("test/other.qns");
    unrelated->run(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        env.frame.errors.clear();
        env.write("test/main.qns", decl + c.listing);
        auto s = env.load("test/main.qns");
        QNVar* other = s->getVar("other");
        // A handle from another script can't be produced by the listing, so it is planted between
        // load and run.
        other->setType(QNVar::kHandle);
        other->setValue(unrelated->getVar("x")->toHandle());
        s->run(0);
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_EQ(errors()[0], c.error);
        EXPECT_EQ(s->getOrderPos(), 1u);
    }
}

// The chain is top, mid, leaf, with leaf loaded from the same file as mid but parented to it.
// Access goes upward through more than one level and never down: leaf may use all three buffers,
// while top may not use mid's.
TEST_F(QNHandleBufTest, ScriptsSeeTheirAncestorsBuffersOnly) {
    env.write("test/top.qns", "v b\no bufCreate b\n");
    env.write("test/mid.qns", "v b\no bufCreate b\n");
    auto top = env.load("test/top.qns");
    top->run(0);
    auto mid = env.load("test/mid.qns", top.get());
    mid->run(0);
    auto leaf = env.load("test/mid.qns", mid.get());
    leaf->run(0);
    // Each script has its own library instance, so the answer to checkBuf depends on which script
    // is asked.
    auto lib = [](QNScript& s) { return static_cast<QNHandleBuf*>(s.getHandler("QNHandleBuf")); };
    qn::QNObject* topBuf = top->getVar("b")->toHandle();
    qn::QNObject* midBuf = mid->getVar("b")->toHandle();
    qn::QNObject* leafBuf = leaf->getVar("b")->toHandle();

    EXPECT_TRUE(lib(*leaf)->checkBuf(topBuf));
    EXPECT_TRUE(lib(*leaf)->checkBuf(midBuf));
    EXPECT_TRUE(lib(*leaf)->checkBuf(leafBuf));
    EXPECT_TRUE(lib(*mid)->checkBuf(topBuf));
    EXPECT_FALSE(lib(*mid)->checkBuf(leafBuf));
    EXPECT_FALSE(lib(*top)->checkBuf(midBuf));
    EXPECT_FALSE(lib(*top)->checkBuf(nullptr));

    // Through orders: the leaf writes into its grandparent's buffer.
    env.write("test/leaf.qns", "v r\nv x n 5\nv b\no bufWriteUint8 r b x\n");
    auto writer = env.load("test/leaf.qns", mid.get());
    writer->getVar("b")->setType(QNVar::kHandle);
    writer->getVar("b")->setValue(topBuf);
    writer->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(bufBytes(*static_cast<QNBuf*>(topBuf)), Bytes{5});

    // A reset releases the script's buffers: the parent's stay.
    const uint32_t midId = midBuf->getId();
    mid->quickReset();
    EXPECT_EQ(qn::QNObjectRegistry::find(midId), nullptr);
    EXPECT_FALSE(lib(*leaf)->checkBuf(midBuf));
    EXPECT_TRUE(lib(*leaf)->checkBuf(topBuf));
}

TEST_F(QNHandleBufTest, BuffersMadeAfterAResetAreNewOnes) {
    // More buffers than a reset keeps for reuse, one of them dirty past its
    // first block: after the reset every old one is gone, and the next run's
    // are empty, with identities never seen before.
    auto s = run(R"(
        v r
        v x n 7
        v a
        v b
        v c
        v d
        v e
        v f
        o bufCreate a
        o bufCreate b
        o bufCreate c
        o bufCreate d
        o bufCreate e
        o bufCreate f
        o bufWriteUint8 r a x
        o bufWriteUint8 r f x
    )");
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    auto lib = static_cast<QNHandleBuf*>(s->getHandler("QNHandleBuf"));
    std::vector<qn::QNObject*> oldHandles;
    std::vector<uint32_t> oldIds;
    for (const char* n : names) {
        oldHandles.push_back(s->getVar(n)->toHandle());
        oldIds.push_back(oldHandles.back()->getId());
    }
    // Filling b with 0xAB makes leftovers visible: if a reused block were not zeroed, those bytes
    // would show up when the buffers are grown to 2000 bytes below.
    static_cast<QNBuf*>(oldHandles[1])->write(Bytes(1500, 0xAB).data(), 1500);
    const std::size_t live = qn::QNObjectRegistry::liveCount();

    s->quickReset();
    EXPECT_EQ(qn::QNObjectRegistry::liveCount(), live - 6);
    // The old pointers are passed on only as addresses here. Dereferencing one, for example with
    // getId(), would touch a released object.
    for (std::size_t i = 0; i < oldIds.size(); ++i) {
        EXPECT_EQ(qn::QNObjectRegistry::find(oldIds[i]), nullptr) << names[i];
        EXPECT_EQ(qn::handleId(oldHandles[i]), 0u) << names[i];
        EXPECT_FALSE(lib->checkBuf(oldHandles[i])) << names[i];
    }

    while (s->run(0)) {
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(qn::QNObjectRegistry::liveCount(), live);
    for (const char* n : names) {
        SCOPED_TRACE(n);
        qn::QNObject* h = s->getVar(n)->toHandle();
        ASSERT_TRUE(lib->checkBuf(h));
        // Comparing addresses would prove nothing, because a new buffer may sit where an old one
        // was. The identity is what must differ, so that an id stored earlier can't lead to the
        // new buffer.
        EXPECT_EQ(std::count(oldIds.begin(), oldIds.end(), h->getId()), 0);
        EXPECT_EQ(qn::QNObjectRegistry::find(h->getId()), h);
        QNBuf& buf = *static_cast<QNBuf*>(h);
        const bool written = std::string(n) == "a" || std::string(n) == "f";
        EXPECT_EQ(bufBytes(buf), written ? Bytes{7} : Bytes{});
        EXPECT_EQ(buf.getPos(), written ? 1u : 0u);
        // Grown again, a kept block reads as zeros like a new one.
        buf.setPos(1999);
        Bytes expected(2000, 0);
        if (written) expected[0] = 7;
        EXPECT_EQ(bufBytes(buf), expected);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A buffer waiting for reuse is poisoned: reading it through a stale
// pointer is reported as a freed one would be.
TEST_F(QNHandleBufTest, AKeptBufferCannotBeReadThroughAStalePointer) {
    // The size read goes through a volatile variable so that the compiler can't drop it.
    // EXPECT_DEATH runs the statement in a child process and matches the sanitizer's message
    // there, which leaves this process running.
    auto s = run("v b\no bufCreate b\n");
    auto* stale = static_cast<QNBuf*>(s->getVar("b")->toHandle());
    s->quickReset();
    EXPECT_DEATH(
        {
            volatile uint32_t size = stale->size();
            (void)size;
        },
        "use-after-poison");
}

// What a waiting buffer still owns (its kept block, its block table) is not
// a leak, though the buffer is poisoned: a leak check made meanwhile, as the
// fuzzers make one after every input, finds nothing.
TEST_F(QNHandleBufTest, AKeptBufferLeaksNothingWhileItWaits) {
    // Position 5000 makes the buffer own heap storage when the reset takes it. By default the leak
    // checker does not follow pointers found in poisoned memory, so that storage would be reported
    // unless it is accounted for in another way. The recoverable check returns nonzero on a leak
    // instead of ending the process.
    auto s = run("v b\nv r\nv at n 5000\no bufCreate b\no bufSetPos r b at\n");
    s->quickReset();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif

TEST_F(QNHandleBufTest, BuffersDieWithTheirScript) {
    auto s = run("v b\nv c\no bufCreate b\no bufCreate c\n");
    // Only the ids are kept, because the registry can be asked about them after the script and
    // both buffers are gone.
    const uint32_t ids[] = {s->getVar("b")->toHandle()->getId(), s->getVar("c")->toHandle()->getId()};
    s.reset();
    for (uint32_t id : ids) EXPECT_EQ(qn::QNObjectRegistry::find(id), nullptr);
}

// The variable still holds the destroyed array's address.
TEST_F(QNHandleBufTest, DestroyedHandleTravelsAsNull) {
    auto s = run(R"(
        v a
        v b
        v r
        o arrCreate a
        o arrDestroy r a
        o bufCreate b
        o pack r b a
        o bufWriteHandle r b a
    )");
    EXPECT_TRUE(errors().empty());
    // Four zero bytes come from pack and four from bufWriteHandle: both treat the dead handle as
    // null, without an error.
    EXPECT_EQ(bufBytes(bufOf(*s, "b")), Bytes(8, 0));
}

// Compares names and their order, so adding, removing or moving an order in the library means
// changing this list too.
TEST(QNHandleBufTable, OrdersInRegistrationOrder) {
    const char* expected[] = {
        "bufGetScriptData", "in", "bufCreate", "bufAppend", "bufSize", "bufClear", "bufSetPos", "bufGetPos",
        "bufSetEnd", "bufFormat", "pack", "bufWriteUint8", "bufReadUint8", "bufWriteInt8", "bufReadInt8",
        "bufWriteUint16", "bufReadUint16", "bufWriteInt16", "bufReadInt16", "bufWriteUint32", "bufReadUint32",
        "bufWriteInt32", "bufReadInt32", "bufWriteFloat", "bufReadFloat", "bufWriteDouble", "bufReadDouble",
        "bufWriteString", "bufReadString", "bufWriteHandle", "bufReadHandle", "bufWriteUint32String",
        "bufReadUint32String",
    };
    QNHandleBuf library;
    std::vector<std::string> names;
    for (const qn::QNOrderEntry& e : library.orders()) {
        names.push_back(e.name);
        // Each remark starts with its own call form.
        EXPECT_NE(std::string(e.remark.utf8).find(std::string(e.name) + "("), std::string::npos) << e.name;
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST(QNHandleBufTable, EveryTextDecodesToItsReadableForm) {
    qntest::expectReadable(QNHandleBuf());
}
