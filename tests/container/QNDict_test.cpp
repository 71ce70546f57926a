#include "container/QNDict.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "container/QNArr.h"
#include "runtime/QNVar.h"

using qn::QNVar;
using qn::container::QNArr;
using qn::container::QNDict;
using qn::container::QNDictIterator;

namespace {

std::string keyOf(const QNDictIterator& it) {
    if (!it) return "<end>";
    if (it.keyString()) return it.keyString();
    return std::to_string(it.keyUint32());
}

std::string walk(QNDict& dict) {
    std::string out;
    for (QNDictIterator it = dict.begin(); it; ++it) out += keyOf(it) + " ";
    return out;
}

std::string walkBack(QNDict& dict) {
    std::string out;
    QNDictIterator it = dict.end();
    for (--it; it; --it) out += keyOf(it) + " ";
    return out;
}

}  // namespace

TEST(QNDict, NumericTextKeysAreNumbers) {
    QNDict dict;
    dict.set("7", "seven");
    ASSERT_NE(dict.get(7u), nullptr);
    EXPECT_EQ(dict.get(7u)->toString(), "seven");
    dict.set("07", "other");
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.get("07")->toString(), "other");
    EXPECT_EQ(dict.get("7"), dict.get(7u));
    dict.remove("7");
    EXPECT_EQ(dict.get(7u), nullptr);
    EXPECT_EQ(dict.size(), 1u);
    dict.remove(12345u);  // absent: nothing
    dict.remove("absent");
    EXPECT_EQ(dict.size(), 1u);
}

TEST(QNDict, TextKeysInCanonicalFormAreNumericKeys) {
    struct Row {
        const char* key;
        bool numeric;
    };
    const Row rows[] = {{"0", true},    {"7", true},    {"2147483647", true}, {"07", false},
                        {"+7", false},  {" 7", false},  {"7.0", false},       {"-1", false},
                        {"", false},    {"2147483648", false}, {"4294967295", false}};
    for (const Row& r : rows) {
        QNDict dict;
        dict.set(std::string(r.key), 1.0);
        EXPECT_EQ(dict.getNumItems().size(), r.numeric ? 1u : 0u) << r.key;
        EXPECT_EQ(dict.getStrItems().size(), r.numeric ? 0u : 1u) << r.key;
        EXPECT_NE(dict.get(std::string(r.key)), nullptr) << r.key;
    }
}

TEST(QNDict, IteratesNumbersAscendingThenTextsByteOrder) {
    QNDict dict;
    dict.set(10u, 1.0);
    dict.set(2u, 1.0);
    dict.set("b", 1.0);
    dict.set("a", 1.0);
    dict.set("B", 1.0);
    dict.set("ab", 1.0);
    dict.set("\xb0\xa1", 1.0);  // high bytes sort after ASCII
    EXPECT_EQ(walk(dict), "2 10 B a ab b \xb0\xa1 ");
    EXPECT_EQ(walkBack(dict), "\xb0\xa1 b ab a B 10 2 ");
}

TEST(QNDict, BeginAndEndOfSmallDictionaries) {
    QNDict empty;
    EXPECT_FALSE(empty.begin());
    EXPECT_FALSE(empty.end());
    QNDictIterator it = empty.end();
    --it;
    EXPECT_FALSE(it);
    ++it;
    EXPECT_FALSE(it);

    QNDict dict;
    dict.set(1u, 1.0);
    dict.set("x", 2.0);
    it = dict.end();
    --it;
    EXPECT_EQ(keyOf(it), "x");
    --it;
    EXPECT_EQ(keyOf(it), "1");
    EXPECT_EQ(it.keyString(), nullptr);
    --it;
    EXPECT_FALSE(it);
    EXPECT_EQ(it.val(), nullptr);
    EXPECT_EQ(it.keyUint32(), 0u);

    QNDict texts;
    texts.set("only", 1.0);
    EXPECT_EQ(walk(texts), "only ");
    EXPECT_EQ(walkBack(texts), "only ");
    QNDict numbers;
    numbers.set(3u, 1.0);
    EXPECT_EQ(walk(numbers), "3 ");
    EXPECT_EQ(walkBack(numbers), "3 ");
}

TEST(QNDict, DefaultIteratorIsUnpositioned) {
    QNDictIterator it;
    EXPECT_FALSE(it);
    ++it;
    --it;
    EXPECT_FALSE(it);
    EXPECT_EQ(it.getDict(), nullptr);
    EXPECT_EQ(it.val(), nullptr);
}

TEST(QNDict, ExistingElementsKeepTheirType) {
    QNDict dict;
    QNArr arr;
    dict.set("s", "text");
    dict.set("h", &arr);
    dict.set("s", 42.0);
    dict.set("h", "text");
    dict.set("s", &arr);
    EXPECT_EQ(dict.get("s")->getType(), QNVar::kString);
    EXPECT_EQ(dict.get("s")->toString(), "42");
    EXPECT_EQ(dict.get("h")->toHandle(), &arr);
    QNVar none;
    dict.set("n", &none);
    EXPECT_EQ(dict.get("n"), nullptr);
}

TEST(QNDict, IteratorOnRemovedElementDesignatesNothing) {
    QNDict dict;
    dict.set(1u, 1.0);
    dict.set(2u, 2.0);
    dict.set("a", 3.0);
    QNDictIterator it = dict.begin();
    ++it;
    QNDictIterator copy = it;  // two iterators on key 2
    dict.remove(1u);           // another element: no effect
    EXPECT_EQ(keyOf(it), "2");
    dict.remove(2u);
    EXPECT_FALSE(it);
    EXPECT_FALSE(copy);
    EXPECT_EQ(it.val(), nullptr);
    EXPECT_EQ(it.getDict(), &dict);
    ++it;
    EXPECT_FALSE(it);
    --it;  // from the end: the last element
    EXPECT_EQ(keyOf(it), "a");
}

TEST(QNDict, IteratorsSurviveClearAndDestruction) {
    auto dict = std::make_unique<QNDict>();
    dict->set(1u, 1.0);
    dict->set("a", 1.0);
    QNDictIterator it = dict->begin();
    dict->clear();
    EXPECT_FALSE(it);
    EXPECT_EQ(it.getDict(), dict.get());
    dict->set("b", 1.0);
    --it;
    EXPECT_EQ(keyOf(it), "b");
    dict.reset();
    EXPECT_FALSE(it);
    EXPECT_EQ(it.getDict(), nullptr);
    ++it;
    --it;
    EXPECT_EQ(it.val(), nullptr);
}

TEST(QNDict, IteratorDestroyedBeforeItsDictionaryDetaches) {
    QNDict dict;
    dict.set(1u, 1.0);
    {
        QNDictIterator a = dict.begin();
        QNDictIterator b;
        b = a;
        b = dict.end();
    }
    dict.remove(1u);  // would touch the dead iterators if they stayed attached
    EXPECT_EQ(dict.size(), 0u);
}

TEST(QNDict, RemovingAHandleElementLeavesTheObjectAlive) {
    QNDict inner;
    inner.set("k", 1.0);
    {
        QNDict outer;
        outer.set(1u, &inner);
        outer.remove(1u);
    }
    EXPECT_EQ(inner.size(), 1u);
}

// Lookups remember the element they found; whatever the order of fills,
// walks, removals and clears, every key reads what was last set under it.
TEST(QNDict, LookupsAfterEveryKindOfChangeReadTheCurrentElements) {
    QNDict dict;
    for (uint32_t k = 0; k < 100; ++k) dict.set(k, double(k));
    dict.set(50u, "fifty");  // keeps its number type: "fifty" parses as 0
    for (uint32_t k = 0; k < 100; ++k) ASSERT_EQ(dict.get(k)->toNumber(), k == 50 ? 0 : k) << k;
    // Removing the element found last, then its successor, then going back.
    ASSERT_NE(dict.get(10u), nullptr);
    dict.remove(10u);
    EXPECT_EQ(dict.get(10u), nullptr);
    EXPECT_EQ(dict.get(11u)->toNumber(), 11);
    dict.remove(12u);
    EXPECT_EQ(dict.get(12u), nullptr);
    EXPECT_EQ(dict.get(13u)->toNumber(), 13);
    // Keys below, between and above the filled ones.
    dict.set(10u, 1010.0);
    dict.set(1000u, 7.0);
    dict.set(500u, 5.0);
    EXPECT_EQ(dict.get(10u)->toNumber(), 1010);
    EXPECT_EQ(dict.get(500u)->toNumber(), 5);
    EXPECT_EQ(dict.get(1000u)->toNumber(), 7);
    EXPECT_EQ(dict.get(999u), nullptr);
    EXPECT_EQ(walk(dict).substr(0, 20), "0 1 2 3 4 5 6 7 8 9 ");
    EXPECT_EQ(dict.size(), 101u);
    dict.clear();
    EXPECT_EQ(dict.get(1000u), nullptr);
    EXPECT_EQ(dict.get(0u), nullptr);
    dict.set(3u, 3.0);
    EXPECT_EQ(dict.get(3u)->toNumber(), 3);
    EXPECT_EQ(dict.get(4u), nullptr);
}
