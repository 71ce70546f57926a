#include "util/QNCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    std::string from;
    std::string to;
};

TEST(QNCharsetTest, GbkToUtf8ReplacesWhatIsNotGbk) {
    const Row rows[] = {
        {"", ""},
        {"abc\n", "abc\n"},
        {"\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7", "你好，世界"},
        {"\xff", "\ufffd"},                                    // never a GBK byte
        {"\xc4", "\ufffd"},                                    // lead byte cut off at the end
        {"\x81 x", "\ufffd x"},                                // lead byte without a trail byte
        {"a\xc4\xe3\xff" "b\xba\xc3", "a你\ufffd" "b好"},        // good text on both sides
        {"\xb2\xce\xca\xfd\xb2\xbb\xd7\xe3\xc4", "参数不足\ufffd"},
        {"\xff\xfe", "\ufffd\ufffd"},                            // one mark a byte
    };
    for (const Row& r : rows) EXPECT_EQ(qn::gbkToUtf8(r.from), r.to) << r.from;
}

TEST(QNCharsetTest, Utf8ToGbkKeepsWhatDoesNotConvert) {
    const Row rows[] = {
        {"", ""},
        {"你好，世界", "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7"},
        {"\xc3(", "\xc3("},                                    // broken sequence
        {"\xe4\xbd", "\xe4\xbd"},                              // cut off at the end
        {"x\xf0\x9f\x98\x80y", "x\xf0\x9f\x98\x80y"},          // no GBK form
        {"好\xf0\x9f\x98\x80好", "\xba\xc3\xf0\x9f\x98\x80\xba\xc3"},
    };
    for (const Row& r : rows) EXPECT_EQ(qn::utf8ToGbk(r.from), r.to) << r.from;
}

// Long enough to need several passes through the conversion buffer, with bad
// bytes on the pass boundaries as well as inside.
TEST(QNCharsetTest, LongTextsRoundTrip) {
    std::string gbk, utf8, shown;
    for (int i = 0; i < 3000; ++i) {
        gbk += "\xc4\xe3\xba\xc3" "abc";
        utf8 += "你好abc";
        shown += "你好abc";
        if (i % 97 == 0) {
            gbk += '\xff';
            utf8 += '\xff';
            shown += "\ufffd";
        }
    }
    EXPECT_EQ(qn::gbkToUtf8(gbk), shown);
    EXPECT_EQ(qn::utf8ToGbk(utf8), gbk);
}

}  // namespace
