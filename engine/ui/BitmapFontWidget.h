/*
 * Declares a widget whose content size follows its text and its bitmap font file; both setters
 * remeasure it.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// The widget form of a bitmap-font label (see BitmapFontLabel).
class BitmapFontWidget : public Widget {
public:
    static std::shared_ptr<BitmapFontWidget> create(const std::string& text = "", const std::string& fntFile = "");
    const char* kind() const override { return "BitmapFontWidget"; }

    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getFntFile() const { return fntFile; }
    void setFntFile(const std::string& f);

protected:
    BitmapFontWidget() = default;

private:
    // Must run after each change to text or fntFile, or the content size goes stale.
    void resize();

    std::string text;
    std::string fntFile;
};

}  // namespace engine
