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
    std::string pattern = std::string(" ") + key + "=";
    std::size_t at = (" " + line).find(pattern);
    if (at == std::string::npos) return 0;
    return std::strtol(line.c_str() + at + pattern.size() - 1, nullptr, 10);
}

}  // namespace

std::shared_ptr<const BitmapFont> BitmapFont::parse(const std::string& text) {
    auto font = std::make_shared<BitmapFont>();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "common ") == 0) {
            font->lineHeight = static_cast<float>(field(line, "lineHeight"));
        } else if (line.compare(0, 5, "char ") == 0) {
            long id = field(line, "id");
            if (id >= 0) font->advances[static_cast<unsigned>(id)] = static_cast<float>(field(line, "xadvance"));
        }
    }
    return font;
}

std::shared_ptr<const BitmapFont> BitmapFont::load(const std::string& path) {
    auto& fonts = cache();
    if (auto it = fonts.find(path); it != fonts.end()) return it->second;
    std::string bytes;
    if (!FileUtils::getInstance().getContents(path, bytes)) {
        Log::write("bitmap font not found: " + path);
        return nullptr;
    }
    auto font = parse(bytes);
    fonts[path] = font;
    return font;
}

void BitmapFont::purgeCache() { cache().clear(); }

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
        auto it = advances.find(c);
        if (it != advances.end()) current += it->second;
    }
    widest = std::max(widest, current);
    return Size(widest, lineHeight * static_cast<float>(lines));
}

}  // namespace engine
