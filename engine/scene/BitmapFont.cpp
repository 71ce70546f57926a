/*
 * Parses font descriptions line by line into a glyph map keyed by character id and a page map
 * keyed by page number, and measures text from them. Loading by path goes through a cache shared
 * by the whole process: on a miss the file is read, parsed and stored. Parsing alone touches
 * neither files nor cache. Callers receive const fonts.
 */
#include "engine/scene/BitmapFont.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace engine {

namespace {

std::map<std::string, std::shared_ptr<const BitmapFont>>& cache() {
    static std::map<std::string, std::shared_ptr<const BitmapFont>> fonts;
    return fonts;
}

// The number after "key=" in a line, or 0.
long field(const std::string& line, const char* key) {
    // The space put before both key and line makes only whole keys match, even at the line start:
    // "x" does not hit "max=".
    std::string pattern = std::string(" ") + key + "=";
    std::size_t at = (" " + line).find(pattern);
    if (at == std::string::npos) return 0;
    // The added space shifts positions by one, hence the -1. In "char id=65" the match is at 5,
    // the pattern has 4 characters, and the number starts at 8.
    return std::strtol(line.c_str() + at + pattern.size() - 1, nullptr, 10);
}

// A number field that fits an int (glyph cells are far smaller).
int smallField(const std::string& line, const char* key) {
    long v = field(line, key);
    // Clamping to 2^20 either way comes before the cast, so a huge value cannot change sign when
    // narrowed.
    return static_cast<int>(std::max(-(1L << 20), std::min(1L << 20, v)));
}

// The text after key=, without its quotes.
std::string textField(const std::string& line, const char* key) {
    std::string pattern = std::string(" ") + key + "=";
    std::size_t at = (" " + line).find(pattern);
    if (at == std::string::npos) return {};
    std::size_t from = at + pattern.size() - 1;
    // A quoted value may contain spaces; if its closing quote is missing, the rest of the line is
    // taken.
    if (from < line.size() && line[from] == '"') {
        std::size_t end = line.find('"', from + 1);
        return line.substr(from + 1, end == std::string::npos ? std::string::npos : end - from - 1);
    }
    std::size_t end = line.find_first_of(" \t\r", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

// Never returns null: lines of other kinds are ignored, and text without usable lines gives an
// empty font. A repeated glyph or page id replaces the earlier one.
std::shared_ptr<const BitmapFont> BitmapFont::parse(const std::string& text, const std::string& directory) {
    auto font = std::make_shared<BitmapFont>();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "common ") == 0) {
            font->lineHeight = static_cast<float>(field(line, "lineHeight"));
        } else if (line.compare(0, 5, "page ") == 0) {
            std::string file = textField(line, "file");
            if (!file.empty()) font->pages[smallField(line, "id")] = directory.empty() ? file : directory + "/" + file;
        } else if (line.compare(0, 5, "char ") == 0) {
            long id = field(line, "id");
            // The map key is unsigned, so a negative id would wrap to a large one.
            if (id < 0) continue;
            Glyph g;
            g.x = smallField(line, "x");
            g.y = smallField(line, "y");
            g.width = smallField(line, "width");
            g.height = smallField(line, "height");
            g.xoffset = smallField(line, "xoffset");
            g.yoffset = smallField(line, "yoffset");
            g.xadvance = static_cast<float>(field(line, "xadvance"));
            g.page = smallField(line, "page");
            font->glyphs[static_cast<unsigned>(id)] = g;
        }
    }
    return font;
}

// The pointer refers into this font's map, so the caller must keep the font alive while using it.
const BitmapFont::Glyph* BitmapFont::getGlyph(unsigned char c) const {
    auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

std::string BitmapFont::getPageFile(int page) const {
    auto it = pages.find(page);
    return it == pages.end() ? std::string() : it->second;
}

std::shared_ptr<const BitmapFont> BitmapFont::load(const std::string& path) {
    auto& fonts = cache();
    if (auto it = fonts.find(path); it != fonts.end()) return it->second;
    std::string bytes;
    if (!FileUtils::getInstance().getContents(path, bytes)) {
        // A failure is not cached: the next load of this path tries the file again.
        Log::assetFailed("bitmap font not found: " + path);
        return nullptr;
    }
    std::size_t slash = path.find_last_of('/');
    // "fonts/a.fnt" gives the directory "fonts", so its page "a.png" becomes "fonts/a.png".
    auto font = parse(bytes, slash == std::string::npos ? std::string() : path.substr(0, slash));
    fonts[path] = font;
    return font;
}

// Fonts still held by callers stay valid; the next load of their path parses a new object.
void BitmapFont::purgeCache() { cache().clear(); }

// With line height 20 and advances of 10, "ab\nc" measures 20 by 40. A trailing newline counts as
// one more line.
Size BitmapFont::measure(const std::string& text) const {
    if (text.empty()) return Size();
    float widest = 0, current = 0;
    int lines = 1;
    for (unsigned char c : text) {
        if (c == '\n') {
            widest = std::max(widest, current);
            current = 0;
            ++lines;
            continue;
        }
        if (const Glyph* g = getGlyph(c)) current += g->xadvance;
    }
    // The last line has no newline to close it, so its width is compared here.
    widest = std::max(widest, current);
    return Size(widest, lineHeight * static_cast<float>(lines));
}

}  // namespace engine
