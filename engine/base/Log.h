#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The engine's log output: one line per call, exactly the text given. The
// host redirects it; by default lines go to standard error.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    static void write(std::string_view line);
    // Replaces the sink; an empty sink restores the default.
    static void setSink(Sink sink);

    // A file the engine could not load (an image, font, layout, scene,
    // animation, sprite list or sound): its line goes to the log like any
    // other, then to the asset observer, on the thread that loaded.
    static void assetFailed(std::string_view line);
    // A host that judges a run watches through it; empty: none.
    static void setAssetObserver(Sink observer);
};

}  // namespace engine
