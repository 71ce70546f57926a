/*
 * Produces one library's order lines from two sources, the output of the qnrun program and the
 * library's own table, in the same tab-separated form so that the two can be compared directly.
 */
#include "support/QnrunOrders.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "runtime/QNHandler.h"

namespace qntest {

std::vector<std::string> qnrunOrderLines(const std::string& qnrun, const std::string& library,
                                         const std::string& options) {
    std::vector<std::string> out;
    // The shell reads this line: the quotes let the path hold spaces but no single quote, while
    // options stay unquoted so that they can be several words.
    const std::string command = "'" + qnrun + "' --orders" + (options.empty() ? "" : " " + options);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    std::string listing;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) listing.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    // The tab ends the name, so that asking for "Text" does not also take the lines of "TextBox".
    const std::string prefix = library + "\t";
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\n', start);
        // A last line without a newline still counts.
        if (end == std::string::npos) end = listing.size();
        if (listing.compare(start, prefix.size(), prefix) == 0) out.push_back(listing.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> tableLines(const std::string& name, const qn::QNHandler& library) {
    std::vector<std::string> out;
    for (const qn::QNOrderEntry& e : library.orders()) out.push_back(name + "\t" + e.name + "\t" + e.remark.gbk);
    return out;
}

}  // namespace qntest
