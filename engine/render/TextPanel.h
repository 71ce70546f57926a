#pragma once

#include <string>
#include <vector>

namespace engine {

class Canvas;

// A box of text drawn over a finished frame, across its bottom: the host's
// notices (a script error that keeps coming) over the scene, readable on
// any picture. Lines are UTF-8 (invalid bytes show as replacement marks),
// wrapped to the canvas width; the first is the heading, in bold. At most a
// third of the canvas is covered: the text beyond is cut.
class TextPanel {
public:
    static void draw(Canvas& canvas, const std::vector<std::string>& lines);
};

}  // namespace engine
