#pragma once

#include <string>
#include <vector>

class TestScenario;

// What one scenario's run came to: passed or why not, read from qnrun's exit
// status, its JSON report and its log. The report is read loosely: any
// array of entries with a text (or message) counts, whatever else each
// entry carries (kind, source, frame, pictures).
class TestOutcome {
public:
    struct Entry {
        std::string kind;    // the entry's kind, else its list's name ("errors" -> "error")
        std::string text;
        std::string source;  // "src/mover.qasm:37", when the report has it
        std::string chain;   // what led there, when the report has it
        long frame = -1;     // -1: not given
        long count = 0;      // 0: not given
        bool expectation = false;
        bool failed = true;  // false for an entry that says it passed
        std::vector<std::string> pictures;  // absolute paths of the PNGs it names
    };

    // A scenario that could not be run.
    static TestOutcome notRun(const TestScenario& scenario, const std::string& reason);
    // A finished run: its wait status (waitpid), the folder its outputs went
    // to, its wall-clock seconds and its --timeout; stoppedBy is why the
    // runner ended it, empty when it did not.
    static TestOutcome read(const TestScenario& scenario, const std::string& workDir, int waitStatus, double seconds,
                            double timeout, const std::string& stoppedBy);

    bool passed() const { return pass; }
    const std::string& getName() const { return name; }
    const std::string& getFile() const { return file; }
    const std::string& getSuite() const { return suite; }
    const std::string& getReason() const { return reason; }
    const std::string& getWorkDir() const { return workDir; }
    double getSeconds() const { return seconds; }
    // The entries of the report, in its order.
    const std::vector<Entry>& getEntries() const { return entries; }
    // The PNGs the run wrote into its work folder that no entry names.
    const std::vector<std::string>& getPictures() const { return pictures; }
    // The end of the game's log and qnrun's lines (standard error), UTF-8
    // where it was.
    const std::string& getLog() const { return log; }

private:
    void readReport(const std::string& reportFile);
    void readLog(const std::string& logFile, const std::string& eventsFile);
    void findPictures();
    std::string explain(int waitStatus, double timeout) const;
    // The first of qnrun's own lines holding `word`, without "qnrun: ".
    std::string hostLine(const std::string& word) const;

    bool pass = false;
    std::string name;
    std::string file;
    std::string suite;
    std::string reason;
    std::string workDir;
    double seconds = 0;
    long frames = -1;
    std::vector<Entry> entries;
    std::vector<std::string> pictures;
    std::vector<std::string> hostLines;
    std::string log;
};
