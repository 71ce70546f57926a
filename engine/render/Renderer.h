#pragma once

#include <string>
#include <vector>

namespace engine {

// The GL side of the renderer. Nothing is drawn headless; the calls that
// rebuild the GL state after the rendering context was recreated are
// recorded in order so that the program's re-initialisation can be checked.
class Renderer {
public:
    void invalidateStateCache();
    void reloadDefaultShaders();
    void initDrawingPrimitives();
    // Textures come back from their files: cached image sizes are re-read.
    void reloadAllTextures();
    void setGLDefaultValues();

    // The calls above by name, in order, since the last clear.
    const std::vector<std::string>& getCalls() const { return calls; }
    void clearCalls() { calls.clear(); }

private:
    std::vector<std::string> calls;
};

}  // namespace engine
