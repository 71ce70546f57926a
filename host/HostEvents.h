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
        KeyBack, KeyMenu, Background, Foreground, Resize, Dump, Snapshot, Quit,
        // Checks of what the game shows; a failure does not stop the run
        // (unless --strict). ExpectSnapshot looks at the frame after its update.
        ExpectNode, ExpectText, ExpectLog, ExpectSnapshot
    };
    enum class NodeState { Exists, Absent, Visible, Hidden };

    long frame = 0;  // from 1
    Kind kind = Kind::Quit;
    float x = 0;     // design coordinates, origin bottom left; resize: the new
    float y = 0;     // frame size in pixels
    std::string file;  // dump, snapshot; expect-snapshot: the golden picture
    std::string url;    // the node events, expect-node, expect-text
    std::string text;   // expect-text, expect-log: as written in the file
    NodeState state = NodeState::Exists;  // expect-node
    int tolerance = 0;  // expect-snapshot: the channel difference allowed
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
    // False with one line for each bad line of the file, each naming the
    // file and line, joined by line feeds.
    bool load(const std::string& path, std::string& error);
    bool parse(const std::string& text, const std::string& name, std::string& error);

    // The events of one frame, taken in order.
    std::vector<HostEvent> take(long frame);
    bool empty() const { return next >= events.size(); }
    // Every event, taken or not, in order.
    const std::vector<HostEvent>& all() const { return events; }
    // The events not taken yet, in order.
    std::vector<HostEvent> remaining() const { return {events.begin() + static_cast<std::ptrdiff_t>(next), events.end()}; }

private:
    std::vector<HostEvent> events;
    std::size_t next = 0;
};
