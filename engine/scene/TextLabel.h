/*
 * Declares a label that stores text, font name and font size, with setters that remeasure it when
 * a change affects its estimated size.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A text label widget in a named font.
class TextLabel : public Widget {
public:
    static std::shared_ptr<TextLabel> create(const std::string& text = "", const std::string& fontName = "",
                                             float fontSize = 20);
    const char* kind() const override { return "TextLabel"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getFontName() const { return fontName; }
    // No resize here: the estimate depends on the text and the font size, not on the font.
    void setFontName(const std::string& f) { fontName = f; }
    float getFontSize() const { return fontSize; }
    void setFontSize(float s);

protected:
    TextLabel(const std::string& text, const std::string& fontName, float fontSize);

private:
    std::string text;
    std::string fontName;
    float fontSize;
};

}  // namespace engine
