#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/HostEvents.h"

namespace engine {
class Canvas;
class GLView;
class Window;
}  // namespace engine

// qnrun's window: the user's input of each frame as the events the events
// file would give (design coordinates through the view's resolution policy,
// exactly as a device's touches), written to the recording as they happen,
// and every frame shown as the renderer drew it.
class WindowSession {
public:
    // Null (with the reason in `error`) when the window or the recording
    // cannot be opened.
    static std::unique_ptr<WindowSession> open(int width, int height, const std::string& recordFile,
                                               std::string& error);
    ~WindowSession();

    // The input since the last call, stamped with this frame. F12 asks for a
    // picture of the frame: its file name is returned in `snapshots`.
    std::vector<HostEvent> take(long frame, const engine::GLView* view, std::vector<std::string>& snapshots);
    void show(const engine::Canvas& canvas);
    // Recorded as the last line when the run ends another way than closing.
    void recordQuit(long frame);
    // Closes the recording: false when any of it could not be written (the
    // first failure had its "qnrun:" line).
    bool closeRecording();

private:
    WindowSession() = default;
    void record(const HostEvent& event);
    void flushRecording();
    std::string snapshotName();

    std::unique_ptr<engine::Window> window;
    std::FILE* recording = nullptr;
    std::string recordFile;
    bool hidden = false;
    bool quitRecorded = false;
    bool recordingOk = true;
    int snapshots = 0;
};
