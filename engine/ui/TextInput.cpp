/*
 * Keeps a text-input node's content size in step with its strings: creation and both setters end
 * in resize.
 */
#include "engine/ui/TextInput.h"

#include "engine/scene/TextMetrics.h"

namespace engine {

std::shared_ptr<TextInput> TextInput::create(const std::string& placeholder, const std::string& fontName,
                                             float fontSize) {
    return std::shared_ptr<TextInput>(new TextInput(placeholder, fontName, fontSize));
}

TextInput::TextInput(const std::string& placeholder, const std::string& fontName, float fontSize)
    : placeholder(placeholder), fontName(fontName), fontSize(fontSize) {
    // Puts the anchor at the node's centre.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    resize();
}

void TextInput::setString(const std::string& s) {
    text = s;
    resize();
}

void TextInput::setPlaceholder(const std::string& s) {
    placeholder = s;
    // While there is text, this measures the same text again and the size stays as it was.
    resize();
}

// Sized by what is shown: the text, or the placeholder while it is empty.
void TextInput::resize() { setContentSize(TextMetrics::estimate(text.empty() ? placeholder : text, fontSize)); }

}  // namespace engine
