#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A script error that comes again and again (a failing order is retried
// every frame) shows once on the terminal: its repeats are counted, and one
// line gives the count once a whole frame goes by without it, or at exit.
// The window's panel shows the latest error that still recurs.
class ErrorRepeats {
public:
    struct Recurring {
        std::string text;    // the report (GBK)
        std::string source;  // where it first came from, as the report names it
        long repeats = 0;    // since its line was shown
        long lastFrame = 0;
    };

    // True when the log line repeats an error that still recurs: the
    // terminal leaves it out (the log file does not).
    bool isRepeat(std::string_view line) const { return recurring.find(line) != recurring.end(); }
    // An error report in a frame, after its log line went out.
    void seen(const std::string& text, const std::string& source, long frame);
    // After a frame ran: the errors that did not come in it, which recur no
    // more, in the order they first came.
    std::vector<Recurring> endFrame(long frame);
    // At the end of the run: every error still recurring.
    std::vector<Recurring> endAll() { return endFrame(kEveryFrame); }
    // The error reported last of those still recurring; null when none.
    const Recurring* latest() const;

private:
    static constexpr long kEveryFrame = 0x7fffffffL;

    std::map<std::string, Recurring, std::less<>> recurring;
    std::vector<std::string> order;  // keys of `recurring`, first come first
    std::string last;                // the key reported last
};
