/*
 * Turns the text of one scenario into what a separate qnrun process needs: an events text, an
 * argument list and a time limit. load() feeds the lines to readLine() one by one, which gathers
 * the game directory, the options and the events, and then checks the result. The first trouble
 * met is the one kept, and it stops all gathering but that of events. Relative paths are resolved
 * from the scenario's folder while reading, because the run has another current directory.
 * arguments() and timeout() only read what load() left.
 */
#include "host/TestScenario.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace {

// The options the runner sets itself, or that would never end or never
// run headless.
const char* const kRunnerOptions[] = {"--events", "--report", "--window", "--record", "--watch",
                                      "--help",   "-h",       "--version", "--orders"};

// Takes any whitespace as a separator, so a blank line gives an empty vector; callers test for
// that before they look at words[0].
std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Blank-separated words; "double quotes" keep blanks inside one word.
bool splitOptions(const std::string& text, std::vector<std::string>& out) {
    // inWord is kept apart from word so that "" yields an empty word instead of nothing. Quotes
    // may open mid-word: a"b c"d becomes the single word ab cd.
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    // An unclosed quote gives false with out already filled, so the caller must drop out.
    return !quoted;
}

// The text after the first word, blanks around it trimmed.
std::string afterFirstWord(const std::string& line) {
    // A line with one word gives an empty string, and so does one with only blanks after the word:
    // both searches then find nothing, and the erases clear the rest.
    std::size_t at = line.find_first_not_of(" \t");
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return {};
    std::string rest = line.substr(at);
    rest.erase(0, rest.find_first_not_of(" \t"));
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

// The whole word must parse, so 0.5 passes and 0.5px does not. The empty word needs its own test,
// since strtod would stop at its end at once.
bool isNumber(const std::string& word) {
    if (word.empty()) return false;
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return *end == '\0';
}

// Purely textual, so the path need not exist: ../gold/a.png from /s/tests gives /s/gold/a.png. An
// absolute path comes back unchanged.
std::string absoluteFrom(const std::string& folder, const std::string& path) {
    fs::path p(path);
    if (p.is_absolute()) return path;
    return (fs::path(folder) / p).lexically_normal().string();
}

// A golden picture lives beside the scenario, while the run's own outputs go
// to its work folder (qnrun's current directory): an expect-snapshot's
// relative FILE is made absolute from the scenario's folder.
std::string eventLine(const std::string& line, const std::string& folder) {
    std::vector<std::string> words = splitWords(line);
    if (words.size() < 3 || words[1] != "expect-snapshot") return line;
    std::string tolerance;
    // The file name may hold blanks, so a last number counts as the tolerance only when a word is
    // left for the name. "12 expect-snapshot my pic.png 0.5" has three words here and splits into
    // my pic.png and 0.5, while in "12 expect-snapshot 7" the 7 is the file.
    std::size_t fileWords = words.size() - 2;
    if (fileWords >= 2 && isNumber(words.back())) {
        tolerance = words.back();
        --fileWords;
    }
    std::string picture;
    for (std::size_t i = 0; i < fileWords; ++i) picture += (i ? " " : "") + words[2 + i];
    std::string out = words[0] + " expect-snapshot " + absoluteFrom(folder, picture);
    if (!tolerance.empty()) out += " " + tolerance;
    return out;
}

// Each relative element of a class path, from the scenario's folder.
std::string classPathFrom(const std::string& folder, const std::string& path) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = path.find(':', start);
        const std::string element = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Testing start as well keeps a leading empty element: :a from /s becomes :/s/a. Empty
        // elements stay empty and are not turned into the folder.
        if (!out.empty() || start > 0) out += ':';
        out += element.empty() ? element : absoluteFrom(folder, element);
        if (colon == std::string::npos) return out;
        start = colon + 1;
    }
}

}  // namespace

TestScenario TestScenario::load(const std::string& file, const std::string& name, const std::string& suite) {
    TestScenario s;
    s.file = file;
    s.name = name;
    s.suite = suite;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        s.trouble = "cannot read the scenario file " + file;
        return s;
    }
    boost::system::error_code ec;
    // Made absolute once, before any line is read, so that every path built from it holds in a
    // process started elsewhere.
    const std::string folder = fs::absolute(fs::path(file).parent_path(), fs::current_path(ec)).string();
    std::string line;
    for (long number = 1; std::getline(in, line); ++number) {
        // Needed for files with CRLF ends: afterFirstWord() trims only spaces and tabs, so the
        // carriage return would end up in the game directory's name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        s.readLine(line, number, folder);
    }
    if (!s.trouble.empty()) return s;
    // Checked only when no line was in trouble, so that a faulty game line is reported itself and
    // not as a missing one.
    if (s.gameDir.empty())
        s.trouble = file + ": no game line (game DIR names the game directory, relative to the scenario)";
    else if (!fs::is_directory(s.gameDir, ec))
        s.trouble = file + ": the game directory is not a directory: " + s.gameDir;
    return s;
}

void TestScenario::readLine(const std::string& line, long number, const std::string& folder) {
    const std::vector<std::string> words = splitWords(line);
    const bool event = !words.empty() && std::isdigit(static_cast<unsigned char>(words[0][0]));
    // Comes before every return: each line, even a faulty one, must add exactly one line, or the
    // numbers in qnrun's messages would shift. Lines that are not events add an empty one.
    events += (event ? eventLine(line, folder) : std::string()) + "\n";
    if (words.empty() || words[0][0] == '#' || event || !trouble.empty()) return;
    const std::string place = file + " line " + std::to_string(number) + ": ";
    const std::string rest = afterFirstWord(line);
    if (words[0] == "game") {
        if (!gameDir.empty()) {
            trouble = place + "a second game line";
        } else if (rest.empty()) {
            trouble = place + "game takes the game directory";
        } else {
            // The whole rest of the line is the directory, so its name may hold blanks without
            // quotes.
            gameDir = absoluteFrom(folder, rest);
        }
        return;
    }
    if (words[0] != "options") {
        trouble = place + "unknown line (a scenario has game, options, events and # lines): " + line;
        return;
    }
    std::vector<std::string> more;
    if (!splitOptions(rest, more)) {
        trouble = place + "a double quote is not closed: " + line;
        return;
    }
    for (std::size_t i = 0; i < more.size(); ++i) {
        // Cut at the equals sign so that both spellings are caught: --report=x and --report
        // compare alike. Without an equals sign the whole word is compared.
        const std::string option = more[i].substr(0, more[i].find('='));
        for (const char* taken : kRunnerOptions) {
            if (option != taken) continue;
            trouble = place + option + " is not for a scenario (the runner sets the events and the report, and runs headless)";
            return;
        }
        if (option != "--classpath") continue;
        // A longer word means the value follows the equals sign; otherwise the value is the next
        // word, rewritten in place before the loop reaches it.
        if (more[i].size() > option.size())
            more[i] = option + "=" + classPathFrom(folder, more[i].substr(option.size() + 1));
        else if (i + 1 < more.size())
            more[i + 1] = classPathFrom(folder, more[i + 1]);
    }
    // Several options lines add up in file order. A line in trouble returned earlier and adds none
    // of its words.
    options.insert(options.end(), more.begin(), more.end());
}

// Matches the bare word or the word with an equals sign, so --timeout=5 counts as --timeout but
// --timeouts=5 does not.
bool TestScenario::hasOption(const char* option) const {
    const std::string name(option);
    for (const std::string& o : options)
        if (o == name || o.compare(0, name.size() + 1, name + "=") == 0) return true;
    return false;
}

// The first usable value wins, in either spelling.
double TestScenario::timeout(double defaultTimeout) const {
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::string value;
        if (options[i] == "--timeout" && i + 1 < options.size())
            value = options[i + 1];
        else if (options[i].compare(0, 10, "--timeout=") == 0)
            value = options[i].substr(10);
        else
            continue;
        char* end = nullptr;
        const double seconds = std::strtod(value.c_str(), &end);
        // Rejects trailing text, zero, negatives and the empty value, which parses as 0; the
        // search then goes on to a later --timeout.
        if (*end == '\0' && seconds > 0) return seconds;
    }
    return defaultTimeout;
}

// Meant for a scenario whose problem() is empty, as gameDir may otherwise be unset. It only names
// the files under workDir: the events text has to be written to events.txt before the run starts.
std::vector<std::string> TestScenario::arguments(const std::string& workDir, double defaultTimeout) const {
    const fs::path work(workDir);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--events", (work / "events.txt").string(), "--report", (work / "report.json").string()});
    // A fresh writable directory per run: parallel runs of one game would
    // otherwise share its stored settings.
    if (!hasOption("--writable")) args.insert(args.end(), {"--writable", (work / "writable").string()});
    if (!hasOption("--timeout")) {
        // A stream writes 120 as 120, where std::to_string would give 120.000000.
        std::ostringstream seconds;
        seconds << defaultTimeout;
        args.insert(args.end(), {"--timeout", seconds.str()});
    }
    args.push_back(gameDir);
    return args;
}
