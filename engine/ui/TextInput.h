#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

// A text-input field (a label that takes typed text). The node's colour is
// the text colour; the placeholder has its own.
class TextInput : public Node {
public:
    static std::shared_ptr<TextInput> create(const std::string& placeholder, const std::string& fontName,
                                             float fontSize);
    const char* kind() const override { return "TextInput"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getPlaceholder() const { return placeholder; }
    void setPlaceholder(const std::string& s);
    const std::string& getFontName() const { return fontName; }
    float getFontSize() const { return fontSize; }
    const Color3B& getPlaceholderColor() const { return placeholderColor; }
    void setPlaceholderColor(const Color3B& c) { placeholderColor = c; }

protected:
    TextInput(const std::string& placeholder, const std::string& fontName, float fontSize);

private:
    void resize();

    std::string text;
    std::string placeholder;
    std::string fontName;
    float fontSize;
    Color3B placeholderColor{127, 127, 127};
};

}  // namespace engine
