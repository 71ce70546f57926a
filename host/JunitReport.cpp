/*
 * Turns the outcomes into one JUnit XML string and returns it to the caller. toXml counts the
 * failures before it writes anything, because the opening tag states them, then goes over the
 * outcomes twice for each suite: once for the totals in the suite's own tag, once for its test
 * cases. The outcomes of a suite therefore need not stand together in the list.
 */
#include "host/JunitReport.h"

#include <cstdio>
#include <ctime>

#include "host/MarkupText.h"
#include "host/TestOutcome.h"

namespace {

// Brings its own quotes, so callers write name= without any.
std::string attr(const std::string& text) { return "\"" + MarkupText::escape(text) + "\""; }

// A bare number, as the time attributes take it: 1.5 becomes "1.500".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// The failure's body: every failed entry of the report, one a line.
std::string details(const TestOutcome& o) {
    // Plain text: toXml escapes the result as a whole, and escaping here as well would turn & into
    // &amp;amp;.
    std::string out = o.getReason() + "\n";
    for (const TestOutcome::Entry& e : o.getEntries()) {
        if (!e.failed) continue;
        out += e.kind;
        if (e.frame >= 0) out += " in frame " + std::to_string(e.frame);
        if (!e.source.empty()) out += " at " + e.source;
        out += ": " + e.text;
        if (e.count > 1) out += " (" + std::to_string(e.count) + " times)";
        if (!e.chain.empty()) out += "\n    from " + e.chain;
        out += "\n";
    }
    return out;
}

}  // namespace

std::string JunitReport::toXml(const std::vector<TestOutcome>& outcomes, double seconds) {
    // Suites in the order they first come.
    std::vector<std::string> suites;
    for (const TestOutcome& o : outcomes) {
        bool known = false;
        for (const std::string& s : suites) known = known || s == o.getSuite();
        if (!known) suites.push_back(o.getSuite());
    }
    std::size_t failures = 0;
    for (const TestOutcome& o : outcomes) failures += o.passed() ? 0 : 1;
    // Taken once, so that every suite carries the same moment, in UTC: that of building the
    // report, not of running the suite.
    const std::string when = timestamp();
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"qnrun test\" tests=\"" + std::to_string(outcomes.size()) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"0\" time=\"" + secondsText(seconds) + "\">\n";
    for (const std::string& suite : suites) {
        std::size_t tests = 0, failed = 0;
        double time = 0;
        for (const TestOutcome& o : outcomes) {
            if (o.getSuite() != suite) continue;
            ++tests;
            failed += o.passed() ? 0 : 1;
            // A suite's time is the sum of its scenarios, while the outermost tag carries the
            // caller's `seconds`, so the two need not agree.
            time += o.getSeconds();
        }
        xml += "  <testsuite name=" + attr(suite) + " tests=\"" + std::to_string(tests) + "\" failures=\"" +
               std::to_string(failed) + "\" errors=\"0\" skipped=\"0\" time=\"" + secondsText(time) +
               "\" timestamp=\"" + when + "\">\n";
        for (const TestOutcome& o : outcomes) {
            if (o.getSuite() != suite) continue;
            xml += "    <testcase name=" + attr(o.getName()) + " classname=" + attr(suite) +
                   " file=" + attr(o.getFile()) + " time=\"" + secondsText(o.getSeconds()) + "\"";
            // A passed scenario that has a log still gets a body, holding just the system-err
            // element.
            if (o.passed() && o.getLog().empty()) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n";
            if (!o.passed())
                xml += "      <failure message=" + attr(o.getReason()) + " type=\"qnrun\">" +
                       MarkupText::escape(details(o)) + "</failure>\n";
            if (!o.getLog().empty()) xml += "      <system-err>" + MarkupText::escape(o.getLog()) + "</system-err>\n";
            xml += "    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    return xml;
}
