/*
 * Drives the dictionary library through script listings and checks the outcome in script
 * variables, traces, error texts and a direct dump of the container. Walks go through an iterator
 * made by dictIt, which has to be placed by dictBegin or dictEnd before it can be read. Further
 * tests follow key paths into nested dictionaries, change a dictionary under a live iterator,
 * build dictionaries from XML rows and run an example script. Errors and traces pile up in the
 * fixture's environment, so loops that read them clear them for each row.
 */
#include "container/QNHandleDict.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNDict.h"
#include "container/QNElement.h"
#include "container/QNGlobal.h"
#include "engine/platform/FileUtils.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/GbkText.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNHandleDict;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNDict;
using qntest::report;
using qntest::tooFew;

namespace {

std::string gbk(const char* utf8) { return qntest::libraryText(QNHandleDict(), utf8); }

// The cast is unchecked and the reference points into the script's data, so the variable must hold
// a dictionary and the script must outlive the result.
const QNDict& dictOf(QNScript& s, const char* var) { return *static_cast<const QNDict*>(s.getVar(var)->toHandle()); }

// "key=value" pairs in iteration order, read from the container as an
// oracle; a nested dictionary shows as {...}.
std::string dump(const QNDict& dict) {
    std::string out;
    // holdsNumber is asked first because an element held as a number has no variable to look at. A
    // handle is taken to be a dictionary: a nested array would be misread, and a dictionary
    // holding itself would recurse without end.
    auto add = [&out](const std::string& key, const qn::container::QNEntry& v) {
        if (!out.empty()) out += ' ';
        out += key + '=';
        if (!v.holdsNumber() && v.var()->getType() == QNVar::kHandle)
            out += '{' + dump(*static_cast<const QNDict*>(v.var()->toHandle())) + '}';
        else
            out += qn::container::element::textOf(v);
    };
    // Number keys come before text keys, the same order in which an iterator visits them.
    for (const auto& [key, v] : dict.getNumItems()) add(std::to_string(key), v);
    for (const auto& [key, v] : dict.getStrItems()) add(key, v);
    return out;
}

// The walk loop of a script after four orders that fill d: begin, then key,
// value and next until empty (loop at order 6, done at 14); traces receive
// each key then each value.
const char* kWalk = R"(
        o dictIt it
        o dictBegin r d it
        o dictItEmpty e it
        o if_goto r e done
        o dictItKey k it
        o trace r k
        o dictItVal val it
        o trace r val
        o dictNext r it
        o goto r loop
)";

class QNHandleDictTest : public testing::Test {
protected:
    std::unique_ptr<QNScript> run(const std::string& listing) { return env.runListing(listing); }
    const std::vector<std::string>& errors() const { return env.frame.errors; }
    const std::vector<std::string>& traces() const { return env.frame.traces; }

    qntest::ScriptEnv env;
};

}  // namespace

TEST_F(QNHandleDictTest, WalkVisitsNumericKeysThenTextKeys) {
    // Orders count from 0: the fill takes 0 to 3, dictIt is 4, dictBegin 5 and dictItEmpty 6,
    // where the loop starts. The goto is 13, so 14 lies past the last order and ends the script.
    // Another fill order would shift both loop and done.
    auto s = run(std::string(R"(
        v d
        v r
        v it
        v e
        v k
        v val
        v loop n 6
        v done n 14
        v three n 3
        v one n 1
        v a s "a"
        o dictCreate d
        o dictSet r d three a
        o dictSet r d one three
        o dictSet r d a one
        )") + kWalk);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    // Key 3 was set before key 1, yet 1 comes first: number keys are visited in ascending order,
    // not in the order of insertion.
    EXPECT_EQ(traces(), (std::vector<std::string>{"1", "3", "3", "a", "a", "1"}));
}

TEST_F(QNHandleDictTest, EndThenPreDesignatesTheLastElement) {
    struct Row {
        const char* fill;
        const char* expected;  // key after dictEnd + dictPre, then after one more dictPre
    };
    // dictEnd stands behind the last element, so the first dictPre reaches it: x in the first row,
    // since text keys follow number keys, and 2 in the second. Stepping back from the first
    // element raises no error but leads to the end again, where the key reads as 0.
    const Row rows[] = {
        {"o dictSet r d one x\no dictSet r d x x\n", "x 1"},
        {"o dictSet r d one x\no dictSet r d two x\n", "2 1"},
        {"o dictSet r d x x\n", "x 0"},  // before the first: the end, key 0
    };
    for (const Row& row : rows) {
        env.frame.errors.clear();
        env.frame.traces.clear();
        // The script is dropped right away; its traces and errors are read from the environment.
        run(std::string(R"(
            v d
            v r
            v it
            v k
            v one n 1
            v two n 2
            v x s "x"
            o dictCreate d
            )") + row.fill + R"(
            o dictIt it
            o dictEnd r d it
            o dictPre r it
            o dictItKey k it
            o trace r k
            o dictPre r it
            o dictItKey k it
            o trace r k
        )");
        EXPECT_TRUE(errors().empty()) << row.fill;
        std::string got;
        for (const std::string& t : traces()) got += (got.empty() ? "" : " ") + t;
        EXPECT_EQ(got, row.expected) << row.fill;
    }
}

TEST_F(QNHandleDictTest, NumericTextKeysAndExistence) {
    // The text 7 and the number 7 are one key, so a value set under seven is read with n7. The
    // text 07 is a key of its own: it does not exist at first, and once set it survives the
    // removal of 7, which leaves a size of 1.
    auto s = run(R"(
        v d
        v r
        v seven s "7"
        v n7 n 7
        v o7 s "07"
        v x s "x"
        v got
        v e1
        v e2
        v e3
        v size
        o dictCreate d
        o dictSet r d seven x
        o dictGet got d n7
        o dictExist e1 d o7
        o dictExist e2 d seven
        o dictSet r d o7 x
        o dictRemove r d n7
        o dictExist e3 d seven
        o dictSize size d
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("got")->toString(), "x");
    EXPECT_EQ(s->getVar("e1")->toNumber(), 0);
    EXPECT_EQ(s->getVar("e2")->toNumber(), 1);
    EXPECT_EQ(s->getVar("e3")->toNumber(), 0);
    EXPECT_EQ(s->getVar("size")->toNumber(), 1);
}

TEST_F(QNHandleDictTest, KeyPathReadsNestedDictionariesAndRefsWriteThrough) {
    // dictGet with two keys goes from d to hero and then to hp. The outer dictionary holds a
    // handle, not a copy, so writing 50 through ref shows when hero is read directly.
    auto s = run(R"(
        v d
        v hero
        v r
        v hp
        v ref
        v khero s "hero"
        v khp s "hp"
        v hundred n 100
        v fifty n 50
        v now
        o dictCreate d
        o dictCreate hero
        o dictSet r hero khp hundred
        o dictSet r d khero hero
        o dictGet hp d khero khp
        o dictGetRef ref d khero khp
        o = ref fifty
        o dictGet now hero khp
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("hp")->getType(), QNVar::kNumber);
    // dictGet copied the value before the write through ref, so hp keeps 100.
    EXPECT_EQ(s->getVar("hp")->toNumber(), 100);
    EXPECT_EQ(s->getVar("now")->toNumber(), 50);
}

TEST_F(QNHandleDictTest, Errors) {
    struct Row {
        const char* order;
        std::string expected;
    };
    // d holds a = 1 (number) and h = a dictionary without b.
    const Row rows[] = {
        {"o dictGet r d ka kb",
         "test/main.qns api dictGet() error:var type to handler type fail    r=dictGet(d,ka,kb);"},
        {"o dictGet r d kh kb", report("dictGet", gbk("字典索引查找失败"), "r=dictGet(d,kh,kb);")},
        {"o dictGet r d kb", report("dictGet", gbk("字典索引查找失败"), "r=dictGet(d,kb);")},
        {"o dictGetRef r d kb", report("dictGetRef", gbk("字典索引查找失败"), "r=dictGetRef(d,kb);")},
        {"o dictGet r d none", report("dictGet", gbk("无效字典索引"), "r=dictGet(d,none);")},
        {"o dictSet r d none ka", report("dictSet", gbk("无效字典索引"), "r=dictSet(d,none,ka);")},
        {"o dictExist r d d", report("dictExist", gbk("无效字典索引"), "r=dictExist(d,d);")},
        {"o dictSize r buf", report("dictSize", gbk("无效字典"), "r=dictSize(buf);")},
        {"o dictBegin r buf it", report("dictBegin", gbk("无效字典"), "r=dictBegin(buf,it);")},
        {"o dictBegin r d d", report("dictBegin", gbk("无效字典迭代器"), "r=dictBegin(d,d);")},
        {"o dictNext r d", report("dictNext", gbk("无效字典迭代器"), "r=dictNext(d);")},
        {"o dictItKey r it", report("dictItKey", gbk("无效字典"), "r=dictItKey(it);")},
        {"o dictItVal r it", report("dictItVal", gbk("无效字典"), "r=dictItVal(it);")},
        {"o dictCreateFromXml r buf ka", report("dictCreateFromXml", gbk("无效xml句柄"), "r=dictCreateFromXml(buf,ka);")},
        {"o dictGet r d", report("dictGet", tooFew("dictGet"), "r=dictGet(d);")},
    };
    // A path through a fails on conversion because a holds the number 1, while h is a dictionary
    // and fails the lookup of b. dictIt alone ties the iterator to no dictionary, so reading it
    // before dictBegin reports an invalid dictionary; passing d as the iterator reports an invalid
    // iterator.
    for (const Row& row : rows) {
        env.frame.errors.clear();
        run(std::string(R"(
            v d
            v h
            v it
            v buf
            v r
            v ka s "a"
            v kb s "b"
            v kh s "h"
            v one n 1
            v none
            o dictCreate d
            o dictCreate h
            o dictSet r d ka one
            o dictSet r d kh h
            o dictIt it
            o bufCreate buf
            )") + row.order + "\n");
        ASSERT_EQ(errors().size(), 1u) << row.order;
        EXPECT_EQ(errors()[0], row.expected);
    }
}

TEST_F(QNHandleDictTest, IteratorAtTheEndReadsEmpty) {
    // k starts as a text and val as a number, the opposite of what the end gives, so a read that
    // left them alone would show. At the end the key is the number 0 and the value an empty text,
    // without an error.
    auto s = run(R"(
        v d
        v r
        v it
        v k s "unchanged"
        v val n 5
        v e
        v one n 1
        o dictCreate d
        o dictSet r d one one
        o dictIt it
        o dictEnd r d it
        o dictItKey k it
        o dictItVal val it
        o dictItEmpty e it
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("k")->getType(), QNVar::kNumber);
    EXPECT_EQ(s->getVar("k")->toNumber(), 0);
    EXPECT_EQ(s->getVar("val")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("val")->toString(), "");
    EXPECT_EQ(s->getVar("e")->toNumber(), 1);
}

// Iterators are not told by the orders that change their dictionary; they
// must still never reach freed elements.
TEST_F(QNHandleDictTest, IteratorsOnRemovedClearedOrDestroyedElements) {
    struct Row {
        const char* change;
        const char* read;  // what the iterator then reports
    };
    // The iterator stands on key 1 when the change is made. Losing that element, by dictRemove or
    // dictClear, makes it read like the end, key 0 and empty value; removing key 2 leaves it on 1.
    const Row rows[] = {
        {"o dictRemove r d one", "0 empty"},
        {"o dictRemove r d two", "1 x"},  // another element: unaffected
        {"o dictClear r d", "0 empty"},
    };
    for (const Row& row : rows) {
        env.frame.errors.clear();
        env.frame.traces.clear();
        // The closing dictNext and dictPre check that an iterator whose element is gone can still
        // be moved without an error.
        auto s = run(std::string(R"(
            v d
            v r
            v it
            v k
            v val
            v one n 1
            v two n 2
            v x s "x"
            v y s "y"
            v emptyText s "empty"
            o dictCreate d
            o dictSet r d one x
            o dictSet r d two y
            o dictIt it
            o dictBegin r d it
            )") + row.change + R"(
            o dictItKey k it
            o trace r k
            o dictItVal val it
            o dictNext r it
            o dictPre r it
        )");
        EXPECT_TRUE(errors().empty()) << row.change;
        const std::string val = s->getVar("val")->toString();
        EXPECT_EQ(traces()[0] + " " + (val.empty() ? "empty" : val), row.read) << row.change;
    }

    env.frame.errors.clear();
    // A destroyed dictionary differs from a cleared one: dictNext and dictPre still pass quietly
    // and dictItEmpty gives 1, but reading the value is an error. That read comes last so that e
    // is set before it.
    auto s = run(R"(
        v d
        v r
        v it
        v e
        v one n 1
        o dictCreate d
        o dictSet r d one one
        o dictIt it
        o dictBegin r d it
        o dictDestroy r d
        o dictNext r it
        o dictPre r it
        o dictItEmpty e it
        o dictItVal r it
    )");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("dictItVal", gbk("无效字典"), "r=dictItVal(it);"));
    EXPECT_EQ(s->getVar("e")->toNumber(), 1);
}

TEST_F(QNHandleDictTest, RowDictionariesFromXml) {
    struct Row {
        const char* xml;
        const char* args;  // inputs after the document
        const char* expected;
    };
    // Each row becomes a dictionary of its fields, stored under the text of the field named by the
    // first argument. The second argument, if given, limits the rows by element name; without it,
    // other counts as a row too and yields k2. The repeated field n ends as one entry with empty
    // text.
    const Row rows[] = {
        {"<t><row><id>1001</id><name>sword</name></row><row><id>1002</id><name>shield</name></row></t>", "kid",
         "1001={id=1001 name=sword} 1002={id=1002 name=shield}"},
        // Rows without the key field, or with an empty one, are skipped.
        {"<t><row><name>a</name></row><row><id></id><name>b</name></row><row><id/></row>"
         "<row><id>x</id><n a='1'>v<deep>d</deep></n><n/></row></t>",
         "kid", "x={id=x n=}"},
        // Only rows of the given name; a later row of the same key wins.
        {"<t><row><id>k</id><v>1</v></row><other><id>k</id><v>2</v></other><row><id>k</id><v>3</v></row></t>",
         "kid krow", "k={id=k v=3}"},
        {"<t><row><id>k</id><v>1</v></row><other><id>k2</id></other></t>", "kid", "k={id=k v=1} k2={id=k2}"},
        {"<t/>", "kid", ""},
    };
    for (const Row& row : rows) {
        env.frame.errors.clear();
        // The listing opens this file as data.xml.xml, so the two names must be changed together.
        env.writeXml("data.xml", row.xml);
        auto s = run(std::string(R"(
            v r
            v xml
            v d
            v path s "data.xml.xml"
            v kid s "id"
            v krow s "row"
            o xmlCreateFromFile xml path
            o dictCreateFromXml d xml )") + row.args + "\n");
        ASSERT_TRUE(errors().empty()) << row.xml << ": " << errors()[0];
        EXPECT_EQ(dump(dictOf(*s, "d")), row.expected) << row.xml;
    }
}

TEST_F(QNHandleDictTest, DestroyingTheOuterRowDictionaryKeepsTheRows) {
    env.writeXml("data.xml", "<t><row><id>1</id><v>a</v></row></t>");
    // The row is filed under the id text 1 and found with the number 1. Destroying d leaves the
    // row dictionary usable, so v can still be read from it, and inner needs its own dictDestroy.
    // A second one on the same handle raises no error.
    auto s = run(R"(
        v r
        v xml
        v d
        v inner
        v v
        v path s "data.xml.xml"
        v kid s "id"
        v one n 1
        v kv s "v"
        o xmlCreateFromFile xml path
        o gDictCreateFromXml d xml kid
        o dictGet inner d one
        o dictDestroy r d
        o dictGet v inner kv
        o dictDestroy r inner
        o dictDestroy r inner
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("v")->toString(), "a");
    // Both were made as global dictionaries, so it is the destroy orders that ended them; the
    // script is still alive here.
    EXPECT_FALSE(qn::QNGlobal::getSingleton().checkDict(s->getVar("d")->toHandle()));
    EXPECT_FALSE(qn::QNGlobal::getSingleton().checkDict(s->getVar("inner")->toHandle()));
}

TEST_F(QNHandleDictTest, HelloExampleReadsItsItemTable) {
    // Without QN_SOURCE_DIR the example is looked for below the current directory, so the test
    // then has to be started from the source root.
    const char* root = std::getenv("QN_SOURCE_DIR");
    engine::FileUtils::getInstance().setSearchPaths({std::string(root ? root : ".") + "/examples/hello"});
    auto s = env.load("script/hello/main.qns");
    // A single run has to produce the traces checked below; the script is not given a second turn.
    s->run(0);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    auto at = std::find(traces().begin(), traces().end(), "item 1002: shield");
    ASSERT_NE(at, traces().end());
    // The three row names must come directly after the item line and in this order; other traces
    // of the example are not compared.
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 4),
              (std::vector<std::string>{"  row sword", "  row shield", "  row bow"}));
}

TEST(QNHandleDictTable, RegisteredInTableOrderWithReadableTexts) {
    // The list is compared in order, so a new script order has to be inserted where it is
    // registered.
    const std::vector<std::string> names = {
        "gDictCreate", "dictDestroy", "pDictCreate", "dictCreate", "dictSize", "dictClear", "dictSet",
        "dictGet", "dictExist", "dictRemove", "dictGetRef", "dictIt", "dictBegin", "dictEnd", "dictNext",
        "dictPre", "dictItEmpty", "dictItKey", "dictItVal", "gDictCreateFromXml", "pDictCreateFromXml",
        "dictCreateFromXml"};
    QNHandleDict library;
    qntest::ScriptEnv env;
    QNScript script(&env.frame);
    ASSERT_NE(script.getHandler("QNHandleDict"), nullptr);
    EXPECT_EQ(qntest::registeredOrders(library, script), names);
    qntest::expectReadable(library);
}
