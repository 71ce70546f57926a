/*
 * Keeps a glyph-cell label's content size in step with its text, from the constructor on.
 */
#include "engine/scene/AtlasLabel.h"

namespace engine {

std::shared_ptr<AtlasLabel> AtlasLabel::create(const std::string& text, const std::string& charMapFile,
                                               int itemWidth, int itemHeight, int startChar) {
    return std::shared_ptr<AtlasLabel>(new AtlasLabel(text, charMapFile, itemWidth, itemHeight, startChar));
}

AtlasLabel::AtlasLabel(const std::string& t, const std::string& file, int w, int h, int start)
    : charMapFile(file), itemWidth(w), itemHeight(h), startChar(start) {
    setString(t);
}

// One cell per byte on a single row: 3 bytes with cells 12 wide give a width of 36. Empty text has
// no height either.
void AtlasLabel::setString(const std::string& s) {
    text = s;
    setContentSize(Size(static_cast<float>(itemWidth) * static_cast<float>(text.size()),
                        text.empty() ? 0.0f : static_cast<float>(itemHeight)));
}

}  // namespace engine
