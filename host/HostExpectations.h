#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostEvents.h"

namespace engine {
class Canvas;
}

// The expectations of an events file (expect-node, expect-text, expect-log,
// expect-snapshot) checked as the run reaches them, and what became of each.
//
// A text of the events file is compared with the game's GBK text converted
// to UTF-8 when it is valid UTF-8 and not plain ASCII; otherwise (ASCII, or
// bytes that are not UTF-8, such as GBK written straight into the file) byte
// for byte.
class HostExpectations {
public:
    struct Result {
        std::string where;  // "events.txt line 4: 30 expect-node ..."
        long frame = 0;
        bool passed = false;
        std::string message;  // why it failed, UTF-8; empty when it passed
        // expect-snapshot: the golden picture and, on a failure, the frame
        // as drawn and the picture of the pixels that differ (when written).
        std::string golden;
        std::string actual;
        std::string diff;
    };

    using Converter = std::function<std::string(std::string_view)>;

    // `pictureDir`: where the frame and diff pictures of a failed
    // expect-snapshot go; empty: beside the golden picture. `forTerminal`
    // turns a game text into what qnrun's lines show.
    HostExpectations(const std::vector<HostEvent>& events, bool updateGolden, std::string pictureDir,
                     Converter forTerminal);

    // Every line of the game's log, from any thread.
    void seeLog(std::string_view line);

    // An expect-node, expect-text or expect-log, now. True when it holds.
    bool check(const HostEvent& e);
    // An expect-snapshot against the frame as drawn. True when it holds;
    // with --update-golden it writes the golden picture instead.
    bool checkPicture(const HostEvent& e, const engine::Canvas& frame);
    // An expectation the run ended before: it fails.
    void notChecked(const HostEvent& e, long framesRun);

    const std::vector<Result>& results() const { return done; }
    std::size_t failures() const { return failed; }
    // False when a golden, frame or diff picture could not be written.
    bool picturesWritten() const { return picturesOk; }

    static bool isExpectation(HostEvent::Kind kind);

private:
    // A pass, or a failure with its qnrun: line; returns passed.
    bool record(const HostEvent& e, bool passed, const std::string& message, const std::string& line);

    struct LogWatch {
        std::string gbk;   // the text to find in a GBK line
        std::string utf8;  // or, when the file wrote UTF-8, in the line converted
        bool seen = false;
    };

    bool updateGolden;
    std::string pictureDir;
    Converter forTerminal;
    std::mutex logLock;
    std::vector<LogWatch> logWatches;  // one per distinct expect-log text
    std::vector<Result> done;
    std::size_t failed = 0;
    bool picturesOk = true;
};
