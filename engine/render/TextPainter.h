#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/base/Types.h"

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoLayout PangoLayout;

namespace engine {

// TTF text for the renderer: pango lays it out, fontconfig finds the font.
// A font name that names no installed family, and no font file on the
// search paths, falls back to the CJK-capable default font; glyphs missing
// from a named font fall back to it as well. Layouts are kept between
// frames, so a label that does not change is laid out once.
class TextPainter {
public:
    // The font every name falls back to.
    static constexpr const char* kDefaultFamily = "WenQuanYi Micro Hei";
    enum class Align { Left, Center, Right };

    static TextPainter& getInstance();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // The size of UTF-8 text (invalid bytes show as replacement marks).
    Size measure(const std::string& utf8, const std::string& fontName, float fontSize, Align align = Align::Left);
    // Draws with the top left corner of the text at the current point's
    // origin of user space, y down, in the current source.
    void draw(cairo_t* cr, const std::string& utf8, const std::string& fontName, float fontSize,
              Align align = Align::Left);
    // The family a font name resolves to (a list with the fallback).
    std::string familyFor(const std::string& fontName);

    // Drops every kept layout, as after the rendering context was lost.
    void reset();

private:
    TextPainter();
    PangoLayout* layoutFor(const std::string& utf8, const std::string& fontName, float fontSize, Align align);

    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    std::set<std::string> families;  // lower case
    std::map<std::string, std::string> resolved;
    std::map<std::string, PangoLayout*> layouts;
};

}  // namespace engine
