// qnrun --orders lists the engine and node orders, the guide, mask and
// drawn-shape orders among them, in table order with their remarks byte for
// byte as the libraries register them.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stage/HandleEngineFunc.h"
#include "stage/HandleNodeFunc.h"
#include "support/QnrunOrders.h"
#include "support/QnrunPath.h"

TEST(QnrunOrdersTest, ListsTheEngineAndNodeOrdersWithTheirRemarks) {
    const char* path = qntest::qnrunPath();
    if (!path) GTEST_SKIP() << "QNRUN is not set";
    EXPECT_EQ(qntest::qnrunOrderLines(path, "HandleEngineFunc", "--raw-text"), qntest::tableLines("HandleEngineFunc", HandleEngineFunc()));
    EXPECT_EQ(qntest::qnrunOrderLines(path, "HandleNodeFunc", "--raw-text"), qntest::tableLines("HandleNodeFunc", HandleNodeFunc()));
}
