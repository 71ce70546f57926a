/*
 * Keeps the field's content size in step with its strings. The text is measured when there is one,
 * else the placeholder, so an empty field still has the size of its hint.
 */
#include "engine/ui/TextField.h"

#include "engine/scene/TextMetrics.h"

namespace engine {

std::shared_ptr<TextField> TextField::create(const std::string& placeholder, const std::string& fontName,
                                             float fontSize) {
    return std::shared_ptr<TextField>(new TextField(placeholder, fontName, fontSize));
}

TextField::TextField(const std::string& p, const std::string& f, float s) : placeholder(p), fontName(f), fontSize(s) {
    setTouchEnabled(true);
    resize();
}

void TextField::setString(const std::string& s) {
    // The limit counts bytes: with 3, "abcd" is stored as "abc".
    text = maxLength > 0 && s.size() > static_cast<std::size_t>(maxLength) ? s.substr(0, maxLength) : s;
    resize();
}

void TextField::setPlaceholder(const std::string& p) {
    placeholder = p;
    resize();
}

void TextField::resize() { setContentSize(TextMetrics::estimate(text.empty() ? placeholder : text, fontSize)); }

}  // namespace engine
