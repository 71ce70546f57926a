/*
 * Compares the orders that the qnrun program lists with the tables of the map and shape handlers,
 * and skips the test when the program is not found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "map/HandleShapeFunc.h"
#include "map/QNHandleMap.h"
#include "support/QnrunOrders.h"

namespace {

// QNRUN names the host; otherwise it is the one built beside this test
// program (build/tests/ and build/host/).
std::string hostProgram() {
    if (const char* qnrun = std::getenv("QNRUN")) return qnrun;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    // readlink writes no ending zero, so the length comes from n. For /b/tests/t the result is
    // /b/tests/../host/qnrun.
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.find_last_of('/'));
    return path + "/../host/qnrun";
}

TEST(MapOrderListingTest, QnrunListsTheMapAndShapeOrdersWithTheirRemarks) {
    const std::string qnrun = hostProgram();
    struct stat info;
    if (qnrun.empty() || stat(qnrun.c_str(), &info) != 0) GTEST_SKIP() << "qnrun is not built";
    const std::vector<std::string> map = qntest::qnrunOrderLines(qnrun, "QNHandleMap", "--raw-text");
    const std::vector<std::string> shape = qntest::qnrunOrderLines(qnrun, "HandleShapeFunc", "--raw-text");
    EXPECT_EQ(map, qntest::tableLines("QNHandleMap", qn::QNHandleMap()));
    EXPECT_EQ(shape, qntest::tableLines("HandleShapeFunc", HandleShapeFunc()));
    // The fixed counts catch an order lost from table and program alike, which the comparisons
    // above would let pass.
    EXPECT_EQ(map.size(), 12u);
    EXPECT_EQ(shape.size(), 3u);
}

}  // namespace
