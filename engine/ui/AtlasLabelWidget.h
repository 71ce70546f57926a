/*
 * Declares a widget that gets its size from a fixed cell size and the number of bytes in its text.
 * The atlas settings arrive together through setProperty, while setString changes the text alone
 * and reuses the stored cells.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {

// The widget form of a character-atlas label (see AtlasLabel).
class AtlasLabelWidget : public Widget {
public:
    static std::shared_ptr<AtlasLabelWidget> create(const std::string& text = "", const std::string& charMapFile = "",
                                                    int itemWidth = 0, int itemHeight = 0, int startChar = '0');
    const char* kind() const override { return "AtlasLabelWidget"; }

    void setProperty(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                     int startChar);
    const std::string& getString() const { return text; }
    void setString(const std::string& s);
    const std::string& getCharMapFile() const { return charMapFile; }
    int getItemWidth() const { return itemWidth; }
    int getItemHeight() const { return itemHeight; }
    int getStartChar() const { return startChar; }

protected:
    AtlasLabelWidget() = default;

private:
    std::string text;
    std::string charMapFile;
    // With the default cell of 0 by 0, any text measures 0 wide and 0 high until setProperty gives
    // a real cell size.
    int itemWidth = 0;
    int itemHeight = 0;
    int startChar = '0';
};

}  // namespace engine
