#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One line of an events file: what happens before the update of a frame.
struct HostEvent {
    enum class Kind {
        TouchBegin, TouchMove, TouchEnd, TouchCancel, Tap,
        // At the centre of the node a node URL names, when the event comes.
        TouchBeginNode, TouchEndNode, TapNode,
        KeyBack, KeyMenu, Background, Foreground, Resize, Dump, Snapshot, Quit
    };

    long frame = 0;  // from 1
    Kind kind = Kind::Quit;
    float x = 0;     // design coordinates, origin bottom left; resize: the new
    float y = 0;     // frame size in pixels
    std::string file;  // dump, snapshot
    std::string url;    // the node events
    std::string place;  // "FILE line N", for errors found when it runs
    // Where it was written, for the lines about events that never came:
    // "events.txt line 4: 30 key back".
    std::string where;
};

// The events file of --events: one event a line, "FRAME WHAT [ARGS]".
// Blank lines and lines starting with # are skipped. Events are kept in
// frame order; within a frame, in file order.
class HostEvents {
public:
    // False with a one-line error naming the file and line.
    bool load(const std::string& path, std::string& error);
    bool parse(const std::string& text, const std::string& name, std::string& error);

    // The events of one frame, taken in order.
    std::vector<HostEvent> take(long frame);
    bool empty() const { return next >= events.size(); }
    // The events not taken yet, in order.
    std::vector<HostEvent> remaining() const { return {events.begin() + static_cast<std::ptrdiff_t>(next), events.end()}; }

private:
    std::vector<HostEvent> events;
    std::size_t next = 0;
};
