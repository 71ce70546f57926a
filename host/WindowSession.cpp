/*
 * Translates window input into the host's events and, when asked, writes the same events as text
 * lines that can be replayed. take() is called once per frame: it polls the window, converts each
 * input, records it and returns it, while picture requests come back as file names only. The
 * recording is flushed after each line, and its first failure is printed once and remembered in
 * recordingOk without stopping the run. A quit line closes the record for good, whether it came
 * from the window or from recordQuit().
 */
#include "host/WindowSession.h"

#include <cerrno>
#include <cstring>

#include <boost/filesystem.hpp>

#include "engine/platform/GLView.h"
#include "engine/platform/Window.h"

namespace {

// Null marks a kind that is not a touch; record() relies on it to choose between lines with
// coordinates and the other forms.
const char* touchWord(HostEvent::Kind kind) {
    switch (kind) {
        case HostEvent::Kind::TouchBegin: return "touch-begin";
        case HostEvent::Kind::TouchMove: return "touch-move";
        case HostEvent::Kind::TouchEnd: return "touch-end";
        case HostEvent::Kind::TouchCancel: return "touch-cancel";
        default: return nullptr;
    }
}

}  // namespace

std::unique_ptr<WindowSession> WindowSession::open(int width, int height, const std::string& recordFile,
                                                   std::string& error) {
    // Held by the smart pointer from the start, so an early return also destroys a window already
    // opened.
    std::unique_ptr<WindowSession> session(new WindowSession());
    session->window = engine::Window::open("qnrun", width, height, error);
    if (!session->window) {
        error = "cannot open a window: " + error;
        return nullptr;
    }
    if (!recordFile.empty()) {
        session->recording = std::fopen(recordFile.c_str(), "w");
        if (!session->recording) {
            error = "cannot write the recording " + recordFile;
            return nullptr;
        }
        // Set only once the file is open. snapshotName() later uses it to find the folder for
        // pictures.
        session->recordFile = recordFile;
        std::fprintf(session->recording, "# recorded by qnrun --window; replay with qnrun --events %s\n",
                     recordFile.c_str());
        // Flushed at once so that a full disk shows at the start. Such a failure does not fail
        // open(); closeRecording() returns it later.
        session->flushRecording();
    }
    return session;
}

WindowSession::~WindowSession() { closeRecording(); }

// May be called again, as the destructor does: the second call finds no stream and just repeats
// the result. Without a recording the result is true.
bool WindowSession::closeRecording() {
    if (recording) {
        if (std::fclose(recording) != 0 && recordingOk) {
            recordingOk = false;
            std::fprintf(stderr, "qnrun: cannot write the recording %s (%s)\n", recordFile.c_str(), std::strerror(errno));
        }
        // The stream is gone after fclose even when that failed, so the pointer must not be used
        // again. With it null, record() writes nothing more.
        recording = nullptr;
    }
    return recordingOk;
}

// Needs an open recording. The ferror test also catches an earlier fprintf that failed, since that
// flag stays set. Flushing hands the lines to the system, so they outlast a killed process.
void WindowSession::flushRecording() {
    if (std::fflush(recording) == 0 && !std::ferror(recording)) return;
    if (!recordingOk) return;
    recordingOk = false;
    std::fprintf(stderr, "qnrun: cannot write the recording %s (%s)\n", recordFile.c_str(), std::strerror(errno));
}

std::vector<HostEvent> WindowSession::take(long frame, const engine::GLView* view,
                                           std::vector<std::string>& pictures) {
    std::vector<HostEvent> out;
    for (const engine::Window::Event& e : window->pollEvents()) {
        HostEvent event;
        event.frame = frame;
        using Kind = engine::Window::Event::Kind;
        auto touch = [&](HostEvent::Kind kind) {
            // Without a view there is no resolution policy to apply, and the frame coordinates are
            // passed on as they are.
            engine::Vec2 at = view ? view->frameToDesign(engine::Vec2(e.x, e.y)) : engine::Vec2(e.x, e.y);
            event.kind = kind;
            event.x = at.x;
            event.y = at.y;
        };
        switch (e.kind) {
            case Kind::Press: touch(HostEvent::Kind::TouchBegin); break;
            case Kind::Drag: touch(HostEvent::Kind::TouchMove); break;
            case Kind::Release: touch(HostEvent::Kind::TouchEnd); break;
            case Kind::Cancel: touch(HostEvent::Kind::TouchCancel); break;
            case Kind::Back: event.kind = HostEvent::Kind::KeyBack; break;
            case Kind::Menu: event.kind = HostEvent::Kind::KeyMenu; break;
            // Here continue goes to the next window event, so a picture request is neither
            // recorded nor returned as an event.
            case Kind::Snapshot: pictures.push_back(snapshotName()); continue;
            case Kind::Hidden:
                // Only changes of state pass: Hidden, Hidden, Shown gives one Background and one
                // Foreground, and a Shown before any Hidden gives nothing.
                if (hidden) continue;
                hidden = true;
                event.kind = HostEvent::Kind::Background;
                break;
            case Kind::Shown:
                if (!hidden) continue;
                hidden = false;
                event.kind = HostEvent::Kind::Foreground;
                break;
            case Kind::Resized:
                event.kind = HostEvent::Kind::Resize;
                // x and y carry the new width and height here, so they bypass the conversion to
                // design coordinates.
                event.x = e.x;
                event.y = e.y;
                break;
            // Events polled after a close are still returned, but record() writes none of them
            // once the quit line is out.
            case Kind::Close: event.kind = HostEvent::Kind::Quit; break;
        }
        record(event);
        out.push_back(event);
    }
    return out;
}

void WindowSession::show(const engine::Canvas& canvas) { window->present(canvas); }

void WindowSession::recordQuit(long frame) {
    // A close by the user has already written its quit line, with its own frame number. Otherwise
    // the host passes the frame after the last one run: 120 frames run give "121 quit".
    if (quitRecorded) return;
    HostEvent event;
    event.frame = frame;
    event.kind = HostEvent::Kind::Quit;
    record(event);
}

void WindowSession::record(const HostEvent& e) {
    // Keeps quit the last line of the file, and makes recording a no-op for a session without one.
    if (!recording || quitRecorded) return;
    if (const char* word = touchWord(e.kind)) {
        // Nine digits bring a float back exactly when the file is read.
        std::fprintf(recording, "%ld %s %.9g %.9g\n", e.frame, word, e.x, e.y);
    } else {
        switch (e.kind) {
            case HostEvent::Kind::KeyBack: std::fprintf(recording, "%ld key back\n", e.frame); break;
            case HostEvent::Kind::KeyMenu: std::fprintf(recording, "%ld key menu\n", e.frame); break;
            case HostEvent::Kind::Background: std::fprintf(recording, "%ld background\n", e.frame); break;
            case HostEvent::Kind::Foreground: std::fprintf(recording, "%ld foreground\n", e.frame); break;
            case HostEvent::Kind::Resize:
                std::fprintf(recording, "%ld resize %d %d\n", e.frame, static_cast<int>(e.x), static_cast<int>(e.y));
                break;
            case HostEvent::Kind::Quit:
                std::fprintf(recording, "%ld quit\n", e.frame);
                quitRecorded = true;
                break;
            // Kinds without a text form here leave the file untouched, so there is nothing to
            // flush.
            default: return;
        }
    }
    flushRecording();
}

std::string WindowSession::snapshotName() {
    // Beside the recording, or in the current folder.
    boost::filesystem::path dir =
        recordFile.empty() ? boost::filesystem::path(".") : boost::filesystem::path(recordFile).parent_path();
    // A recording named without a folder has an empty parent path, which stands for the current
    // folder.
    if (dir.empty()) dir = ".";
    std::string name;
    do {
        // The counter moves on with every try, so two requests in one frame get different names
        // although the first picture is not written yet. The loop skips files already there: with
        // 1 and 2 present, the first name ends in 3.
        name = (dir / ("qnrun-snapshot-" + std::to_string(++snapshots) + ".png")).string();
    } while (boost::filesystem::exists(name));
    return name;
}
