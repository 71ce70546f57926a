#pragma once

#include <string>
#include <vector>

#include "host/TestOutcome.h"
#include "host/TestScenario.h"

// `qnrun test [options] SUITE...`: runs every scenario of the suites, each
// as its own qnrun process (this same program) with its own work folder,
// several at once; prints one line per scenario and the closing line
// "N passed, N failed", and writes the JUnit XML and HTML reports asked for.
class TestRunner {
public:
    // argv[0] is "test". The exit status: 0 when every scenario passed, 1
    // when one failed, 2 for a bad command line, a suite without scenarios
    // or a report that cannot be written, 128+N when signal N stopped it.
    static int main(int argc, char** argv);
    static const char* usage();

private:
    struct Running {
        std::size_t index;
        int pid;
        double started;   // seconds, monotonic
        double deadline;  // when the runner kills it
        std::string stoppedBy;  // why the runner ended it; empty: it did not
    };

    bool parse(int argc, char** argv, std::string& error);
    bool collect(std::string& error);
    int run();
    void start(std::size_t index);
    void finish(const Running& r, int waitStatus);
    void print(const TestOutcome& o) const;
    // The scenario's work folder made empty; false with a reason.
    bool prepare(const TestScenario& s, const std::string& dir, std::string& reason) const;

    std::vector<std::string> suites;
    long jobs = 0;  // 0: one per processor
    std::string junitFile;
    std::string htmlDir;
    std::string outDir;
    double timeout = 120;
    bool help = false;

    std::vector<TestScenario> scenarios;
    std::vector<std::string> workDirs;
    std::vector<TestOutcome> outcomes;  // in scenario order, filled as runs end
    std::vector<bool> done;
    std::vector<Running> running;
};
