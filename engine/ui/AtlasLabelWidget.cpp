/*
 * Sizes a character-atlas label as a row of equal cells, one per byte of text. Both create and
 * setProperty pass through setString, where the size is worked out.
 */
#include "engine/ui/AtlasLabelWidget.h"

namespace engine {

std::shared_ptr<AtlasLabelWidget> AtlasLabelWidget::create(const std::string& text, const std::string& charMapFile,
                                                           int itemWidth, int itemHeight, int startChar) {
    std::shared_ptr<AtlasLabelWidget> label(new AtlasLabelWidget());
    label->setProperty(text, charMapFile, itemWidth, itemHeight, startChar);
    return label;
}

void AtlasLabelWidget::setProperty(const std::string& t, const std::string& file, int w, int h, int start) {
    charMapFile = file;
    itemWidth = w;
    itemHeight = h;
    startChar = start;
    // Last, because setString reads the cell size stored above.
    setString(t);
}

void AtlasLabelWidget::setString(const std::string& s) {
    text = s;
    // With 10 by 16 cells, "123" measures 30 by 16; empty text measures 0 by 0.
    setContentSize(Size(static_cast<float>(itemWidth) * static_cast<float>(text.size()),
                        text.empty() ? 0.0f : static_cast<float>(itemHeight)));
}

}  // namespace engine
