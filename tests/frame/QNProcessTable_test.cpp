#include "frame/QNProcessTable.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "frame/QNProcess.h"

namespace {

using qn::QNProcess;
using qn::QNProcessTable;

// The table never reads through a process pointer, so stand-ins do.
QNProcess* standIn(int i) {
    static char places[16];
    return reinterpret_cast<QNProcess*>(&places[i]);
}

TEST(ProcessTableTest, KeepsIdentityOrderThroughWrapAroundGapsAndReuse) {
    QNProcessTable table;
    EXPECT_EQ(table.add(10, standIn(0)), 0u);
    EXPECT_EQ(table.add(20, standIn(1)), 1u);
    EXPECT_EQ(table.add(30, standIn(2)), 2u);
    // After identities wrap around, a new process goes before later ones.
    EXPECT_EQ(table.add(5, standIn(3)), 0u);
    EXPECT_EQ(table.add(25, standIn(4)), 3u);
    EXPECT_EQ(table.ids(), (std::vector<uint32_t>{5, 10, 20, 25, 30}));

    // A removal leaves a gap: walk positions stay until compact().
    EXPECT_EQ(table.remove(20), standIn(1));
    EXPECT_EQ(table.remove(20), nullptr);
    EXPECT_EQ(table.find(20), nullptr);
    EXPECT_FALSE(table.contains(standIn(1)));
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table.walkSize(), 5u);
    EXPECT_EQ(table.at(2).process, nullptr);
    EXPECT_EQ(table.at(3).id, 25u);

    // The identity given again while its gap waits finds the new process.
    table.add(20, standIn(5));
    EXPECT_EQ(table.find(20), standIn(5));
    EXPECT_TRUE(table.contains(standIn(5)));
    table.compact();
    EXPECT_EQ(table.walkSize(), 5u);
    EXPECT_EQ(table.ids(), (std::vector<uint32_t>{5, 10, 20, 25, 30}));
    EXPECT_EQ(table.find(5), standIn(3));
    EXPECT_EQ(table.find(7), nullptr);
}

}  // namespace
