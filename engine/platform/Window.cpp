#include "engine/platform/Window.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <cairo.h>

#include "engine/render/Canvas.h"

namespace engine {

struct Window::Parts {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;

    // Releases in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window. The null checks let a half-built window from a failed open go the
    // same way, and SDL_QuitSubSystem balances the SDL_InitSubSystem in open.
    ~Parts() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last user of SDL lets it go whole.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
};

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Window> win(new Window());
    // From here the parts' end lets the video go again.
    win->parts = std::make_unique<Parts>();
    // When no window system answers, SDL falls back to a driver that keeps
    // windows in memory: the run would go on with a window nobody sees.
    // Only someone who asks for such a driver gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        const char* display = std::getenv("DISPLAY");
        error = "no window system answered (DISPLAY ";
        error += display ? std::string("is ") + display + ")" : std::string("is not set)");
        return nullptr;
    }
    // The software renderer's frames go to the window system as they are:
    // without this SDL puts them through a GL texture, which remakes the
    // window for GL (a first window of the same name comes and goes) and,
    // with no GPU, runs a software GL with a thread per core.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win->parts->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!win->parts->window) {
        error = SDL_GetError();
        return nullptr;
    }
    // A software renderer works everywhere a window does, Xvfb included.
    win->parts->renderer = SDL_CreateRenderer(win->parts->window, -1, SDL_RENDERER_SOFTWARE);
    if (!win->parts->renderer) {
        error = SDL_GetError();
        return nullptr;
    }
    win->w = width;
    win->h = height;
    return win;
}

Window::~Window() = default;

std::vector<Window::Event> Window::pollEvents() {
    std::vector<Event> events;
    // Only a change that lasts to the end of the pump counts: a window
    // system may show, hide and show a new window while mapping it.
    const bool wasVisible = visible;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                pressed = true;
                events.push_back({Event::Kind::Press, static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
                break;
            case SDL_MOUSEMOTION:
                // Needs a press seen here and the left button still down. After a Cancel, coming
                // back with the button held gives no Drag until a new press.
                if (pressed && (e.motion.state & SDL_BUTTON_LMASK))
                    events.push_back({Event::Kind::Drag, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
                break;
            case SDL_MOUSEBUTTONUP:
                // After a Cancel the button-up that follows is dropped, so one gesture does not
                // end twice.
                if (e.button.button != SDL_BUTTON_LEFT || !pressed) break;
                pressed = false;
                events.push_back({Event::Kind::Release, static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
                break;
            case SDL_KEYDOWN:
                // A held key counts once; its automatic repeats are ignored.
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE)
                    events.push_back({Event::Kind::Back});
                else if (e.key.keysym.sym == SDLK_F1)
                    events.push_back({Event::Kind::Menu});
                else if (e.key.keysym.sym == SDLK_F12)
                    events.push_back({Event::Kind::Snapshot});
                break;
            case SDL_QUIT: events.push_back({Event::Kind::Close}); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_LEAVE:
                        if (pressed) {
                            pressed = false;
                            int x = 0, y = 0;
                            // The leave event carries no position, so the last known one is asked
                            // for.
                            SDL_GetMouseState(&x, &y);
                            events.push_back({Event::Kind::Cancel, static_cast<float>(x), static_cast<float>(y)});
                        }
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN: visible = false; break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: visible = true; break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        // Only a real change is reported: a window already at 800 by 600 gives no
                        // event for another 800 by 600.
                        if (e.window.data1 > 0 && e.window.data2 > 0 &&
                            (e.window.data1 != w || e.window.data2 != h)) {
                            w = e.window.data1;
                            h = e.window.data2;
                            events.push_back({Event::Kind::Resized, static_cast<float>(w), static_cast<float>(h)});
                        }
                        break;
                    case SDL_WINDOWEVENT_CLOSE: events.push_back({Event::Kind::Close}); break;
                    default: break;
                }
                break;
            default: break;
        }
    }
    // Hidden and then shown within one pump leaves the flag as it was and reports nothing. A
    // lasting change comes last in the list.
    if (visible != wasVisible) events.push_back({visible ? Event::Kind::Shown : Event::Kind::Hidden});
    return events;
}

void Window::present(const Canvas& canvas) {
    if (!canvas.ok()) return;
    cairo_surface_t* surface = canvas.surface();
    // cairo must finish pending drawing before its pixels are read directly.
    cairo_surface_flush(surface);
    const int width = canvas.width();
    const int height = canvas.height();
    if (!parts->texture || parts->textureWidth != width || parts->textureHeight != height) {
        if (parts->texture) SDL_DestroyTexture(parts->texture);
        // cairo's RGB24 is a native-endian 32-bit word 0xXXRRGGBB, SDL's RGB888.
        parts->texture =
            SDL_CreateTexture(parts->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        // The null texture makes the next call try again, whatever size is still recorded.
        if (!parts->texture) return;
        parts->textureWidth = width;
        parts->textureHeight = height;
    }
    // The stride goes along as the pitch because cairo may pad its rows beyond width * 4 bytes.
    SDL_UpdateTexture(parts->texture, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
    SDL_RenderClear(parts->renderer);
    SDL_RenderCopy(parts->renderer, parts->texture, nullptr, nullptr);
    SDL_RenderPresent(parts->renderer);
}

}  // namespace engine
