/*
 * Tests the process-wide store, which owns global arrays and dictionaries and keeps values under
 * keys for scripts to share. One case calls the store directly; others run script listings and
 * read back the script's variables and the errors and traces gathered in the environment's frame.
 * The store is a singleton that outlives scripts and tests, so a value stays until it is removed
 * and test keys must not clash.
 */
#include "container/QNGlobal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/QNHandleCommon.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/GbkText.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNGlobal;
using qn::QNScript;
using qn::QNVar;

namespace {

// Expected messages are written in UTF-8 and converted for the library that reports them before
// they are compared.
std::string commonText(const char* utf8) { return qntest::libraryText(qn::QNHandleCommon(), utf8); }

}  // namespace

TEST(GlobalStoreTest, CommonOrdersEndWithTheGlobalValueOrders) {
    qn::QNHandleCommon library;
    std::vector<std::string> names;
    for (const qn::QNOrderEntry& e : library.orders()) names.push_back(e.name);
    qntest::expectReadable(library);
    // Stops the test if there are fewer than four names, since end() - 4 below would then point
    // before the first. Only the last four are fixed, so orders can be added ahead of them.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
              (std::vector<std::string>{"gSet", "gGet", "gRemove", "gExist"}));
}

TEST(GlobalStoreTest, OwnsGlobalArraysAndDictionaries) {
    QNGlobal& g = QNGlobal::getSingleton();
    qn::container::QNArr* arr = g.createArr();
    qn::container::QNDict* dict = g.createDict();
    EXPECT_TRUE(g.checkArr(arr));
    EXPECT_FALSE(g.checkArr(dict));
    EXPECT_EQ(g.findDict(dict), dict);
    EXPECT_EQ(g.findArr(dict), nullptr);
    qn::container::QNArr local;
    // An array the store did not create is refused, otherwise it would delete an object on the
    // stack.
    EXPECT_FALSE(g.destroyArr(&local));
    EXPECT_TRUE(g.destroyArr(arr));
    EXPECT_FALSE(g.checkArr(arr));
    EXPECT_TRUE(g.destroyDict(dict));
    // The address is stale by now, so the store must answer from its own records without reading
    // through it.
    EXPECT_FALSE(g.destroyDict(dict));
}

TEST(GlobalStoreTest, ValuesAreSharedBetweenScriptsUnderNumericOrTextKeys) {
    qntest::ScriptEnv env;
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
    // The writer stored under the number 3 and this script asks with the text "3": both must name
    // one element. An absent key gives an empty text and no error.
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
    EXPECT_EQ(reader->getVar("missing")->getType(), QNVar::kString);
    EXPECT_EQ(reader->getVar("missing")->toString(), "");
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
    // Only the handle used as a key is an error. Setting the untyped variable passes silently and
    // stores nothing, which is why gExist gives 0.
    ASSERT_EQ(env.frame.errors.size(), 1u);
    EXPECT_EQ(env.frame.errors[0], qntest::report("gSet", commonText("无效全局索引"), "r=gSet(buf,key);"));
    EXPECT_EQ(s->getVar("got")->toHandle(), s->getVar("buf")->toHandle());
    EXPECT_EQ(s->getVar("e")->toNumber(), 0);
    // The stored handle belongs to this script's buffer, so the entry is taken out before the
    // script goes.
    QNGlobal::getSingleton().getValues().remove(std::string("gtest.handle"));
}

// The variable still holds the destroyed array's address; its identity must
// not be read through it.
TEST(CommonOrdersTest, TraceOfADestroyedHandleIsTheNullHandle) {
    qntest::ScriptEnv env;
    auto s = env.runListing("v a\nv r\no arrCreate a\no trace r a\no arrDestroy r a\no trace r a\n");
    EXPECT_TRUE(env.frame.errors.empty());
    ASSERT_EQ(env.frame.traces.size(), 2u);
    // A live handle's number is not fixed, only that it differs from 0.
    EXPECT_NE(env.frame.traces[0], "[handle 0]");
    EXPECT_EQ(env.frame.traces[1], "[handle 0]");
}
