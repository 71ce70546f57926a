#pragma once

#include "engine/base/TextConverter.h"
#include "engine/base/Types.h"

namespace engine {

class Canvas;
class GLView;
class Node;

// Draws a scene tree into a canvas the size of the frame, the way the
// engine shows it: children in drawing order (z order, then arrival; those
// with a negative z behind their parent), each node with its transform,
// colour and opacity (both cascade: a node shows its own times its
// parent's), invisible nodes and their subtrees left out. Design
// coordinates map to the frame as the view's resolution policy places them;
// without a view one unit is one pixel from the bottom left. A missing image
// draws nothing for its node.
class SceneRenderer {
public:
    // Node texts are the program's bytes; `toUtf8` converts them for the
    // fonts (empty: they are UTF-8 already).
    explicit SceneRenderer(TextConverter toUtf8 = {}) : toUtf8(std::move(toUtf8)) {}

    // Clears the canvas to opaque black, then draws `root` and its subtree.
    void render(const Node& root, const GLView* view, Canvas& canvas) const;

private:
    TextConverter toUtf8;
};

}  // namespace engine
