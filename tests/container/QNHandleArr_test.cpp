/*
 * Runs short script listings against the array library and compares what they leave behind: script
 * variables, array contents read directly from the container, and error texts collected by the
 * frame. Row tables repeat one listing with a different last order or argument. The lifetime tests
 * link several scripts, through a parent or through the global store, and end them in a chosen
 * order to see which arrays survive. Errors gather in the fixture's environment, so a check after
 * a later run also sees the earlier ones unless they were cleared.
 */
#include "container/QNHandleArr.h"

#include <sys/sysinfo.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNArr.h"
#include "container/QNGlobal.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/GbkText.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"

using qn::QNHandleArr;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNArr;
using qntest::report;
using qntest::tooFew;

#if defined(__SANITIZE_ADDRESS__)
// One compiler announces the sanitizer with a predefined macro, another through __has_feature. The
// feature test has its own nested #if because a preprocessor without __has_feature cannot parse
// the call, even behind defined() in the same condition.
#define QN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_TEST_ASAN 1
#endif
#endif

namespace {

std::string gbk(const char* utf8) { return qntest::libraryText(QNHandleArr(), utf8); }

// The indexed part of the array a script variable holds; "-" for an empty
// entry. Reads the container directly, as a test oracle.
std::string dump(QNScript& s, const char* var) {
    // The cast is unchecked, so the variable must hold an array handle.
    const QNArr* arr = static_cast<const QNArr*>(s.getVar(var)->toHandle());
    std::string out;
    for (uint32_t i = 0; i < arr->size(); ++i) {
        if (i) out += ',';
        const qn::container::QNEntry* e = arr->find(i);
        // A gap shows as -, while an element with empty text shows as nothing between its commas.
        // Size 4 with x at 1 and 3 gives -,x,-,x.
        out += e ? qn::container::element::textOf(*e) : "-";
    }
    return out;
}

class QNHandleArrTest : public testing::Test {
protected:
    // The caller owns the script and must keep it while reading its variables. Dropping the result
    // destroys the script at once, but its errors stay in the environment.
    std::unique_ptr<QNScript> run(const std::string& listing) { return env.runListing(listing); }
    const std::vector<std::string>& errors() const { return env.frame.errors; }

    qntest::ScriptEnv env;
};

}  // namespace

TEST_F(QNHandleArrTest, FillReadAndSearch) {
    // arrSet at index 5 of an empty array makes six entries, five of them empty, and size is read
    // at that point. The later pushes land at 6 and 7. The element called name lives outside the
    // indexes, so it does not shift them.
    auto s = run(R"(
        v a
        v r
        v x s "x"
        v y n 2
        v five n 5
        v two n 2
        v zero n 0
        v name s "name"
        v one n 1
        v size
        v got n 0
        v idx
        v key
        v missing
        o arrCreate a
        o arrSet r a five x
        o arrSize size a
        o arrFindNumberKey idx a x
        o arrSet r a name one
        o arrFindStringKey key a one
        o arrFindStringKey missing a y
        o arrPush r a y x
        o arrGet got a five
    )");
    // The streamed text is evaluated only when the check fails, so errors()[0] is not read from an
    // empty list.
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("size")->toNumber(), 6);
    EXPECT_EQ(s->getVar("idx")->toNumber(), 5);
    EXPECT_EQ(s->getVar("key")->toString(), "name");
    EXPECT_EQ(s->getVar("missing")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("missing")->toString(), "");
    EXPECT_EQ(dump(*s, "a"), "-,-,-,-,-,x,2,x");
    // arrGet retypes its result to the element's type.
    EXPECT_EQ(s->getVar("got")->getType(), QNVar::kString);
    EXPECT_EQ(s->getVar("got")->toString(), "x");
    EXPECT_EQ(s->getVar("r")->toNumber(), 1);
}

TEST_F(QNHandleArrTest, LookupErrors) {
    struct Row {
        const char* order;  // one line run after the array holds x at index 9
        std::string expected;
    };
    // With x at index 9, index 2 is a gap and 10 lies one past the end; both fail the lookup just
    // as the unknown name ghost does. A variable without a value, or an array used as the key, is
    // reported as an invalid index instead.
    const Row rows[] = {
        {"o arrGet r a two", report("arrGet", gbk("数组索引查找失败"), "r=arrGet(a,two);")},
        {"o arrGet r a ghost", report("arrGet", gbk("数组索引查找失败"), "r=arrGet(a,ghost);")},
        {"o arrGetRef r a ten", report("arrGetRef", gbk("数组索引查找失败"), "r=arrGetRef(a,ten);")},
        {"o arrGet r a none", report("arrGet", gbk("无效索引"), "r=arrGet(a,none);")},
        {"o arrSet r a none x", report("arrSet", gbk("无效索引"), "r=arrSet(a,none,x);")},
        {"o arrRemove r a a", report("arrRemove", gbk("无效索引"), "r=arrRemove(a,a);")},
        {"o arrSize r b", report("arrSize", gbk("无效数组"), "r=arrSize(b);")},
        {"o arrSub r b", report("arrSub", gbk("无效源数组"), "r=arrSub(b);")},
        {"o arrPush r a", report("arrPush", tooFew("arrPush"), "r=arrPush(a);")},
        // A non-handle where an array belongs: the value's conversion error.
        {"o arrSize r two", "test/main.qns api arrSize() error:var type to handler type fail    r=arrSize(two);"},
    };
    for (const Row& row : rows) {
        env.frame.errors.clear();
        run(std::string(R"(
            v a
            v b
            v r
            v two n 2
            v nine n 9
            v ten n 10
            v ghost s "ghost"
            v none
            v x s "x"
            o arrCreate a
            o bufCreate b
            o arrSet r a nine x
            )") + row.order + "\n");
        ASSERT_EQ(errors().size(), 1u) << row.order;
        EXPECT_EQ(errors()[0], row.expected);
    }
}

TEST_F(QNHandleArrTest, AnIndexTooLargeForMemoryIsAnErrorNotACrash) {
    // The last index, 2^32 - 1, asks for 2^32 entries of 16 bytes: 64 GiB,
    // refused by the allocator on a 64-bit machine with much less memory
    // than that, and always where size_t has 32 bits (there index + 1 once
    // wrapped to 0 and the element went before the table). A number key of
    // 2^32 or more saturates to that index.
#ifdef QN_TEST_ASAN
    GTEST_SKIP() << "the sanitizer's allocator ends the program instead of failing the allocation";
#endif
    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    // sysinfo counts in units of mem_unit bytes. The sum is made in double because the product can
    // exceed an unsigned long of 32 bits.
    const double total = (double(info.totalram) + double(info.totalswap)) * info.mem_unit;
    if (sizeof(void*) > 4 && total >= 30.0 * (1ull << 30)) GTEST_SKIP() << "enough memory to grow the array for real";
    for (const char* key : {"4294967295", "4294967296", "1e15", "1e300"}) {
        auto s = run(std::string(R"(
            v a
            v r
            v huge n )") + key + R"(
            v x s "x"
            o arrCreate a
            o arrPush r a x
            o arrSet r a huge x
        )");
        ASSERT_EQ(errors().size(), 1u) << key;
        EXPECT_EQ(errors()[0], report("arrSet", gbk("数组内存不足"), "r=arrSet(a,huge,x);")) << key;
        // The failed growth must leave the array as it was.
        EXPECT_EQ(dump(*s, "a"), "x") << key;
        env.frame.errors.clear();
    }
}

TEST_F(QNHandleArrTest, RemoveShiftsAndReferencesFollowTheElement) {
    // ref is bound to b at index 1. Removing index 0 moves b down, and the write through ref must
    // reach it there, giving B,c; a reference tied to the index would give b,B. Removing the
    // unknown name ghost raises no error.
    auto s = run(R"(
        v a
        v r
        v ref
        v zero n 0
        v one n 1
        v va s "a"
        v vb s "b"
        v vc s "c"
        v changed s "B"
        v ghost s "ghost"
        o arrCreate a
        o arrPush r a va vb vc
        o arrGetRef ref a one
        o arrRemove r a zero
        o = ref changed
        o arrRemove r a ghost
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(dump(*s, "a"), "B,c");
}

TEST_F(QNHandleArrTest, SubArraysCopyARange) {
    struct Row {
        const char* args;  // inputs after the source
        const char* expected;
    };
    // The first argument is the start; without it the whole array is copied. A range reaching past
    // the end is cut, so three ten gives just d, and a start past the end gives an empty array,
    // not an error. A zero as the second argument sets no limit.
    const Row rows[] = {
        {"one two", "b,c"}, {"two", "c,d"}, {"three ten", "d"}, {"nine", ""}, {"", "a,b,c,d"}, {"zero zero", "a,b,c,d"},
    };
    for (const Row& row : rows) {
        auto s = run(std::string(R"(
            v src
            v dest
            v r
            v zero n 0
            v one n 1
            v two n 2
            v three n 3
            v nine n 9
            v ten n 10
            v va s "a"
            v vb s "b"
            v vc s "c"
            v vd s "d"
            o arrCreate src
            o arrPush r src va vb vc vd
            o arrSub dest src )") + row.args + "\n");
        EXPECT_TRUE(errors().empty()) << row.args;
        EXPECT_EQ(dump(*s, "dest"), row.expected) << row.args;
        EXPECT_NE(s->getVar("dest")->toHandle(), s->getVar("src")->toHandle());
    }
}

TEST_F(QNHandleArrTest, SubArrayOfSparseSourceSkipsEmptyEntries) {
    // Gaps are carried over, so the elements keep indexes 1 and 3. The third arrSet has the text x
    // as its key and makes a named element, which the copy leaves out.
    auto s = run(R"(
        v src
        v dest
        v bad n 1
        v r
        v x s "x"
        v one n 1
        v three n 3
        o arrCreate src
        o arrSet r src one x
        o arrSet r src three x
        o arrSet r src x x
        o arrSub dest src
        o arrSub dest bad
    )");
    // The failing arrSub leaves its result variable alone, so dest still holds the first copy.
    EXPECT_EQ(dump(*s, "dest"), "-,x,-,x");
    const QNArr* dest = static_cast<const QNArr*>(s->getVar("dest")->toHandle());
    EXPECT_TRUE(dest->getNamedItems().empty());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("arrSub() error:"), std::string::npos);
}

TEST_F(QNHandleArrTest, SplitReplacesTheContentsAndGivesTheArray) {
    // The five pushed numbers show that strSplit drops the old contents. The text ,x,,y, has empty
    // pieces at both ends and in the middle; they are left out, giving x,y. In the split order, b
    // is both result and target.
    auto s = run(R"(
        v a
        v r
        v b
        v text s "a b"
        v space s " "
        v csv s ",x,,y,"
        v comma s ","
        v n n 1
        v sr
        o arrCreate a
        o arrPush r a n n n n n
        o strSplit sr a text space
        o arrCreate b
        o split b b csv comma
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(dump(*s, "a"), "a,b");
    EXPECT_EQ(s->getVar("sr")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("sr")->toHandle(), s->getVar("a")->toHandle());
    EXPECT_EQ(dump(*s, "b"), "x,y");
}

TEST_F(QNHandleArrTest, SplitOfAnElementOfTheSameArray) {
    // The text to split is element 0 of the array being filled, read through the reference e. It
    // has to be taken before the old contents go, because removing an element detaches its
    // references.
    auto s = run(R"(
        v a
        v r
        v e
        v zero n 0
        v text s "p,q"
        v comma s ","
        o arrCreate a
        o arrPush r a text
        o arrGetRef e a zero
        o strSplit r a e comma
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(dump(*s, "a"), "p,q");
}

// Lifetimes: a script sees its own arrays, its ancestors' and the global
// ones; p arrays belong to the top of the chain.
TEST_F(QNHandleArrTest, ChildSeesParentArraysButNotTheReverse) {
    // The parent stops at wait so that the child can fill proc in between. Index 1 is read before
    // index 0 because the latter leads to the expected error, and s2 must be set by then.
    env.write("test/parent.qns", R"(
        v tmp
        v proc
        v r
        v h
        v s1 n -1
        v s2 n -1
        v zero n 0
        v one n 1
        o arrCreate tmp
        o pArrCreate proc
        o wait r
        o arrGet h proc one
        o arrSize s2 h
        o arrGet h proc zero
        o arrSize s1 h
    )");
    env.write("test/child.qns", R"(
        v r
        v size
        v ctmp
        v cproc
        v tmp
        v proc
        v x s "x"
        o arrCreate ctmp
        o pArrCreate cproc
        o arrPush r cproc x
        o arrPush r proc ctmp cproc
        o arrSize size tmp
    )");
    auto parent = env.load("test/parent.qns");
    parent->run(0);  // up to the wait
    // Giving the parent here puts it at the top of the child's chain, so the child's pArrCreate
    // makes an array that belongs to the parent.
    auto child = env.load("test/child.qns", parent.get());
    // The child receives the parent's handles as a caller passes them.
    child->getVar("tmp")->setValue(*parent->getVar("tmp"));
    child->getVar("proc")->setValue(*parent->getVar("proc"));
    child->run(0);
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(child->getVar("size")->toNumber(), 0);

    parent->run(0);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("arrSize", gbk("无效数组"), "s1=arrSize(h);", "test/parent.qns"));
    EXPECT_EQ(parent->getVar("s2")->toNumber(), 1);

    auto* parentLib = static_cast<QNHandleArr*>(parent->getHandler("QNHandleArr"));
    // Fetched before the child goes, as its variables go with it. From here on the pointer serves
    // only as an identity to look up.
    const qn::QNObject* cproc = child->getVar("cproc")->toHandle();
    // This destroys the child script, while the reset below is a call on the parent script itself:
    // that object stays, so parentLib can still be asked.
    child.reset();
    EXPECT_TRUE(parentLib->checkArr(cproc));
    parent->reset();
    EXPECT_FALSE(parentLib->checkArr(cproc));
}

TEST_F(QNHandleArrTest, TemporaryArraysDieWithTheirScriptGlobalOnesByOrder) {
    auto writer = run(R"(
        v r
        v t
        v g
        v x s "x"
        v tkey s "gtest.arr.tmp"
        v gkey s "gtest.arr.global"
        o arrCreate t
        o gArrCreate g
        o arrPush r g x
        o gSet r tkey t
        o gSet r gkey g
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    // Ends the writer and with it the temporary array; the stored value remains and gGet still
    // finds it.
    writer.reset();
    auto reader = run(R"(
        v r
        v t
        v g
        v ts n -1
        v gs n -1
        v after n -1
        v tkey s "gtest.arr.tmp"
        v gkey s "gtest.arr.global"
        o gGet g gkey
        o arrSize gs g
        o arrDestroy r g
        o arrDestroy r g
        o gGet t tkey
        o arrSize ts t
    )");
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("arrSize", gbk("无效数组"), "ts=arrSize(t);"));
    EXPECT_EQ(reader->getVar("gs")->toNumber(), 1);
    // r comes from the second arrDestroy: destroying an array that is already gone gives 1 and no
    // error.
    EXPECT_EQ(reader->getVar("r")->toNumber(), 1);
    // The reader is still alive, so the global array is gone because of arrDestroy and not because
    // a script ended. The key still yields a value, but not a valid array.
    auto after = run(R"(
        v g
        v size n -1
        v gkey s "gtest.arr.global"
        o gGet g gkey
        o arrSize size g
    )");
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[1], report("arrSize", gbk("无效数组"), "size=arrSize(g);"));
    // The store is a singleton that outlives the fixture, so the keys are removed to keep them
    // from later tests in the same process.
    qn::QNGlobal::getSingleton().getValues().remove(std::string("gtest.arr.tmp"));
    qn::QNGlobal::getSingleton().getValues().remove(std::string("gtest.arr.global"));
}

TEST_F(QNHandleArrTest, DestroyIgnoresForeignHandlesAndSparesNestedArrays) {
    // arrDestroy on a buffer raises no error. Destroying outer frees just that array: inner, held
    // by its own variable, keeps its one element.
    auto s = run(R"(
        v r
        v outer
        v inner
        v buf
        v size n -1
        v x s "x"
        v zero n 0
        o arrCreate outer
        o arrCreate inner
        o arrPush r inner x
        o arrPush r outer inner
        o bufCreate buf
        o arrDestroy r buf
        o arrDestroy r outer
        o arrSize size inner
    )");
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(s->getVar("size")->toNumber(), 1);
}

TEST(QNHandleArrTable, RegisteredInTableOrderWithReadableTexts) {
    // The comparison depends on order, so a new script order belongs at the place in this list
    // where it is registered.
    const std::vector<std::string> names = {
        "gArrCreate", "arrDestroy", "pArrCreate", "arrCreate", "arrSize", "arrClear", "arrPush", "arrSet",
        "arrGet", "arrGetRef", "strSplit", "split", "arrSub", "pArrSub", "gArrSub", "arrRemove",
        "arrFindNumberKey", "arrFindStringKey"};
    QNHandleArr library;
    qntest::ScriptEnv env;
    QNScript script(&env.frame);
    ASSERT_NE(script.getHandler("QNHandleArr"), nullptr);
    EXPECT_EQ(qntest::registeredOrders(library, script), names);
    qntest::expectReadable(library);
}
