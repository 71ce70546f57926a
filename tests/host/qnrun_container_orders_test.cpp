// qnrun --orders lists the array and dictionary orders with their remarks
// byte for byte as the libraries register them (GBK, with --raw-text).

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNHandleArr.h"
#include "container/QNHandleDict.h"
#include "support/QnrunOrders.h"
#include "support/QnrunPath.h"

TEST(QnrunOrdersTest, ListsTheArrayAndDictionaryOrdersWithTheirRemarks) {
    const char* path = qntest::qnrunPath();
    if (!path) GTEST_SKIP() << "QNRUN is not set";
    EXPECT_EQ(qntest::qnrunOrderLines(path, "QNHandleArr", "--raw-text"), qntest::tableLines("QNHandleArr", qn::QNHandleArr()));
    EXPECT_EQ(qntest::qnrunOrderLines(path, "QNHandleDict", "--raw-text"), qntest::tableLines("QNHandleDict", qn::QNHandleDict()));
}
