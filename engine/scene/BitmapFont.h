#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/base/Types.h"

namespace engine {

// The metrics of a bitmap font description file (text form: a "common" line
// with lineHeight, one "char" line per glyph with id and xadvance). Glyph
// images are not needed headless.
class BitmapFont {
public:
    // The font of a file, read once; null (with a log line) when missing.
    static std::shared_ptr<const BitmapFont> load(const std::string& path);
    static void purgeCache();
    static std::shared_ptr<const BitmapFont> parse(const std::string& text);

    float getLineHeight() const { return lineHeight; }
    // The size of a text; bytes without a glyph take no room.
    Size measure(const std::string& text) const;

private:
    float lineHeight = 0;
    std::map<unsigned, float> advances;
};

}  // namespace engine
