/*
 * Collects what happened during a run and renders it as one JSON document. addError() keeps one
 * entry per distinct text and, on the first sighting, reads the script and any unregistered order
 * out of the text itself; addProblem() and setOrigin() then refine such an entry. `index` maps a
 * text to its position in `errors`, and the two must grow together. Report texts stay in the
 * game's GBK bytes, which are also the lookup keys, until toJson() converts them.
 */
#include "host/HostReport.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "frame/QNFrameTexts.h"
#include "host/SystemTexts.h"
#include "runtime/QNRuntimeTexts.h"
#include "util/QNCharset.h"

namespace {

// The forms of the reports that name a script, the script as their first
// %s: the game frame's, a process's load failure, and a library's or the
// loader's "URL api ..." and "URL:var ...".
const char* const kScriptForms[] = {
    qn::texts::kLoadFailed.gbk,        qn::texts::kCannotCall.gbk, qn::texts::kInterrupt.gbk,
    qn::texts::kProcessLoadFailed.gbk, "%s api ",                  "%s:var ",
};

constexpr const char* kNotRegistered = "() not reg";

// The text the first %s of `form` stands for in `text`, when text has that form.
bool firstArgument(const std::string& text, const std::string& form, std::string& out) {
    // Takes the literal text on both sides of the first "%s" and returns what lies between. With
    // the form "%s api " and the text "a/b.mid api foo() not reg", the left side is empty, " api "
    // is found at 7, and the result is "a/b.mid". `form` must contain "%s".
    const std::size_t at = form.find("%s");
    const std::string before = form.substr(0, at);
    std::string after = form.substr(at + 2);
    // Matching stops at the second "%s", so whatever the form has from there on is not checked.
    after = after.substr(0, after.find("%s"));
    if (text.compare(0, before.size(), before) != 0) return false;
    // A form ending in its "%s" gives the whole rest of the text. An empty argument is treated as
    // no match.
    const std::size_t end = after.empty() ? text.size() : text.find(after, before.size());
    if (end == std::string::npos || end == before.size()) return false;
    out = text.substr(before.size(), end - before.size());
    return true;
}

std::string lower(std::string s) {
    // The cast matters for GBK bytes: tolower is undefined for negative values other than EOF,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Levenshtein distance in a single row: before step `i`, row[j] is the distance from the first i-1
// bytes of `a` to the first `j` of `b`. For "ab" and "b" the row goes from 0,1 to 1,1 to 2,1, so
// the result is 1.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const char* HostReport::endName(End e) {
    switch (e) {
        case End::Frames: return "frames";
        case End::Quit: return "quit";
        case End::Strict: return "strict";
        case End::EventsQuit: return "events-quit";
        case End::NoStage: return "no-stage";
        case End::Timeout: return "timeout";
        case End::Interrupted: return "interrupted";
    }
    return "frames";
}

std::string HostReport::scriptOf(const std::string& text) {
    std::string url;
    // The first matching form wins, so order counts: the last two have nothing before their "%s"
    // and match any text that holds their marker after at least one byte.
    for (const char* form : kScriptForms)
        if (firstArgument(text, form, url)) return url;
    return {};
}

std::string HostReport::unregisteredOrderOf(const std::string& text) {
    const std::size_t api = text.find(" api ");
    const std::size_t tail = text.rfind(kNotRegistered);
    // For "a.mid api foo() not reg", `api` is 5 and `tail` 13, so the name is the 3 bytes from 10,
    // "foo". Refusing a tail before api + 5 keeps the unsigned subtraction below from wrapping.
    if (api == std::string::npos || tail == std::string::npos || tail < api + 5) return {};
    if (tail + std::char_traits<char>::length(kNotRegistered) != text.size()) return {};
    return text.substr(api + 5, tail - api - 5);
}

std::vector<std::string> HostReport::nearest(const std::string& name, const std::vector<std::string>& names) {
    if (name.empty()) return {};
    // Short names allow fewer slips, so "r" never suggests every one-letter name.
    const std::size_t allowed = name.size() <= 4 ? 1 : name.size() <= 8 ? 2 : 3;
    const std::string key = lower(name);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const std::string& candidate : names) {
        const std::size_t d = editDistance(key, lower(candidate));
        // The distance ignores case but this comparison does not, so a name that differs only in
        // case stays in as a suggestion at distance 0.
        if (d <= allowed && candidate != name) near.emplace_back(d, candidate);
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& n : near) {
        // Only names that tie for the smallest distance are kept: with distances 1, 1 and 2 the
        // third is dropped. The stable sort leaves ties in the order of `names`.
        if (out.size() == 3 || n.first > near.front().first) break;
        if (std::find(out.begin(), out.end(), n.second) == out.end()) out.push_back(n.second);
    }
    return out;
}

bool HostReport::addError(const std::string& text, long frame) {
    auto it = index.find(text);
    if (it != index.end()) {
        // A repeat changes just the count and the last frame; everything read from the text stays
        // as first recorded.
        Error& e = errors[it->second];
        ++e.count;
        e.lastFrame = frame;
        return false;
    }
    Error e;
    e.text = text;
    e.script = scriptOf(text);
    e.count = 1;
    e.firstFrame = e.lastFrame = frame;
    const std::string unknown = unregisteredOrderOf(text);
    if (!unknown.empty()) e.didYouMean = nearest(unknown, orderNames);
    // Must come before the push_back, while errors.size() is still the position the new entry will
    // get. Positions stay valid when the vector reallocates; pointers would not.
    index.emplace(text, errors.size());
    errors.push_back(std::move(e));
    return true;
}

bool HostReport::addProblem(const std::string& kind, const std::string& text, long frame) {
    if (!addError(text, frame)) return false;
    // back() is the right entry only because addError() has just returned true. A text seen before
    // keeps the kind it was first given.
    Error& e = errors.back();
    e.kind = kind;
    e.script.clear();
    e.didYouMean.clear();
    return true;
}

void HostReport::setOrigin(const std::string& text, std::vector<Link> chain) {
    auto it = index.find(text);
    if (it == index.end()) return;
    Error& e = errors[it->second];
    // Does nothing for an unknown text, so addError() or addProblem() has to come first. A later
    // call replaces the chain.
    e.chain = std::move(chain);
}

std::string HostReport::toJson() const {
    using nlohmann::json;
    json doc;
    doc["frames"] = frames;
    doc["end"] = endName(end);
    doc["exitStatus"] = exitStatus;
    json list = json::array();
    for (const Error& e : errors) {
        json j;
        j["text"] = qn::gbkToUtf8(e.text);
        j["script"] = qn::gbkToUtf8(e.script);
        j["kind"] = e.kind;
        j["source"] = e.source();
        json chain = json::array();
        for (const Link& l : e.chain)
            chain.push_back({{"kind", l.kind}, {"script", qn::gbkToUtf8(l.script)}, {"order", l.order},
                             {"source", l.source}});
        j["chain"] = std::move(chain);
        // Looked up with the unconverted text, and left out of the document when there is no
        // meaning.
        if (e.kind == "script") {
            const std::string meaning = SystemTexts::meaningOf(e.text);
            if (!meaning.empty()) j["meaning"] = qn::gbkToUtf8(meaning);
        }
        j["count"] = e.count;
        j["firstFrame"] = e.firstFrame;
        j["lastFrame"] = e.lastFrame;
        if (!e.didYouMean.empty()) j["didYouMean"] = e.didYouMean;
        list.push_back(std::move(j));
    }
    doc["errors"] = std::move(list);
    json events = json::array();
    for (const std::string& line : undelivered) events.push_back(line);
    doc["undeliveredEvents"] = std::move(events);
    json checks = json::array();
    for (const HostExpectations::Result& r : expectations) {
        json j;
        j["event"] = r.where;
        j["frame"] = r.frame;
        j["passed"] = r.passed;
        if (!r.passed) j["message"] = r.message;
        if (!r.golden.empty()) j["golden"] = r.golden;
        if (!r.actual.empty()) j["actual"] = r.actual;
        if (!r.diff.empty()) j["diff"] = r.diff;
        checks.push_back(std::move(j));
    }
    doc["expectations"] = std::move(checks);
    // The replace handler substitutes U+FFFD for invalid UTF-8; the default handler would throw
    // and the report would be lost. Undelivered lines and expectation texts reach this point
    // unconverted.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
