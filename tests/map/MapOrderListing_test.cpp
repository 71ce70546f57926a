#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "map/HandleShapeFunc.h"
#include "map/QNHandleMap.h"

namespace {

// What the host prints for a library: "library<TAB>order<TAB>remark", the
// remark's GBK bytes unchanged.
std::vector<std::string> linesOf(const char* name, const qn::QNHandler& library) {
    std::vector<std::string> out;
    for (const qn::QNOrderEntry& e : library.orders()) out.push_back(std::string(name) + "\t" + e.name + "\t" + e.remark.gbk);
    return out;
}

// QNRUN names the host; otherwise it is the one built beside this test
// program (build/tests/ and build/host/).
std::string hostProgram() {
    if (const char* qnrun = std::getenv("QNRUN")) return qnrun;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.find_last_of('/'));
    return path + "/../host/qnrun";
}

TEST(MapOrderListingTest, QnrunListsTheMapAndShapeOrdersWithTheirRemarks) {
    const std::string qnrun = hostProgram();
    struct stat info;
    if (qnrun.empty() || stat(qnrun.c_str(), &info) != 0) GTEST_SKIP() << "qnrun is not built";
    FILE* pipe = popen(("'" + qnrun + "' --orders").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> map, shape;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (line.rfind("QNHandleMap\t", 0) == 0) map.push_back(line);
        if (line.rfind("HandleShapeFunc\t", 0) == 0) shape.push_back(line);
        line.clear();
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(map, linesOf("QNHandleMap", qn::QNHandleMap()));
    EXPECT_EQ(shape, linesOf("HandleShapeFunc", HandleShapeFunc()));
    EXPECT_EQ(map.size(), 12u);
    EXPECT_EQ(shape.size(), 3u);
}

}  // namespace
