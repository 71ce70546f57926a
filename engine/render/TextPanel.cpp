/*
 * Joins the given lines into one Pango markup string, measures its layout, then paints a box along
 * the canvas's bottom edge with the text on top. The bytes of a line are made valid first and
 * escaped second, so the markup parser meets no tags but the bold ones added here. Measuring comes
 * before painting because the box height depends on it. No state is kept between calls.
 */
#include "engine/render/TextPanel.h"

#include <algorithm>

#include <pango/pangocairo.h>

#include "engine/render/Canvas.h"
#include "engine/render/TextPainter.h"

namespace engine {

namespace {

// A dark red that no scene colour is likely to hide, nearly opaque.
constexpr double kBox[4] = {0.35, 0.04, 0.04, 0.92};

// Without this, a "<" or "&" in a message would be parsed as markup.
std::string escaped(const std::string& text) {
    char* e = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string out(e);
    g_free(e);
    return out;
}

// Pango takes only valid UTF-8: each bad byte becomes U+FFFD.
std::string validUtf8(const std::string& text) {
    std::string out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* bad = nullptr;
        g_utf8_validate(p, end - p, &bad);
        // For fully valid input `bad` equals `end`, so the rest is copied and the loop stops.
        // "a\xFFb" gives "a", the mark, then "b".
        out.append(p, bad ? bad - p : end - p);
        if (!bad || bad >= end) break;
        out += "\xEF\xBF\xBD";
        p = bad + 1;
    }
    return out;
}

}  // namespace

void TextPanel::draw(Canvas& canvas, const std::vector<std::string>& lines) {
    if (!canvas.ok() || lines.empty()) return;
    const int w = canvas.width(), h = canvas.height();
    // Readable at every size: about 40 lines to the height, 11 pixels at least.
    const int fontPx = std::max(11, h / 40);
    const int pad = fontPx / 2 + 2;
    std::string markup;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) markup += '\n';
        const std::string text = escaped(validUtf8(lines[i]));
        markup += i == 0 ? "<b>" + text + "</b>" : text;
    }
    cairo_t* cr = cairo_create(canvas.surface());
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(TextPainter::kDefaultFamily);
    pango_font_description_set_absolute_size(font, fontPx * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout, std::max(1, w - 2 * pad) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_markup(layout, markup.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // With h = 480, fontPx is 12 and pad 8: text 300 high wants 316 but gets 160. On a very short
    // canvas, room for one row wins over the third.
    const int boxH = std::min(logical.height + 2 * pad, std::max(2 * pad + fontPx, h / 3));
    const int top = h - boxH;
    cairo_set_source_rgba(cr, kBox[0], kBox[1], kBox[2], kBox[3]);
    cairo_rectangle(cr, 0, top, w, boxH);
    cairo_fill(cr);
    // The fill consumed the path, so the clip needs it again.
    cairo_rectangle(cr, 0, top, w, boxH);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, pad, top + pad);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
}

}  // namespace engine
