#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "map/QNExchangeSort.h"

namespace {

// (key, identity): the identity shows where equal keys end up.
using Entry = std::pair<unsigned, int>;

void literalExchangeSort(std::vector<Entry>& v, size_t first) {
    for (size_t i = first; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            if (v[j].first < v[i].first) std::swap(v[i], v[j]);
}

// `shifts` counts the runs moved in one step.
std::vector<Entry> fastSort(std::vector<Entry> v, size_t first, std::vector<size_t> dirty, int* shifts = nullptr) {
    std::sort(dirty.begin(), dirty.end());
    qn::exchangeSortNearlySorted(
        first, v.size(), dirty.data(), static_cast<unsigned>(dirty.size()), [&v](size_t p) { return v[p].first; },
        [&v](size_t a, size_t b) { std::swap(v[a], v[b]); },
        [&v, shifts](size_t from, size_t to, unsigned by) {
            std::rotate(v.begin() + from, v.begin() + to - by, v.begin() + to);
            if (shifts) ++*shifts;
        });
    return v;
}

// Lists in exchange-sort order with a few entries raised, lowered or
// appended, as between two expansions of a search, and worse: raised entries
// never happen there but are where a clean entry joins a chain.
TEST(QNExchangeSort, NearlySortedListsGetTheExchangeSortOrder) {
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int shifts = 0;
    for (int round = 0; round < 20000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Few keys: many ties; many keys in a long list: long rising runs.
        const bool longList = round % 5 == 4;
        const int keys = pick(1, round % 3 == 0 ? 4 : longList ? 2000 : 40);
        std::vector<Entry> v;
        for (int k = pick(0, longList ? 200 : 30); k > 0; --k) v.push_back({static_cast<unsigned>(pick(0, keys)), 0});
        const size_t first = v.empty() ? 0 : static_cast<size_t>(pick(0, std::min<int>(3, v.size())));
        literalExchangeSort(v, first);
        for (size_t i = 0; i < v.size(); ++i) v[i].second = static_cast<int>(i);

        std::vector<size_t> dirty;
        for (int k = pick(0, 4); k > 0 && v.size() > first; --k) {
            size_t pos = first + pick(0, static_cast<int>(v.size() - first) - 1);
            if (std::find(dirty.begin(), dirty.end(), pos) != dirty.end()) continue;
            v[pos].first = static_cast<unsigned>(pick(0, keys));
            dirty.push_back(pos);
        }
        for (int k = pick(0, 4 - static_cast<int>(dirty.size())); k > 0; --k) {
            dirty.push_back(v.size());
            v.push_back({static_cast<unsigned>(pick(0, keys)), static_cast<int>(v.size())});
        }

        std::vector<Entry> want = v;
        literalExchangeSort(want, first);
        ASSERT_EQ(want, fastSort(v, first, dirty, &shifts));
    }
    EXPECT_GT(shifts, 1000);  // the one-step shift of rising runs is covered
}

TEST(QNExchangeSort, EqualKeysFollowTheExchangeOrder) {
    struct Case {
        const char* name;
        std::vector<Entry> in;
        std::vector<size_t> dirty;
        std::vector<int> order;  // identities after the sort
    } cases[] = {
        {"sorted stays", {{1, 0}, {2, 1}, {2, 2}}, {}, {0, 1, 2}},
        {"a small entry behind a run: each run's first goes last",
         {{5, 0}, {6, 1}, {6, 2}, {6, 3}, {7, 4}, {3, 5}},
         {5},
         {5, 0, 2, 3, 1, 4}},
        {"an equal entry appended stays behind", {{2, 0}, {2, 1}, {2, 2}}, {2}, {0, 1, 2}},
        {"a raised entry in front", {{9, 0}, {1, 1}, {1, 2}, {4, 3}}, {0}, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> want = c.in;
        literalExchangeSort(want, 0);
        std::vector<Entry> got = fastSort(c.in, 0, c.dirty);
        ASSERT_EQ(want, got);
        std::vector<int> order;
        for (const Entry& e : got) order.push_back(e.second);
        EXPECT_EQ(c.order, order);
    }
}

}  // namespace
