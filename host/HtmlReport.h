#pragma once

#include <string>
#include <vector>

class TestOutcome;

// The outcomes of `qnrun test` as one HTML page, DIR/index.html: a summary,
// then each scenario's result with its failures (kind, frame, source line,
// text), the pictures they name (golden, diff) and the run's snapshots
// inline, and the end of its log. Pictures outside DIR are copied into
// DIR/pictures/, so the folder stands on its own.
class HtmlReport {
public:
    // False with an error when the page or a picture cannot be written.
    static bool write(const std::string& dir, const std::vector<TestOutcome>& outcomes, double seconds,
                      std::string& error);
};
