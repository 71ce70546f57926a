/*
 * Checks a dictionary keyed by numbers and texts from the outside: which texts count as numbers,
 * iteration order, element types, references, and iterators held across changes. The cases fill a
 * dictionary, change it, then compare single lookups or a whole walk, which the helpers render as
 * text so that one string comparison covers content and order. The randomised case applies the
 * same operations to a std::map and compares the two after every step, reaching mixtures the
 * hand-written cases do not. Each test builds its own dictionaries, so the tests share no state
 * and can run in any order.
 */
#include "container/QNDict.h"
#include "container/QNElement.h"

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNArr.h"
#include "runtime/QNVar.h"

using qn::QNVar;
using qn::container::QNArr;
using qn::container::QNDict;
using qn::container::QNDictIterator;

namespace {

// The end is ruled out first because it has no key. A null keyString then marks a numeric key, so
// it has to be asked before keyUint32.
std::string keyOf(const QNDictIterator& it) {
    if (!it) return "<end>";
    if (it.keyString()) return it.keyString();
    return std::to_string(it.keyUint32());
}

// Every key is followed by a space, the last one too, so expected strings end in a space and an
// empty dictionary gives an empty string.
std::string walk(QNDict& dict) {
    std::string out;
    for (QNDictIterator it = dict.begin(); it; ++it) out += keyOf(it) + " ";
    return out;
}

std::string walkBack(QNDict& dict) {
    std::string out;
    QNDictIterator it = dict.end();
    // end() designates nothing, so one step back must come before the first test or the loop would
    // stop at once. On an empty dictionary that step stays at the end and the body does not run.
    for (--it; it; --it) out += keyOf(it) + " ";
    return out;
}

}  // namespace

TEST(QNDict, NumericTextKeysAreNumbers) {
    QNDict dict;
    dict.set("7", "seven");
    ASSERT_NE(dict.get(7u), nullptr);
    EXPECT_EQ(dict.get(7u)->toString(), "seven");
    // A leading zero keeps this key a text: it is not how 7 is written, so it becomes a second
    // element instead of overwriting the first.
    dict.set("07", "other");
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict.get("07")->toString(), "other");
    // Compares addresses, not values: both spellings must reach the same variable.
    EXPECT_EQ(dict.get("7"), dict.get(7u));
    // Removal converts the key in the same way as set and get, so this takes out number 7 and
    // leaves "07", hence the size of 1.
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
    // A text is numeric only if it is exactly how the number is written and is at most 2147483647.
    // So "2147483648" stays a text although it would fit in a uint32_t; the limit is on texts, as
    // keys passed as numbers can be larger.
    const Row rows[] = {{"0", true},    {"7", true},    {"2147483647", true}, {"07", false},
                        {"+7", false},  {" 7", false},  {"7.0", false},       {"-1", false},
                        {"", false},    {"2147483648", false}, {"4294967295", false}};
    for (const Row& r : rows) {
        QNDict dict;
        dict.set(std::string(r.key), 1.0);
        // The dictionary is new for each row, so the two counts must be 1 and 0 or 0 and 1, which
        // also rules out an element filed under both kinds.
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
    // 2 comes before 10, which a comparison as text would reverse. Among the texts "B" (0x42)
    // precedes "a" (0x61), and a prefix such as "a" precedes the longer "ab".
    EXPECT_EQ(walk(dict), "2 10 B a ab b \xb0\xa1 ");
    EXPECT_EQ(walkBack(dict), "\xb0\xa1 b ab a B 10 2 ");
}

TEST(QNDict, BeginAndEndOfSmallDictionaries) {
    QNDict empty;
    EXPECT_FALSE(empty.begin());
    EXPECT_FALSE(empty.end());
    QNDictIterator it = empty.end();
    // With no element to land on, a step in either direction leaves the iterator at the end.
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
    // This step crosses from the texts into the numbers, which come first in the order.
    --it;
    EXPECT_EQ(keyOf(it), "1");
    EXPECT_EQ(it.keyString(), nullptr);
    // Stepping back from the first element gives the end, not the last element again.
    --it;
    EXPECT_FALSE(it);
    EXPECT_EQ(it.val(), nullptr);
    // The end reads as key 0, the same as a real key 0, so callers must test the iterator before
    // trusting keyUint32.
    EXPECT_EQ(it.keyUint32(), 0u);

    // With one kind of key missing, begin must go straight to the texts, and stepping back from
    // the end must go straight to the numbers.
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
    // Without a dictionary there is nothing to step through, so both operators must leave the
    // iterator as it is.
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
    // The first set fixes an element's type and later ones convert to it: 42.0 is stored as the
    // text "42". A value that cannot be converted is dropped, so "h" keeps its handle and "s"
    // keeps "42" when given the array.
    dict.set("s", 42.0);
    dict.set("h", "text");
    dict.set("s", &arr);
    EXPECT_EQ(dict.get("s")->getType(), QNVar::kString);
    EXPECT_EQ(dict.get("s")->toString(), "42");
    EXPECT_EQ(dict.get("h")->toHandle(), &arr);
    QNVar none;
    // An untyped variable offers no type for a new element, so none is created.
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
    // Removal has to reach every iterator on the element, copies included, or they would keep
    // pointing at an element that is gone.
    dict.remove(2u);
    EXPECT_FALSE(it);
    EXPECT_FALSE(copy);
    EXPECT_EQ(it.val(), nullptr);
    // The iterator loses its position but stays attached to its dictionary, which is what lets the
    // step back below find an element.
    EXPECT_EQ(it.getDict(), &dict);
    // A step forward from the end stays there: the iterator does not resume at "a", the key that
    // followed 2.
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
    // The position is looked up when the step is made, so an element added after the clear is
    // found.
    --it;
    EXPECT_EQ(keyOf(it), "b");
    // Destruction, unlike clear, also cuts the link to the dictionary, so the steps below have
    // nothing to work on and must do nothing.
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
        // Assignment takes b from no dictionary to key 1 and then to the end, so attaching by
        // assignment is covered as well as by construction.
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
        // The handle is only borrowed: inner lives on the stack, so neither this removal nor the
        // end of outer may delete it.
        outer.remove(1u);
    }
    EXPECT_EQ(inner.size(), 1u);
}

// Lookups remember the element they found; whatever the order of fills,
// walks, removals and clears, every key reads what was last set under it.
TEST(QNDict, LookupsAfterEveryKindOfChangeReadTheCurrentElements) {
    QNDict dict;
    // Each value equals its key, so a lookup that lands on the wrong element shows up as a wrong
    // number.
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
    // 1000 goes in before 500, so the second key has to be placed between existing ones rather
    // than appended.
    dict.set(1000u, 7.0);
    dict.set(500u, 5.0);
    EXPECT_EQ(dict.get(10u)->toNumber(), 1010);
    EXPECT_EQ(dict.get(500u)->toNumber(), 5);
    EXPECT_EQ(dict.get(1000u)->toNumber(), 7);
    EXPECT_EQ(dict.get(999u), nullptr);
    // Ten one-digit keys with a space each make 20 characters. The 10 that was removed and set
    // again lies beyond them.
    EXPECT_EQ(walk(dict).substr(0, 20), "0 1 2 3 4 5 6 7 8 9 ");
    // 100 filled, less 10 and 12, plus 10, 1000 and 500 gives 101.
    EXPECT_EQ(dict.size(), 101u);
    dict.clear();
    // 1000 was the last key found before the clear, so a remembered element that outlived it would
    // be returned here.
    EXPECT_EQ(dict.get(1000u), nullptr);
    EXPECT_EQ(dict.get(0u), nullptr);
    dict.set(3u, 3.0);
    EXPECT_EQ(dict.get(3u)->toNumber(), 3);
    EXPECT_EQ(dict.get(4u), nullptr);
}

// Numeric keys filled from 0 up are kept apart from the others inside the
// dictionary (and moved over when removals leave that part sparse), which
// must never show: against a plain ordered model, random sets, removals and
// clears with iterators held across them give the same walks, lookups and
// positions. A position is a key, or the end.
TEST(QNDict, AgreesWithAnOrderedModelUnderRandomChanges) {
    struct Key {
        bool text;
        uint32_t number;
        std::string name;
        bool operator<(const Key& o) const {
            // When the kinds differ, the number is the smaller one, which gives the dictionary's
            // order of numbers before texts.
            return text != o.text ? !text : text ? name < o.name : number < o.number;
        }
        // Built on the ordering so that a text key's unused number is ignored: numbers 1 and 6
        // both produce the name "b" and must count as one key.
        bool operator==(const Key& o) const { return !(*this < o) && !(o < *this); }
    };
    auto keyText = [](const Key& k) { return k.text ? k.name : std::to_string(k.number); };
    // The fixed seed repeats the same sequence on every run, so the round and step in a failure
    // message lead back to the same state.
    std::mt19937 random(18);
    for (int round = 0; round < 100; ++round) {
        QNDict dict;
        std::map<Key, double> model;
        std::vector<QNDictIterator> its(3, dict.end());
        std::vector<std::optional<Key>> at(3);  // nullopt: the end
        const uint32_t fill = static_cast<uint32_t>(random() % 24);
        for (uint32_t k = 0; k < fill; ++k) {
            // -1 cannot equal a later value, since those are step numbers from 0 up.
            dict.set(k, -1.0);
            model[Key{false, k, ""}] = -1.0;
        }
        for (int step = 0; step < 400; ++step) {
            // Out of 100, 50 draws set, 35 remove, 1 clears and 14 move an iterator. Clears are
            // kept rare so that dictionaries have time to fill and thin out.
            const int op = static_cast<int>(random() % 100);
            Key key{random() % 8 == 0, static_cast<uint32_t>(random() % 24), ""};
            // About one key in sixteen is moved past 1000000, far from the run that starts at 0.
            if (random() % 16 == 0) key.number = 1000000 + key.number;
            if (key.text) key.name = std::string(1, static_cast<char>('a' + key.number % 5));
            const double value = step;
            if (op < 50) {
                key.text ? dict.set(key.name, value) : dict.set(key.number, value);
                model[key] = value;
            } else if (op < 85) {
                // The key is often absent, so removals that must change nothing are covered too.
                key.text ? dict.remove(key.name) : dict.remove(key.number);
                model.erase(key);
                for (auto& a : at)
                    if (a && *a == key) a.reset();
            } else if (op < 86) {
                dict.clear();
                model.clear();
                for (auto& a : at) a.reset();
            } else {
                const std::size_t i = random() % its.size();
                switch (random() % 4) {
                case 0:
                    its[i] = dict.begin();
                    at[i] = model.empty() ? std::nullopt : std::optional<Key>(model.begin()->first);
                    break;
                case 1:
                    its[i] = dict.end();
                    at[i].reset();
                    break;
                case 2:
                    ++its[i];
                    // There is no else branch because a step forward from the end stays at the
                    // end.
                    if (at[i]) {
                        auto next = model.upper_bound(*at[i]);
                        at[i] = next == model.end() ? std::nullopt : std::optional<Key>(next->first);
                    }
                    break;
                default:
                    --its[i];
                    if (!at[i]) {
                        at[i] = model.empty() ? std::nullopt : std::optional<Key>(model.rbegin()->first);
                    } else {
                        // The lookup always succeeds: removals and clears reset the positions they
                        // hit, so a held key is still in the model.
                        auto here = model.find(*at[i]);
                        at[i] = here == model.begin() ? std::nullopt : std::optional<Key>(std::prev(here)->first);
                    }
                    break;
                }
            }
            std::string expected, expectedBack;
            for (const auto& [k, v] : model) expected += keyText(k) + " ";
            for (auto r = model.rbegin(); r != model.rend(); ++r) expectedBack += keyText(r->first) + " ";
            ASSERT_EQ(walk(dict), expected) << "round " << round << " step " << step;
            ASSERT_EQ(walkBack(dict), expectedBack) << "round " << round << " step " << step;
            ASSERT_EQ(dict.size(), model.size());
            std::string numbers;
            // Read before the get calls below, because asking for an element's variable makes it
            // keep one; here a number set in this step may still be held in place.
            for (const auto& [k, v] : dict.getNumItems()) numbers += std::to_string(k) + "=" + qn::container::element::textOf(v) + " ";
            std::string expectedNumbers;
            for (const auto& [k, v] : model)
                if (!k.text) expectedNumbers += std::to_string(k.number) + "=" + QNVar::numberText(v) + " ";
            ASSERT_EQ(numbers, expectedNumbers);
            for (const auto& [k, v] : model) {
                const QNVar* e = k.text ? dict.get(k.name) : dict.get(k.number);
                ASSERT_TRUE(e) << keyText(k);
                ASSERT_EQ(e->toNumber(), v) << keyText(k);
            }
            for (std::size_t i = 0; i < its.size(); ++i) {
                ASSERT_EQ(keyOf(its[i]), at[i] ? keyText(*at[i]) : "<end>") << "iterator " << i << " step " << step;
                if (at[i]) {
                    ASSERT_EQ(its[i].val()->toNumber(), model[*at[i]]);
                }
            }
        }
    }
}

TEST(QNDict, ReferencesIntoElementsSurviveGrowthAndOtherRemovals) {
    QNDict dict;
    dict.set(0u, 1.0);
    QNVar ref;
    ref.ref(*dict.get(0u), false);
    for (uint32_t k = 1; k < 5000; ++k) dict.set(k, static_cast<double>(k));
    for (uint32_t k = 1; k < 4000; ++k) dict.remove(k);  // sparse: the elements change place
    // Written through the reference after the moves, so it arrives only if the element's variable
    // kept its address.
    ref.setValue(7.0);
    EXPECT_EQ(dict.get(0u)->toNumber(), 7.0);
    dict.set(4294967295u, 1.0);  // the largest key is one element, not a huge table
    // Key 0, the 1000 keys from 4000 to 4999 and the largest key make 1002.
    EXPECT_EQ(dict.size(), 1002u);
    dict.remove(0u);
    EXPECT_EQ(ref.getType(), QNVar::kNone);  // the reference is detached
}
