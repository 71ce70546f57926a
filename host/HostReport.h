#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/HostExpectations.h"

// What qnrun --report writes at exit (docs/formats.md): the frames run, why
// the run ended, every distinct error report with where and how often it
// came, and the events that were never delivered.
class HostReport {
public:
    enum class End { Frames, Quit, Strict, EventsQuit, NoStage, Timeout, Interrupted };

    // One script on the way to the error (QNScriptChain), with its place.
    struct Link {
        std::string kind;    // "process", "request", "function", ...
        std::string script;  // its URL
        uint32_t order = 0;
        std::string source;  // SourceMap::sourceOf, in UTF-8
    };

    struct Error {
        std::string text;    // the report as the game frame got it (GBK)
        std::string script;  // the script URL the report names; empty when it names none
        // "script": a script's error report; "asset": a file the engine could
        // not load; "event": an event of the events file that found no target.
        std::string kind = "script";
        // The way to where it first came from, innermost first; empty for a
        // report of no script's order.
        std::vector<Link> chain;
        // The failing order's place: the first link's source, or "".
        std::string source() const { return chain.empty() ? std::string() : chain.front().source; }
        long count = 0;
        long firstFrame = 0;  // 0: during onInit
        long lastFrame = 0;
        // For an order that is not registered: the nearest registered names.
        std::vector<std::string> didYouMean;
    };

    // The registered order names, for the suggestions.
    explicit HostReport(std::vector<std::string> orderNames) : orderNames(std::move(orderNames)) {}

    // One error report in a frame. True when it is the first of its text.
    bool addError(const std::string& text, long frame);
    // The same for an error that is not a script's (kind "asset" or "event").
    bool addProblem(const std::string& kind, const std::string& text, long frame);
    void setExpectations(std::vector<HostExpectations::Result> results) { expectations = std::move(results); }
    // The place of the error of this text, as its first report gave it.
    void setOrigin(const std::string& text, std::vector<Link> chain);
    void addUndelivered(const std::string& line) { undelivered.push_back(line); }
    void setFrames(long n) { frames = n; }
    void setEnd(End e) { end = e; }
    void setExitStatus(int status) { exitStatus = status; }

    const std::vector<Error>& getErrors() const { return errors; }
    // The error of this text; null before its first report.
    const Error* errorOf(const std::string& text) const {
        auto it = index.find(text);
        return it == index.end() ? nullptr : &errors[it->second];
    }
    // The JSON document, texts in UTF-8.
    std::string toJson() const;

    // The script URL an error report names, read from the report's own form.
    static std::string scriptOf(const std::string& text);
    // The order an "api NAME() not reg" report names; empty for other reports.
    static std::string unregisteredOrderOf(const std::string& text);
    // The registered names nearest to `name` by edit distance (letter case
    // ignored), at most three, none when nothing is near.
    static std::vector<std::string> nearest(const std::string& name, const std::vector<std::string>& names);

    static const char* endName(End e);

private:
    std::vector<std::string> orderNames;
    std::vector<Error> errors;                 // in order of first appearance
    std::map<std::string, std::size_t> index;  // text -> errors index
    std::vector<std::string> undelivered;
    std::vector<HostExpectations::Result> expectations;
    long frames = 0;
    End end = End::Frames;
    int exitStatus = 0;
};
