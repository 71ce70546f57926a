#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/base/Types.h"

namespace engine {

// A bitmap font description file, text form: a "common" line with
// lineHeight, "page" lines naming the glyph images (relative to the font
// file), one "char" line per glyph with id, its cell (x, y, width, height on
// its page), xoffset, yoffset and xadvance.
class BitmapFont {
public:
    struct Glyph {
        int x = 0, y = 0, width = 0, height = 0;
        int xoffset = 0, yoffset = 0;
        float xadvance = 0;
        int page = 0;
    };

    // The font of a file, read once; null (with a log line) when missing.
    static std::shared_ptr<const BitmapFont> load(const std::string& path);
    static void purgeCache();
    // Page files are taken relative to `directory` (empty: as they stand).
    static std::shared_ptr<const BitmapFont> parse(const std::string& text, const std::string& directory = "");

    float getLineHeight() const { return lineHeight; }
    // The size of a text; bytes without a glyph take no room.
    Size measure(const std::string& text) const;
    // Null for a byte without a glyph.
    const Glyph* getGlyph(unsigned char c) const;
    // The image file of a page; empty when the font has no such page.
    std::string getPageFile(int page) const;

private:
    float lineHeight = 0;
    std::map<unsigned, Glyph> glyphs;
    std::map<int, std::string> pages;
};

}  // namespace engine
