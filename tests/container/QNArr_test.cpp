/*
 * Exercises an array that has an indexed part, which may contain gaps, beside a named part: how a
 * key chooses between them, how a write adapts to the type an element already has, and what
 * searching, splitting and removing do. It also checks that references into elements survive
 * growth and shifting but detach when their element goes, and that a handle element does not own
 * its object. number() builds the values to search for, and dump() turns the indexed part into one
 * comparable line.
 */
#include "container/QNArr.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNVar.h"

using qn::QNVar;
using qn::container::QNArr;

namespace {

std::unique_ptr<QNVar> number(double x) {
    auto v = std::make_unique<QNVar>();
    // The type goes first, because a variable of type kNone ignores a value, as the end of
    // DestroyedElementDetachesReferences shows.
    v->setType(QNVar::kNumber);
    v->setValue(x);
    return v;
}

// Indexed part as text: empty entries as "-", handles as "#".
std::string dump(const QNArr& arr) {
    std::string out;
    for (uint32_t i = 0; i < arr.size(); ++i) {
        if (i) out += ',';
        // Null marks a gap. An entry that holds a plain number is recognised before var() is asked
        // for its type.
        const qn::container::QNEntry* e = arr.find(i);
        if (!e)
            out += '-';
        else if (!e->holdsNumber() && e->var()->getType() == QNVar::kHandle)
            out += '#';
        else
            out += qn::container::element::textOf(*e);
    }
    return out;
}

}  // namespace

TEST(QNArr, SetPastTheEndLeavesEmptyEntriesThatFindSkips) {
    QNArr arr;
    arr.set(5u, 3.0);
    EXPECT_EQ(arr.size(), 6u);
    EXPECT_EQ(arr.get(2u), nullptr);
    EXPECT_EQ(dump(arr), "-,-,-,-,-,3");
    // A start value that is not the answer, so a search that succeeds without writing the index
    // would show.
    uint32_t index = 99;
    ASSERT_TRUE(arr.findUint32Key(index, number(3).get()));
    EXPECT_EQ(index, 5u);
}

TEST(QNArr, RemoveShiftsLaterElementsDown) {
    QNArr arr;
    arr.push("a");
    arr.push("b");
    arr.push("c");
    arr.remove(1u);
    EXPECT_EQ(dump(arr), "a,c");
    arr.remove(7u);  // out of range: nothing
    // The text "0" acts as index 0 here, so "a" goes and "c" is left.
    arr.remove("0");
    EXPECT_EQ(dump(arr), "c");
}

TEST(QNArr, NumericTextKeysAreIndexesOthersAreNamed) {
    struct Row {
        const char* key;
        bool indexed;
    };
    // Text counts as an index only in plain decimal form, without sign, space, leading zero or
    // fraction. So "07" and "7" stay two different keys, and 2147483648, which is 2^31, is already
    // a name.
    const Row rows[] = {{"0", true},    {"7", true},   {"07", false}, {"+7", false},
                        {" 7", false},  {"7.0", false}, {"-1", false}, {"", false},
                        {"2147483648", false}, {"name", false}};
    for (const Row& r : rows) {
        QNArr arr;
        arr.set(std::string(r.key), 1.0);
        // size() covers the indexed part alone, so a named key leaves it at 0.
        EXPECT_EQ(arr.size() > 0, r.indexed) << r.key;
        ASSERT_NE(arr.get(std::string(r.key)), nullptr) << r.key;
        EXPECT_EQ(arr.getNamedItems().size(), r.indexed ? 0u : 1u) << r.key;
    }
    QNArr arr;
    arr.set("3", "x");
    EXPECT_EQ(arr.size(), 4u);
    EXPECT_EQ(arr.get(3u)->toString(), "x");
}

TEST(QNArr, ExistingElementsKeepTheirType) {
    QNArr arr;
    QNArr other;
    arr.push("text");
    arr.push(5.0);
    arr.push(&other);
    arr.set(0u, 12.0);       // number into string: its text
    arr.set(1u, "3.5");      // string into number: parsed
    arr.set(2u, 1.0);        // number into handle: unchanged
    arr.set(0u, &other);     // handle into string: unchanged
    EXPECT_EQ(arr.get(0u)->getType(), QNVar::kString);
    EXPECT_EQ(arr.get(0u)->toString(), "12");
    EXPECT_EQ(arr.get(1u)->toNumber(), 3.5);
    EXPECT_EQ(arr.get(2u)->toHandle(), &other);
    arr.remove(0u);
    arr.set(0u, 1.0);  // the entry that moved down is the number element
    EXPECT_EQ(arr.get(0u)->toNumber(), 1.0);
}

TEST(QNArr, PushAndSetOfAVarFollowItsType) {
    QNArr arr;
    QNVar none;
    arr.push(&none);
    arr.set(3u, &none);
    // Neither call stored anything or left gaps; set(3u) with a real value would have made the
    // size 4.
    EXPECT_EQ(arr.size(), 0u);
    auto target = number(4);
    QNVar ref;
    ref.ref(*target, false);
    // The element takes the target's value and type and is not itself a reference.
    arr.push(&ref);
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr.get(0u)->getType(), QNVar::kNumber);
    EXPECT_FALSE(arr.get(0u)->isRef());
}

TEST(QNArr, FindMatchesSameTypeAndValue) {
    QNArr arr;
    QNArr handleTarget;
    arr.push("1");
    arr.push(-0.0);
    arr.push(&handleTarget);
    arr.set("name", 1.0);
    arr.set("another", 1.0);

    auto one = number(1), zero = number(0), nan = number(NAN);
    QNVar none;
    QNVar handle;
    handle.setType(QNVar::kHandle);
    handle.setValue(&handleTarget);
    uint32_t index = 77;
    EXPECT_FALSE(arr.findUint32Key(index, one.get()));  // "1" is a string
    EXPECT_TRUE(arr.findUint32Key(index, zero.get()));   // -0 == 0
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(arr.findUint32Key(index, &handle));
    EXPECT_EQ(index, 2u);
    // Put back to a value no element has, so the last check proves that failed searches leave the
    // index untouched.
    index = 77;
    EXPECT_FALSE(arr.findUint32Key(index, nan.get()));
    EXPECT_FALSE(arr.findUint32Key(index, &none));
    EXPECT_EQ(index, 77u);

    std::string key;
    // Both names hold 1 and "name" was set first, yet "another" is found, so insertion order does
    // not matter.
    ASSERT_TRUE(arr.findStringKey(key, one.get()));
    EXPECT_EQ(key, "another");  // key order
}

TEST(QNArr, SplitDropsEmptyTokensAndKeepsExistingElements) {
    struct Row {
        const char* text;
        const char* delimiters;
        const char* expected;
    };
    // Each character of the delimiters separates on its own, so "; " cuts "a;b c" twice. Without
    // delimiters the whole text is one element.
    const Row rows[] = {
        {",a,,b,", ",", "a,b"}, {"a b", " ", "a,b"}, {"a;b c", "; ", "a,b,c"},
        {"", ",", ""},          {",,,", ",", ""},    {"abc", "", "abc"},
    };
    for (const Row& r : rows) {
        QNArr arr;
        arr.fromSplitString(r.text, r.delimiters);
        EXPECT_EQ(dump(arr), r.expected) << r.text;
    }
    // Splitting appends: the tokens follow the "x" that is already there.
    QNArr arr;
    arr.push("x");
    arr.fromSplitString("y,z", ",");
    EXPECT_EQ(dump(arr), "x,y,z");
}

TEST(QNArr, RemovingAHandleElementLeavesTheObjectAlive) {
    auto inner = std::make_unique<QNArr>();
    inner->push(1.0);
    {
        // The same object is put in both parts, then dropped by remove(), clear() and the
        // destructor at the end of this block. If an element owned it, the check after the block
        // would read a freed object.
        QNArr outer;
        outer.push(inner.get());
        outer.set("n", inner.get());
        outer.remove(0u);
        outer.clear();
    }
    EXPECT_EQ(inner->size(), 1u);
}

TEST(QNArr, DestroyedElementDetachesReferences) {
    QNArr arr;
    arr.push(2.0);
    QNVar ref;
    ref.ref(*arr.get(0u), true);
    EXPECT_EQ(ref.toNumber(), 2.0);
    // Writing to the reference changes the element itself, not a copy.
    ref.setValue(5.0);
    EXPECT_EQ(arr.get(0u)->toNumber(), 5.0);
    arr.remove(0u);
    EXPECT_EQ(ref.getType(), QNVar::kNone);
    ref.setValue(1.0);  // ignored, no fault
}

// Elements keep their place in memory while the array grows, shifts and
// reuses the room of removed ones, so references made into them stay right.
TEST(QNArr, ReferencesIntoElementsSurviveGrowthRemovalAndReuse) {
    QNArr arr;
    arr.push(1.0);
    arr.push("text");
    QNVar first, second;
    first.ref(*arr.get(0u), false);
    second.ref(*arr.get(1u), false);
    // With the two elements from before this makes 5002. After remove(0u) the last index is 5000,
    // and the sets from 6000 on leave 5001 to 5999 as gaps, which is why index 5500 is null below.
    for (int i = 0; i < 5000; ++i) arr.push(static_cast<double>(i));
    arr.remove(0u);  // "text" moves to index 0
    EXPECT_EQ(first.getType(), QNVar::kNone);
    for (int i = 0; i < 100; ++i) arr.set(static_cast<uint32_t>(6000 + i), 2.0);  // new elements in freed room
    // The reference was made at index 1 and its element now sits at index 0. If a new element had
    // taken over its room, this write would land there instead.
    second.setValue("changed");
    EXPECT_EQ(arr.get(0u)->toString(), "changed");
    EXPECT_EQ(arr.get(6000u)->toNumber(), 2.0);
    EXPECT_EQ(arr.get(5500u), nullptr);
    arr.clear();
    // clear() detaches references just as removing a single element does.
    EXPECT_EQ(second.getType(), QNVar::kNone);
    arr.set(3u, "again");  // a cleared array fills again
    EXPECT_EQ(arr.size(), 4u);
    EXPECT_EQ(arr.get(3u)->toString(), "again");
}
