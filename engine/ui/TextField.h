/*
 * Declares a text entry widget that remeasures itself whenever its text or placeholder changes.
 * Colours and the password flag are only stored and leave the size alone.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A text entry widget. The text and the placeholder have their own colours,
// which its text renderer uses.
class TextField : public Widget {
public:
    static std::shared_ptr<TextField> create(const std::string& placeholder = "", const std::string& fontName = "",
                                             float fontSize = 20);
    const char* kind() const override { return "TextField"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getPlaceholder() const { return placeholder; }
    void setPlaceholder(const std::string& p);
    const std::string& getFontName() const { return fontName; }
    float getFontSize() const { return fontSize; }
    const Color3B& getTextColor() const { return textColor; }
    void setTextColor(const Color3B& c) { textColor = c; }
    const Color3B& getPlaceholderColor() const { return placeholderColor; }
    void setPlaceholderColor(const Color3B& c) { placeholderColor = c; }
    // 0: unlimited. Longer texts are cut to it.
    int getMaxLength() const { return maxLength; }
    // Negative limits are stored as 0, so -5 also means no limit; setString applies the limit to
    // the text it is given.
    void setMaxLength(int n) { maxLength = n < 0 ? 0 : n; }
    bool isPasswordEnabled() const { return password; }
    void setPasswordEnabled(bool p) { password = p; }

protected:
    TextField(const std::string& placeholder, const std::string& fontName, float fontSize);

private:
    // Needs fontSize to be set already; the constructor calls it only after its initialisers have
    // run.
    void resize();

    std::string text;
    std::string placeholder;
    std::string fontName;
    float fontSize;
    Color3B textColor;
    // Mid grey, while textColor starts from Color3B's own default.
    Color3B placeholderColor{127, 127, 127};
    int maxLength = 0;
    bool password = false;
};

}  // namespace engine
