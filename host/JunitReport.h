#pragma once

#include <string>
#include <vector>

class TestOutcome;

// The outcomes of `qnrun test` as JUnit XML, the form CI servers read: one
// <testsuite> per suite folder, one <testcase> per scenario, a <failure>
// with the reason and the report's entries for each that failed, and the
// end of its log as <system-err>.
class JunitReport {
public:
    static std::string toXml(const std::vector<TestOutcome>& outcomes, double seconds);
};
