/*
 * Measures the text with a bitmap font for the content size; a change of text or font file goes
 * through resize.
 */
#include "engine/ui/BitmapFontWidget.h"

#include "engine/scene/BitmapFont.h"

namespace engine {

std::shared_ptr<BitmapFontWidget> BitmapFontWidget::create(const std::string& text, const std::string& fntFile) {
    std::shared_ptr<BitmapFontWidget> label(new BitmapFontWidget());
    // Set directly, so that the only resize is the one in setFntFile.
    label->text = text;
    label->setFntFile(fntFile);
    return label;
}

void BitmapFontWidget::setString(const std::string& s) {
    text = s;
    resize();
}

void BitmapFontWidget::setFntFile(const std::string& f) {
    fntFile = f;
    resize();
}

void BitmapFontWidget::resize() {
    auto font = fntFile.empty() ? nullptr : BitmapFont::load(fntFile);
    // No file name, or a load that yields no font, gives the default Size.
    setContentSize(font ? font->measure(text) : Size());
}

}  // namespace engine
