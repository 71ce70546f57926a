/*
 * Turns one ended qnrun process into a verdict with a reason and the material the reports show.
 * read() starts from notRun()'s blank outcome and fills it in a fixed order: report entries, log,
 * leftover pictures, then the verdict. The order matters, since findPictures() compares against
 * the pictures the entries name, and explain() draws on the entries, the frame count and the host
 * lines gathered before it. Missing or malformed input files leave their fields at the defaults
 * instead of failing the read.
 */
#include "host/TestOutcome.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include "host/MarkupText.h"
#include "host/TestScenario.h"
#include "util/QNCharset.h"

namespace fs = boost::filesystem;
using nlohmann::json;

namespace {

// The log kept for the reports: its end, a CI page holds no more.
constexpr std::size_t kLogLines = 200;
// The second limit, in bytes with one counted for each newline; whichever of the two is reached
// first cuts the log.
constexpr std::size_t kLogBytes = 64 * 1024;

// The cast to unsigned char matters: tolower is undefined for negative values, which the bytes of
// GBK or UTF-8 text give where char is signed.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The size test comes first, as the unsigned subtraction would wrap for a string shorter than the
// tail.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A file that cannot be opened gives an empty string, so callers see a missing file and an empty
// one alike.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// replaced again. An empty `from` would match at every position and is turned away first.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// An entry's kind from its list's name: "errors" -> "error".
std::string kindOf(const std::string& list) {
    // The plain rule would give "undeliveredEvent"; explain() compares against this exact wording,
    // so both places must change together.
    if (list == "undeliveredEvents") return "not delivered";
    return list.size() > 1 && list.back() == 's' ? list.substr(0, list.size() - 1) : list;
}

// Flattens any JSON value to one text. An object gives its place if it has a file, {"file":
// "a.qasm", "line": 37} becoming "a.qasm:37", else its first string member in the order listed
// below, else its JSON dump. Null gives nothing.
std::string textOf(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object()) {
        // A place written as {file, line}.
        if (value.contains("file") && value["file"].is_string()) {
            std::string out = value["file"].get<std::string>();
            if (value.contains("line") && value["line"].is_number_integer())
                out += ":" + std::to_string(value["line"].get<long>());
            return out;
        }
        for (const char* member : {"text", "message", "source", "script"})
            if (value.contains(member) && value[member].is_string()) return value[member].get<std::string>();
    }
    if (value.is_array()) {
        std::string out;
        // Links may be objects or arrays themselves, hence the recursion. Empty ones are passed
        // over so no separator is left hanging: ["a", null, "b"] gives "a < b".
        for (const json& link : value) {
            const std::string t = textOf(link);
            if (!t.empty()) out += (out.empty() ? "" : " < ") + t;
        }
        return out;
    }
    // The replace handler keeps dump() from throwing on bytes that are not valid UTF-8.
    return value.is_null() ? std::string() : value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// -1 stands for a member that is missing or no integer; 12.0 counts as no integer. The contains()
// test must come first, as operator[] on a const object requires the key to exist.
long numberOf(const json& entry, const char* member) {
    if (!entry.contains(member) || !entry[member].is_number_integer()) return -1;
    return entry[member].get<long>();
}

// The PNG files an entry names, anywhere among its members.
void collectPictures(const json& value, const fs::path& base, std::vector<std::string>& out) {
    if (value.is_string()) {
        const std::string path = value.get<std::string>();
        if (!endsWith(lower(path), ".png")) return;
        boost::system::error_code ec;
        // Relative names count from the report's folder. The normalized form is what
        // findPictures() compares with, string by string.
        fs::path p = fs::path(path).is_absolute() ? fs::path(path) : base / path;
        p = p.lexically_normal();
        // With an error code, a path that cannot be looked at is skipped instead of throwing; a
        // picture named twice is kept once.
        if (fs::is_regular_file(p, ec) && std::find(out.begin(), out.end(), p.string()) == out.end())
            out.push_back(p.string());
    } else if (value.is_structured()) {
        for (const json& member : value) collectPictures(member, base, out);
    }
}

std::string signalName(int signal) {
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : std::string());
}

std::string withSource(const TestOutcome::Entry& e) {
    return e.source.empty() ? e.text : e.text + " (" + e.source + ")";
}

}  // namespace

// pass keeps its default of false, so a scenario that could not run counts as failed in the
// totals.
TestOutcome TestOutcome::notRun(const TestScenario& scenario, const std::string& reason) {
    TestOutcome o;
    o.name = scenario.getName();
    o.file = scenario.getFile();
    o.suite = scenario.getSuite();
    o.reason = reason;
    return o;
}

TestOutcome TestOutcome::read(const TestScenario& scenario, const std::string& workDir, int waitStatus,
                              double seconds, double timeout, const std::string& stoppedBy) {
    TestOutcome o = notRun(scenario, "");
    o.workDir = workDir;
    o.seconds = seconds;
    const fs::path work(workDir);
    const std::string eventsFile = (work / "events.txt").string();
    o.readReport((work / "report.json").string());
    // The events copy keeps the scenario's line numbers, so its lines are
    // the scenario's.
    for (Entry& e : o.entries) replaceAll(e.text, eventsFile, o.file);
    o.readLog((work / "log.txt").string(), eventsFile);
    o.findPictures();
    // A run the runner ended fails even if its process still managed to exit with 0.
    o.pass = stoppedBy.empty() && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
    // The runner's reason goes first: for a run it killed, explain() would know no more than the
    // signal.
    if (!o.pass) o.reason = stoppedBy.empty() ? o.explain(waitStatus, timeout) : stoppedBy;
    return o;
}

void TestOutcome::readReport(const std::string& reportFile) {
    // Parsing with exceptions off gives a discarded value for broken or empty text. That is no
    // object, so the report then adds no entries and frames stays -1.
    const json doc = json::parse(readFile(reportFile), nullptr, false);
    if (!doc.is_object()) return;
    frames = numberOf(doc, "frames");
    const fs::path base = fs::path(reportFile).parent_path();
    // nlohmann::json keeps an object's members sorted by name, so entries come grouped by list in
    // that order, not by frame.
    for (const auto& [list, value] : doc.items()) {
        if (!value.is_array()) continue;
        for (const json& item : value) {
            Entry e;
            e.kind = kindOf(list);
            if (item.is_string()) {
                e.text = item.get<std::string>();
            } else if (item.is_object()) {
                for (const char* member : {"text", "message"})
                    if (e.text.empty() && item.contains(member)) e.text = textOf(item[member]);
                // An entry without text has nothing to show and is dropped, whatever else it
                // carries.
                if (e.text.empty()) continue;
                if (item.contains("kind") && item["kind"].is_string()) e.kind = item["kind"].get<std::string>();
                if (item.contains("source")) e.source = textOf(item["source"]);
                if (item.contains("chain")) e.chain = textOf(item["chain"]);
                if (item.contains("didYouMean") && item["didYouMean"].is_array() && !item["didYouMean"].empty()) {
                    std::string names;
                    // ["foo", "bar"] adds " (did you mean foo or bar?)" to the text.
                    for (const json& n : item["didYouMean"])
                        if (n.is_string()) names += (names.empty() ? "" : " or ") + n.get<std::string>();
                    if (!names.empty()) e.text += " (did you mean " + names + "?)";
                }
                e.frame = numberOf(item, "frame");
                if (e.frame < 0) e.frame = numberOf(item, "firstFrame");
                // Lifts numberOf()'s -1 to 0, which is the mark for a count not given.
                e.count = std::max(0L, numberOf(item, "count"));
                collectPictures(item, base, e.pictures);
                for (const char* member : {"passed", "ok"})
                    if (item.contains(member) && item[member].is_boolean() && item[member].get<bool>()) e.failed = false;
                // Read after passed and ok, so an explicit failed member has the last word. An
                // entry with none of the three stays failed.
                if (item.contains("failed") && item["failed"].is_boolean()) e.failed = item["failed"].get<bool>();
            } else {
                continue;
            }
            // Either name will do, since an entry's own kind may have replaced the one taken from
            // its list.
            e.expectation = lower(e.kind).find("expect") != std::string::npos ||
                            lower(list).find("expect") != std::string::npos;
            entries.push_back(std::move(e));
        }
    }
}

void TestOutcome::readLog(const std::string& logFile, const std::string& eventsFile) {
    std::string text = readFile(logFile);
    replaceAll(text, eventsFile, file);
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // A game's log is GBK unless qnrun converted it; the reports are UTF-8.
        if (!MarkupText::isUtf8(line)) line = qn::gbkToUtf8(line);
        // Taken from the whole log before it is cut, so explain() can still quote a line that the
        // kept end no longer holds.
        if (line.compare(0, 7, "qnrun: ") == 0) hostLines.push_back(line.substr(7));
        lines.push_back(line);
    }
    std::size_t first = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
    std::size_t bytes = 0;
    // Walks back from the last line while the byte limit holds. The line that would pass it is
    // left out whole, and the kept part starts just after it.
    for (std::size_t i = lines.size(); i > first; --i) {
        bytes += lines[i - 1].size() + 1;
        if (bytes > kLogBytes) {
            first = i;
            break;
        }
    }
    // first is an index from 0, so it is also the number of lines left out: 250 short lines give
    // 50.
    if (first > 0) log = "... (" + std::to_string(first) + " earlier lines)\n";
    for (std::size_t i = first; i < lines.size(); ++i) log += lines[i] + "\n";
}

void TestOutcome::findPictures() {
    boost::system::error_code ec;
    const fs::path writable = fs::path(workDir) / "writable";
    for (fs::recursive_directory_iterator it(workDir, ec), end; !ec && it != end; it.increment(ec)) {
        // The writable folder itself is passed over and not descended into, so pictures below it
        // are not listed.
        if (it->path() == writable) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string path = it->path().lexically_normal().string();
        if (!fs::is_regular_file(it->path(), ec) || !endsWith(lower(path), ".png")) continue;
        bool named = false;
        for (const Entry& e : entries)
            named = named || std::find(e.pictures.begin(), e.pictures.end(), path) != e.pictures.end();
        if (!named) pictures.push_back(path);
    }
    // Directory order is unspecified; sorting keeps the list the same from run to run.
    std::sort(pictures.begin(), pictures.end());
}

std::string TestOutcome::hostLine(const std::string& word) const {
    for (const std::string& line : hostLines)
        if (line.find(word) != std::string::npos) return line;
    return {};
}

std::string TestOutcome::explain(int waitStatus, double timeout) const {
    // A stream prints 120 as "120", where std::to_string would give "120.000000".
    std::ostringstream seconds;
    seconds << timeout;
    // Asked before the exit status, which means something only for a process that exited by
    // itself.
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE || signal == SIGILL;
        return (fault ? "qnrun crashed: " : "qnrun was ended by ") + signalName(signal);
    }
    const int status = WEXITSTATUS(waitStatus);
    const Entry* first = nullptr;  // the first failed expectation
    const Entry* firstError = nullptr;
    std::size_t failedExpectations = 0;
    // One pass finds the first failed expectation, their number, and the first other failure.
    // Undelivered events are left out of the latter, so they are not reported as script errors.
    for (const Entry& e : entries) {
        if (!e.failed) continue;
        if (e.expectation && !failedExpectations++) first = &e;
        if (!e.expectation && e.kind != "not delivered" && !firstError) firstError = &e;
    }
    // Gives ": " and the host line, or nothing at all, so a reason reads well without one.
    auto line = [this](const std::string& word) {
        const std::string found = hostLine(word);
        return found.empty() ? found : ": " + found;
    };
    switch (status) {
        case 1: return "an output could not be written" + line("cannot");
        case 2: return "bad input, nothing ran" + line("");
        case 3:
            // Taken only when no script error was reported; with both present, the error is named.
            if (first && !firstError) return "--strict stopped at a failed expectation: " + withSource(*first);
            if (firstError) return "--strict stopped at a script error: " + withSource(*firstError);
            return "--strict stopped the run" + line("strict");
        case 4: {
            std::string out = "timed out after " + seconds.str() + " s";
            // The frame named is the one after the report's count: frames 42 gives "in frame 43".
            // Without a count the part is left out.
            if (frames >= 0) out += ", in frame " + std::to_string(frames + 1);
            return out;
        }
        case 5: {
            // The exit status alone tells of the failure when the report has no failed
            // expectation, so a host line stands in.
            if (!first) return "an expectation failed" + line("");
            std::string out = failedExpectations == 1 ? "an expectation failed: "
                                                       : std::to_string(failedExpectations) + " expectations failed, the first: ";
            return out + withSource(*first);
        }
        // Also the status a child exits with when its setup or execv fails, and the one TestRunner
        // passes on when waitpid gives none.
        case 127: return "qnrun could not be started";
        default: break;
    }
    // Follows the 128+N convention for signals 1 to 64: status 143 is signal 15.
    if (status > 128 && status < 128 + 65) return "qnrun was stopped by " + signalName(status - 128);
    return "qnrun exited with status " + std::to_string(status);
}
