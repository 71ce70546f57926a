#include "container/QNEntryTable.h"

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/QNVar.h"

using qn::QNVar;
using qn::container::QNEntry;
using qn::container::QNEntryTable;

namespace {

// "-" for an empty entry, the number, or "v" and the variable's place.
std::string describe(const QNEntry& e, const std::vector<QNVar>& vars) {
    if (e.empty()) return "-";
    if (e.holdsNumber()) return std::to_string(e.number());
    return "v" + std::to_string(e.var() - vars.data());
}

std::vector<std::string> contents(const QNEntryTable& t, const std::vector<QNVar>& vars) {
    std::vector<std::string> out;
    for (const QNEntry& e : t) out.push_back(describe(e, vars));
    return out;
}

// Entries keep their order and values (numbers and variables) through growth
// far past the first block, a gap left by resize reads empty, and erase
// closes up.
TEST(QNEntryTable, KeepsEntriesThroughGrowthGapsAndErase) {
    std::vector<QNVar> vars(3);
    QNEntryTable t;
    std::vector<std::string> expected;
    for (int i = 0; i < 100000; ++i) {
        const QNEntry e = i % 2 ? QNEntry::ofNumber(i) : QNEntry::ofVar(&vars[i % 3]);
        t.push_back(e);
        expected.push_back(describe(e, vars));
    }
    EXPECT_EQ(contents(t, vars), expected);

    t.resize(100005);
    expected.resize(100005, "-");
    t[100004] = QNEntry::ofVar(&vars[1]);
    expected[100004] = "v1";
    EXPECT_EQ(contents(t, vars), expected);

    t.erase(0);
    expected.erase(expected.begin());
    t.erase(t.size() - 1);
    expected.pop_back();
    EXPECT_EQ(contents(t, vars), expected);
    while (!t.empty() && !t.back()) t.pop_back();
    EXPECT_EQ(t.size(), 99999u);

    t.resize(10);  // never shrinks
    EXPECT_EQ(t.size(), 99999u);
    t.clear();
    EXPECT_TRUE(t.empty());
    t.push_back(QNEntry::ofNumber(-0.5));  // usable again
    EXPECT_EQ(contents(t, vars), std::vector<std::string>{std::to_string(-0.5)});
}

// A size no memory can hold is refused as a whole: the table is unchanged.
TEST(QNEntryTable, AnImpossibleSizeThrowsAndChangesNothing) {
    std::vector<QNVar> vars(1);
    QNEntryTable t;
    t.push_back(QNEntry::ofVar(&vars[0]));
    EXPECT_THROW(t.resize(SIZE_MAX), std::bad_alloc);
    EXPECT_THROW(t.resize(SIZE_MAX / sizeof(QNEntry) + 1), std::bad_alloc);
    EXPECT_EQ(contents(t, vars), std::vector<std::string>{"v0"});
}

}  // namespace
