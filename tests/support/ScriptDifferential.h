#pragma once

#include <string>
#include <vector>

namespace qn {
class QNScriptHost;
}

namespace qntest {

// Runs one script twice side by side, once with the run loop's fast paths and
// once without, `budget` orders a turn, and compares after every turn the
// value run() returned, the order position and status, whether it still runs,
// every named variable and the errors reported. An order that fails is
// stepped over on both sides, so that the rest of the script runs too.
// Returns the first difference, or an empty text when there is none.
// `errors` is where the host records reports (null: not compared).
std::string compareFastAndPlain(qn::QNScriptHost& host, const std::string& url, unsigned budget, unsigned turns,
                                const std::vector<std::string>& names, const std::vector<std::string>* errors);

}  // namespace qntest
