/*
 * Checks the store of global values from both sides: directly through its C++ methods, and through
 * the g-orders that scripts use. The script tests run one listing after another and read the
 * variables left in the finished script. The store is a singleton, so a value set by one script is
 * there for the next, and also for later tests in the same process unless it is removed.
 */
#include "frame/QNGlobal.h"

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/QNHandleCommon.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/ScriptEnv.h"

using qn::QNGlobal;
using qn::QNScript;
using qn::QNVar;

namespace {

// Looks a library text up by its readable form and returns the GBK bytes that error reports
// contain. ADD_FAILURE marks the test as failed without leaving the function, so an unknown text
// still yields an empty string.
std::string commonText(const char* utf8) {
    qn::QNHandleCommon library;
    for (const qn::QNText& t : library.texts())
        if (std::strcmp(t.utf8, utf8) == 0) return t.gbk;
    ADD_FAILURE() << "no text " << utf8;
    return {};
}

std::string fromGbk(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    // Three output bytes for each input byte are enough, since a two-byte GBK character becomes at
    // most three UTF-8 bytes. With 4 input bytes the buffer has 13; if they decode to 6 bytes,
    // outLeft ends at 7 and the string is cut to 13 - 7 = 6.
    std::string out(bytes.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* dst = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return "<not GBK>";
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

TEST(GlobalStoreTest, CommonOrdersEndWithTheGlobalValueOrders) {
    qn::QNHandleCommon library;
    std::vector<std::string> names;
    for (const qn::QNOrderEntry& e : library.orders()) {
        names.push_back(e.name);
        EXPECT_EQ(fromGbk(e.remark.gbk), e.remark.utf8) << e.name;
    }
    for (const qn::QNText& t : library.texts()) EXPECT_EQ(fromGbk(t.gbk), t.utf8);
    // Stops the test before `names.end() - 4` could point ahead of the first name.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"gSet", "gGet", "gRemove", "gExist"}));
}

TEST(GlobalStoreTest, OwnsGlobalArraysAndDictionaries) {
    QNGlobal& g = QNGlobal::getSingleton();
    qn::container::QNArr* arr = g.createArr();
    qn::container::QNDict* dict = g.createDict();
    EXPECT_TRUE(g.checkArr(arr));
    // Arrays and dictionaries are told apart: a dictionary's pointer is not accepted as an array,
    // although the store owns it.
    EXPECT_FALSE(g.checkArr(dict));
    EXPECT_EQ(g.findDict(dict), dict);
    EXPECT_EQ(g.findArr(dict), nullptr);
    qn::container::QNArr local;
    // An array the store did not create is refused, which matters here because this one lives on
    // the stack.
    EXPECT_FALSE(g.destroyArr(&local));
    EXPECT_TRUE(g.destroyArr(arr));
    EXPECT_FALSE(g.checkArr(arr));
    EXPECT_TRUE(g.destroyDict(dict));
    // Destroying the same dictionary twice is harmless to the caller: the second attempt just
    // returns false.
    EXPECT_FALSE(g.destroyDict(dict));
}

TEST(GlobalStoreTest, ValuesAreSharedBetweenScriptsUnderNumericOrTextKeys) {
    qntest::ScriptEnv env;
    // This script sets one value under the number 3 and one under a text key. The next script asks
    // for the text "3" and finds the first value, so a number and its text form are the same key.
    auto writer = env.runListing(R"(
        v r
        v three n 3
        v name s "gtest.name"
        v val s "hero"
        v num n 2.5
        o gSet r three val
        o gSet r name num
    )");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(writer->getVar("r")->toNumber(), 1);
    auto reader = env.runListing(R"(
        v r
        v a
        v b n 0
        v missing
        v e1
        v e2
        v three s "3"
        v name s "gtest.name"
        v nokey s "gtest.absent"
        o gGet a three
        o gGet b name
        o gGet missing nokey
        o gExist e1 three
        o gRemove r three
        o gExist e2 three
    )");
    EXPECT_TRUE(env.frame.errors.empty());
    EXPECT_EQ(reader->getVar("a")->toString(), "hero");
    // The result takes the stored value's type, not its own.
    EXPECT_EQ(reader->getVar("b")->getType(), QNVar::kNumber);
    EXPECT_EQ(reader->getVar("b")->toNumber(), 2.5);
    // An absent key is no error; the result becomes an empty string.
    EXPECT_EQ(reader->getVar("missing")->getType(), QNVar::kString);
    EXPECT_EQ(reader->getVar("missing")->toString(), "");
    // The two existence checks stand on either side of the gRemove, hence 1 and then 0.
    EXPECT_EQ(reader->getVar("e1")->toNumber(), 1);
    EXPECT_EQ(reader->getVar("e2")->toNumber(), 0);
}

TEST(GlobalStoreTest, HandleValuesAndBadKeys) {
    qntest::ScriptEnv env;
    auto s = env.runListing(R"(
        v r
        v buf
        v got
        v none
        v key s "gtest.handle"
        v nothing s "gtest.untyped"
        v e
        o bufCreate buf
        o gSet r key buf
        o gGet got key
        o gSet r nothing none
        o gExist e nothing
        o gSet r buf key
    )");
    // The single error belongs to the last order, which uses a buffer handle as key. Setting an
    // untyped value is not reported, but it leaves no entry either, as the 0 in `e` shows.
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_EQ(env.frame.errors[0],
              "test/main.qns api gSet() " + commonText("无效全局索引") + "    r=gSet(buf,key);");
    EXPECT_EQ(s->getVar("got")->toHandle(), s->getVar("buf")->toHandle());
    EXPECT_EQ(s->getVar("e")->toNumber(), 0);
    // The store outlives this test and its script, so the entry with the script's buffer handle is
    // taken out by hand.
    QNGlobal::getSingleton().getValues().remove(std::string("gtest.handle"));
}
