/*
 * Turns the text of an events file into a list sorted by frame and hands it out frame by frame.
 * load() reads the file for parse(), which splits each line into words and gives them to
 * parseLine(); that picks the kind and fills in the fields the kind uses, with parseExpectation()
 * doing so for the checks. Both return an empty string for success and a message otherwise. take()
 * moves the cursor `next` forward through the list and never back, so frames have to be asked for
 * in rising order.
 */
#include "host/HostEvents.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Takes decimal digits from 1 up. The test of the first character keeps out the blanks and signs
// strtol() would accept, `*end` catches a tail as in "12a", and errno a value too large for long.
// `out` is written only on success.
bool parseFrame(const std::string& word, long& out) {
    if (word.empty() || word[0] < '0' || word[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno || *end || v < 1) return false;
    out = v;
    return true;
}

// Signs and fractions such as "-1.5" pass. isfinite() refuses "inf" and "nan", and also a number
// too large for a float, which strtof() returns as infinity.
bool parseCoordinate(const std::string& word, float& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(word.c_str(), &end);
    if (*end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Events that take a point, X Y.
const struct {
    const char* word;
    HostEvent::Kind kind;
} kTouchWords[] = {
    {"touch-begin", HostEvent::Kind::TouchBegin}, {"touch-move", HostEvent::Kind::TouchMove},
    {"touch-end", HostEvent::Kind::TouchEnd},     {"touch-cancel", HostEvent::Kind::TouchCancel},
    {"tap", HostEvent::Kind::Tap},
};

// Events whose argument, the rest of the line, is a node URL.
const struct {
    const char* word;
    HostEvent::Kind kind;
} kNodeWords[] = {
    {"touch-begin-node", HostEvent::Kind::TouchBeginNode},
    {"touch-end-node", HostEvent::Kind::TouchEndNode},
    {"tap-node", HostEvent::Kind::TapNode},
};

// The rest of the line after its second word, blanks around it trimmed.
std::string restAfter(const std::string& line, const std::vector<std::string>& words) {
    // Needs at least two words. The search for the second starts behind the first, because the
    // frame may contain it: in "12 2 x" a search from the start would find the 2 of "12".
    std::size_t at = line.find(words[1], line.find(words[0]) + words[0].size()) + words[1].size();
    std::string rest = line.substr(at);
    // If nothing is left after the second word, find_first_not_of() gives npos and this empties
    // the string; in the next line npos + 1 wraps to 0, where there is nothing more to erase.
    rest.erase(0, rest.find_first_not_of(" \t"));
    rest.erase(rest.find_last_not_of(" \t") + 1);
    return rest;
}

// The first word of `rest` (or, in double quotes, everything up to the
// next quote) and the rest after it, trimmed.
bool splitFirst(const std::string& rest, std::string& first, std::string& after) {
    std::size_t end = 0;
    if (!rest.empty() && rest[0] == '"') {
        const std::size_t quote = rest.find('"', 1);
        // Refuses a quote that is never closed and an empty pair of quotes; the test below also
        // refuses text that touches the closing quote. `"a b" hello` gives `a b` and `hello`.
        if (quote == std::string::npos || quote == 1) return false;
        first = rest.substr(1, quote - 1);
        end = quote + 1;
        if (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') return false;
    } else {
        // Without a blank find_first_of() gives npos; min() makes that the length, so a single
        // word leaves `after` empty.
        end = std::min(rest.find_first_of(" \t"), rest.size());
        first = rest.substr(0, end);
        if (first.empty()) return false;
    }
    after = rest.substr(end);
    after.erase(0, after.find_first_not_of(" \t"));
    return true;
}

std::string parseExpectation(const std::string& what, const std::string& rest, HostEvent& event) {
    if (what == "expect-node") {
        // The state is the last word, so the URL before it may hold blanks: `"a b" hidden` gives
        // the URL `a b` and Hidden. With one word alone `state` stays empty, matches no entry and
        // ends in the message below.
        const std::size_t blank = rest.find_last_of(" \t");
        const std::string state = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
        const struct {
            const char* word;
            HostEvent::NodeState state;
        } states[] = {{"exists", HostEvent::NodeState::Exists},
                      {"absent", HostEvent::NodeState::Absent},
                      {"visible", HostEvent::NodeState::Visible},
                      {"hidden", HostEvent::NodeState::Hidden}};
        for (const auto& s : states) {
            if (state != s.word) continue;
            std::string url = rest.substr(0, blank);
            url.erase(url.find_last_not_of(" \t") + 1);
            if (url.size() >= 2 && url.front() == '"' && url.back() == '"') url = url.substr(1, url.size() - 2);
            event.kind = HostEvent::Kind::ExpectNode;
            event.url = url;
            event.state = s.state;
            return {};
        }
        return "expect-node takes a node URL and exists, absent, visible or hidden";
    }
    if (what == "expect-text") {
        // With nothing after the URL the expected text is empty, which is accepted.
        if (!splitFirst(rest, event.url, event.text)) return "expect-text takes a node URL and the text";
        event.kind = HostEvent::Kind::ExpectText;
        return {};
    }
    if (what == "expect-log") {
        if (rest.empty()) return "expect-log takes the text a log line holds";
        event.kind = HostEvent::Kind::ExpectLog;
        event.text = rest;
        return {};
    }
    if (what == "expect-snapshot") {
        // FILE [TOLERANCE]: a last word of digits is the tolerance.
        std::string file = rest;
        // "shot.png 12" gives the file "shot.png" and a tolerance of 12. A lone "12" has no blank
        // before it and is taken as the file name.
        const std::size_t blank = rest.find_last_of(" \t");
        if (blank != std::string::npos) {
            const std::string last = rest.substr(blank + 1);
            if (!last.empty() && last.find_first_not_of("0123456789") == std::string::npos) {
                // The length is tested first, so stoi() gets at most three digits and cannot throw
                // for a value out of range.
                if (last.size() > 3 || std::stoi(last) > 255)
                    return "expect-snapshot takes a tolerance from 0 to 255, not " + last;
                event.tolerance = std::stoi(last);
                file = rest.substr(0, blank);
                file.erase(file.find_last_not_of(" \t") + 1);
            }
        }
        if (file.empty()) return "expect-snapshot takes a PNG file and an optional tolerance";
        event.kind = HostEvent::Kind::ExpectSnapshot;
        event.file = file;
        return {};
    }
    return "unknown event '" + what + "'";
}

// One event from the words of a line; an empty result on success.
std::string parseLine(const std::vector<std::string>& words, const std::string& rest, HostEvent& event) {
    // `words` must not be empty; parse() skips lines without a word before it calls this.
    if (!parseFrame(words[0], event.frame)) return "the frame must be a whole number from 1, not '" + words[0] + "'";
    if (words.size() < 2) return "an event must follow the frame";
    const std::string& what = words[1];
    const std::size_t args = words.size() - 2;
    for (const auto& touch : kTouchWords) {
        // Whole words are compared, so "touch-begin-node" does not match "touch-begin" and goes on
        // to the node table further down.
        if (what != touch.word) continue;
        event.kind = touch.kind;
        if (args != 2 || !parseCoordinate(words[2], event.x) || !parseCoordinate(words[3], event.y))
            return what + " takes two numbers X Y";
        return {};
    }
    if (what == "key") {
        if (args == 1 && words[2] == "back") {
            event.kind = HostEvent::Kind::KeyBack;
            return {};
        }
        if (args == 1 && words[2] == "menu") {
            event.kind = HostEvent::Kind::KeyMenu;
            return {};
        }
        return "key takes back or menu";
    }
    if (what == "resize") {
        long w = 0, h = 0;
        // parseFrame() refuses 0 and negative sizes here. Whole numbers up to 100000 fit a float
        // exactly, so the size passes through x and y unchanged.
        if (args != 2 || !parseFrame(words[2], w) || !parseFrame(words[3], h) || w > 100000 || h > 100000)
            return "resize takes the frame size W H in whole pixels";
        event.kind = HostEvent::Kind::Resize;
        event.x = static_cast<float>(w);
        event.y = static_cast<float>(h);
        return {};
    }
    if (what == "dump" || what == "snapshot") {
        if (rest.empty()) return what + " takes a file name";
        event.kind = what == "dump" ? HostEvent::Kind::Dump : HostEvent::Kind::Snapshot;
        event.file = rest;
        return {};
    }
    // Goes by the prefix alone; an expect- word that is not known gets its message from
    // parseExpectation().
    if (what.compare(0, 7, "expect-") == 0) return parseExpectation(what, rest, event);
    for (const auto& node : kNodeWords) {
        if (what != node.word) continue;
        if (rest.empty()) return what + " takes a node URL";
        event.kind = node.kind;
        event.url = rest;
        return {};
    }
    const struct {
        const char* word;
        HostEvent::Kind kind;
    } bare[] = {{"background", HostEvent::Kind::Background},
                {"foreground", HostEvent::Kind::Foreground},
                {"quit", HostEvent::Kind::Quit}};
    for (const auto& b : bare) {
        if (what != b.word) continue;
        if (args != 0) return what + " takes nothing after it";
        event.kind = b.kind;
        return {};
    }
    return "unknown event '" + what + "'";
}

}  // namespace

// If the file cannot be opened, the events loaded earlier stay as they are; only parse() clears
// them.
bool HostEvents::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the events file " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), path, error);
}

// All or nothing: one bad line leaves the list empty, however many good ones there were. The
// cursor goes back to the start, so an object can be used for another text.
bool HostEvents::parse(const std::string& text, const std::string& name, std::string& error) {
    error.clear();
    events.clear();
    next = 0;
    std::istringstream lines(text);
    std::string line;
    for (long number = 1; std::getline(lines, line); ++number) {
        // getline() leaves the CR of a CR LF ending. The split into words would drop it as a
        // blank, but restAfter() trims only spaces and tabs, so it would stay at the end of file
        // names, URLs and texts.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream split(line);
        std::vector<std::string> words;
        for (std::string w; split >> w;) words.push_back(w);
        if (words.empty() || words[0][0] == '#') continue;
        // The dump and snapshot files and node URLs are the rest of the
        // line, so they may hold blanks.
        std::string rest;
        if (words.size() >= 2) rest = restAfter(line, words);
        HostEvent event;
        event.place = name + " line " + std::to_string(number);
        std::string problem = parseLine(words, rest, event);
        if (!problem.empty()) {
            // Every bad line, so one run shows them all.
            error += (error.empty() ? "" : "\n") + name + " line " + std::to_string(number) + ": " + problem + ": " +
                     line;
            continue;
        }
        event.where = name + " line " + std::to_string(number) + ": " + line;
        events.push_back(std::move(event));
    }
    if (!error.empty()) {
        events.clear();
        return false;
    }
    // take() needs rising frames, since it stops at the first event of another frame. The sort has
    // to be stable for events of one frame to keep their file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
    return true;
}

// Events of earlier frames that were not taken are passed over for good, and remaining() no longer
// lists them. With events at frames 3, 5 and 5, a first take(5) skips one, returns two and leaves
// empty() true.
std::vector<HostEvent> HostEvents::take(long frame) {
    std::vector<HostEvent> out;
    while (next < events.size() && events[next].frame < frame) ++next;
    while (next < events.size() && events[next].frame == frame) out.push_back(events[next++]);
    return out;
}
