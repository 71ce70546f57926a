#pragma once

#include <string>
#include <vector>

// One scenario file of a `qnrun test` suite (docs/formats.md): the game
// directory, the qnrun options and the events, expectations included.
//
//     # comment
//     game ../..
//     options --virtual-time --frames 120 --strict
//     10 tap-node ##1/startBtn
//     12 expect-log start button: event 2 (start)
//
// A line whose first word starts with a digit is an events-file line; the
// events are handed to qnrun in a copy that keeps the scenario's line
// numbers, so qnrun's "FILE line N" names the scenario's line N.
class TestScenario {
public:
    // Reads and checks a scenario file. A scenario that cannot be run keeps
    // why in problem(); it then fails without running.
    static TestScenario load(const std::string& file, const std::string& name, const std::string& suite);

    const std::string& getName() const { return name; }
    const std::string& getFile() const { return file; }
    const std::string& getSuite() const { return suite; }
    const std::string& problem() const { return trouble; }
    // The events file's text: one line for each of the scenario's lines.
    const std::string& eventsText() const { return events; }

    // The arguments after the program name for a run whose outputs go to
    // workDir: the scenario's options, then the runner's events, report and
    // (unless the options give them) writable directory and timeout, then
    // the game directory.
    std::vector<std::string> arguments(const std::string& workDir, double defaultTimeout) const;
    // The run's wall-clock limit in seconds: the options' --timeout, else
    // defaultTimeout.
    double timeout(double defaultTimeout) const;

private:
    void readLine(const std::string& line, long number, const std::string& folder);
    bool hasOption(const char* option) const;

    std::string name;   // relative to the suite, without .scenario
    std::string file;
    std::string suite;
    std::string gameDir;  // absolute
    std::vector<std::string> options;
    std::string events;
    std::string trouble;
};
