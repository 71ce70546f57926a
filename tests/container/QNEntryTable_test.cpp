#include "container/QNEntryTable.h"

#include <cstdint>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNVar.h"

using qn::QNVar;
using qn::container::QNEntryTable;

namespace {

std::vector<QNVar*> contents(const QNEntryTable& t) { return std::vector<QNVar*>(t.begin(), t.end()); }

// Entries keep their order and values through growth far past the first
// block, a gap left by resize reads empty, and erase closes up.
TEST(QNEntryTable, KeepsEntriesThroughGrowthGapsAndErase) {
    std::vector<QNVar> vars(3);
    QNEntryTable t;
    std::vector<QNVar*> expected;
    for (int i = 0; i < 100000; ++i) {
        t.push_back(&vars[i % 3]);
        expected.push_back(&vars[i % 3]);
    }
    EXPECT_EQ(contents(t), expected);

    t.resize(100005);
    expected.resize(100005, nullptr);
    t[100004] = &vars[1];
    expected[100004] = &vars[1];
    EXPECT_EQ(contents(t), expected);

    t.erase(0);
    expected.erase(expected.begin());
    t.erase(t.size() - 1);
    expected.pop_back();
    EXPECT_EQ(contents(t), expected);
    while (!t.empty() && !t.back()) t.pop_back();
    EXPECT_EQ(t.size(), 99999u);

    t.resize(10);  // never shrinks
    EXPECT_EQ(t.size(), 99999u);
    t.clear();
    EXPECT_TRUE(t.empty());
    t.push_back(&vars[2]);  // usable again
    EXPECT_EQ(contents(t), std::vector<QNVar*>{&vars[2]});
}

// A size no memory can hold is refused as a whole: the table is unchanged.
TEST(QNEntryTable, AnImpossibleSizeThrowsAndChangesNothing) {
    QNVar v;
    QNEntryTable t;
    t.push_back(&v);
    EXPECT_THROW(t.resize(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(t.resize(SIZE_MAX / sizeof(QNVar*) + 1), std::bad_alloc);
    EXPECT_EQ(contents(t), std::vector<QNVar*>{&v});
}

}  // namespace
