// qnrun --orders lists the array and dictionary orders with their remarks
// byte for byte as the libraries register them (GBK, no --utf8).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/QNHandleArr.h"
#include "container/QNHandleDict.h"

namespace {

std::vector<std::string> ordersOf(const std::string& library, const std::string& listing) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        if (line.compare(0, library.size() + 1, library + "\t") == 0) out.push_back(line);
        start = end + 1;
    }
    return out;
}

template <class Library>
std::vector<std::string> expected(const std::string& name) {
    Library library;
    std::vector<std::string> out;
    for (const qn::QNOrderEntry& e : library.orders()) out.push_back(name + "\t" + e.name + "\t" + e.remark.gbk);
    return out;
}

}  // namespace

TEST(QnrunOrdersTest, ListsTheArrayAndDictionaryOrdersWithTheirRemarks) {
    const char* path = std::getenv("QNRUN");
#ifdef QNRUN_PATH
    if (!path) path = QNRUN_PATH;
#endif
    if (!path) GTEST_SKIP() << "QNRUN is not set";
    FILE* pipe = popen((std::string("'") + path + "' --orders").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) listing.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(ordersOf("QNHandleArr", listing), expected<qn::QNHandleArr>("QNHandleArr"));
    EXPECT_EQ(ordersOf("QNHandleDict", listing), expected<qn::QNHandleDict>("QNHandleDict"));
}
