/*
 * Reads a library's order and text tables for tests. Mismatches are reported with EXPECT, so one
 * call shows every bad entry and the functions that return a list still return it whole.
 */
#include "support/LibraryTable.h"

#include <gtest/gtest.h>

#include "runtime/QNHandler.h"
#include "runtime/QNScript.h"
#include "support/GbkText.h"

namespace qntest {

void expectReadable(const qn::QNHandler& library) {
    for (const qn::QNOrderEntry& e : library.orders()) EXPECT_EQ(fromGbk(e.remark.gbk), e.remark.utf8) << e.name;
    for (const qn::QNText& t : library.texts()) EXPECT_EQ(fromGbk(t.gbk), t.utf8);
}

std::vector<std::string> orderNames(const qn::QNHandler& library) {
    std::vector<std::string> names;
    for (const qn::QNOrderEntry& e : library.orders()) names.push_back(e.name);
    return names;
}

OrderRemarks orderRemarks(const qn::QNHandler& library) {
    OrderRemarks out;
    for (const qn::QNOrderEntry& e : library.orders()) out.emplace_back(e.name, e.remark.utf8);
    return out;
}

std::vector<std::string> registeredOrders(const qn::QNHandler& library, const qn::QNScript& script) {
    std::vector<std::string> names;
    for (const qn::QNOrderEntry& e : library.orders()) {
        names.push_back(e.name);
        // The script is asked for the GBK form of the remark, not the readable one. The name is
        // already in the list by then, so a wrong remark does not shorten it.
        EXPECT_EQ(script.getOrderFunctionRemark(e.name), e.remark.gbk) << e.name;
    }
    return names;
}

}  // namespace qntest
