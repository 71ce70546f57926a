/*
 * Keeps the label's content size in step with its text and font size: the constructor and both
 * setters end in the same TextMetrics estimate.
 */
#include "engine/scene/TextLabel.h"

#include "engine/scene/TextMetrics.h"

namespace engine {

std::shared_ptr<TextLabel> TextLabel::create(const std::string& text, const std::string& fontName, float fontSize) {
    return std::shared_ptr<TextLabel>(new TextLabel(text, fontName, fontSize));
}

// The font size must be set before setString runs, since the estimate reads it.
TextLabel::TextLabel(const std::string& t, const std::string& f, float s) : fontName(f), fontSize(s) { setString(t); }

void TextLabel::setString(const std::string& s) {
    text = s;
    setContentSize(TextMetrics::estimate(text, fontSize));
}

void TextLabel::setFontSize(float s) {
    fontSize = s;
    setContentSize(TextMetrics::estimate(text, fontSize));
}

}  // namespace engine
