#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Canvas;

// A desktop window that shows frames drawn by the renderer and reports what
// the user did, in window pixels (origin top left, y down). The event pump
// runs once per frame and never blocks.
class Window {
public:
    struct Event {
        enum class Kind {
            Press,    // left button down: a finger touches
            Drag,     // moved while pressed
            Release,  // left button up
            Cancel,   // the pointer left the window while pressed
            Back,     // Escape or Backspace
            Menu,     // F1
            Snapshot, // F12
            Hidden,   // minimised or hidden
            Shown,    // restored
            Resized,  // x, y: the new size in pixels
            Close,
        };
        Kind kind;
        float x = 0;
        float y = 0;
    };

    // Null (with the reason in `error`) when no window can be opened, for
    // example without a display.
    static std::unique_ptr<Window> open(const std::string& title, int width, int height, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Everything that happened since the last call.
    std::vector<Event> pollEvents();
    // Shows the canvas stretched to the window.
    void present(const Canvas& canvas);
    int width() const { return w; }
    int height() const { return h; }

private:
    Window() = default;

    struct Parts;
    std::unique_ptr<Parts> parts;
    int w = 0;
    int h = 0;
    bool pressed = false;
    bool visible = true;
};

}  // namespace engine
