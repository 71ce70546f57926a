/*
 * Sizes a bitmap font label to its text, measuring again whenever the text or the font file
 * changes.
 */
#include "engine/scene/BitmapFontLabel.h"

#include "engine/scene/BitmapFont.h"

namespace engine {

std::shared_ptr<BitmapFontLabel> BitmapFontLabel::create(const std::string& text, const std::string& fntFile) {
    return std::shared_ptr<BitmapFontLabel>(new BitmapFontLabel(text, fntFile));
}

BitmapFontLabel::BitmapFontLabel(const std::string& t, const std::string& f) : text(t), fntFile(f) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    resize();
}

void BitmapFontLabel::setString(const std::string& s) {
    text = s;
    resize();
}

void BitmapFontLabel::setFntFile(const std::string& f) {
    fntFile = f;
    resize();
}

// An empty file name skips the load, and so its log line; without a font the label has zero size.
void BitmapFontLabel::resize() {
    auto font = fntFile.empty() ? nullptr : BitmapFont::load(fntFile);
    setContentSize(font ? font->measure(text) : Size());
}

}  // namespace engine
