/*
 * Declares a button that keeps three image file names and a title's text, font and colour.
 * loadTextures replaces the images and remeasures the button, while the title setters only store
 * their values.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// A pressable image with an optional title. Its size is the normal image's.
class Button : public Widget {
public:
    static std::shared_ptr<Button> create(const std::string& normal = "", const std::string& pressed = "",
                                          const std::string& disabled = "");
    const char* kind() const override { return "Button"; }

    // Replaces all three names at once: an empty argument clears that image's name rather than
    // keeping the old one.
    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled);
    const std::string& getNormalFile() const { return normalFile; }
    const std::string& getPressedFile() const { return pressedFile; }
    const std::string& getDisabledFile() const { return disabledFile; }

    const std::string& getTitleText() const { return titleText; }
    // The title plays no part in the content size, so a title wider than the normal image does not
    // widen the button.
    void setTitleText(const std::string& t) { titleText = t; }
    const std::string& getTitleFontName() const { return titleFontName; }
    void setTitleFontName(const std::string& f) { titleFontName = f; }
    float getTitleFontSize() const { return titleFontSize; }
    void setTitleFontSize(float s) { titleFontSize = s; }
    const Color3B& getTitleColor() const { return titleColor; }
    void setTitleColor(const Color3B& c) { titleColor = c; }

protected:
    Button();

private:
    std::string normalFile;
    std::string pressedFile;
    std::string disabledFile;
    std::string titleText;
    std::string titleFontName;
    float titleFontSize = 14;
    Color3B titleColor;
};

}  // namespace engine
