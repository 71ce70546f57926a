#include "engine/render/TextPainter.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "engine/platform/FileUtils.h"

#if defined(__SANITIZE_ADDRESS__)
#define QN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QN_LEAK_CHECKED 1
#endif
#endif
#ifdef QN_LEAK_CHECKED
// fontconfig loses a few blocks of its configuration on its own (nothing of
// ours holds or frees them); the leak checker is told not to count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace engine {

namespace {

// Enough for every label of a busy screen; past it the kept layouts are
// dropped together rather than tracked one by one.
constexpr std::size_t kMaxLayouts = 2048;
// A game names a handful of fonts; data that names thousands does not keep
// them all.
constexpr std::size_t kMaxResolved = 256;
// Sizes beyond this are a mistake in the data, not text to lay out.
constexpr float kMaxFontSize = 1024;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool isFontFile(const std::string& name) {
    std::string n = lower(name);
    for (const char* ext : {".ttf", ".ttc", ".otf"})
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ext) == 0) return true;
    return false;
}

// The family named inside a font file.
std::string familyOfFile(const std::string& path) {
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    if (!pattern) return {};
    FcChar8* family = nullptr;
    std::string out;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family)
        out = reinterpret_cast<const char*>(family);
    FcPatternDestroy(pattern);
    return out;
}

}  // namespace

TextPainter& TextPainter::getInstance() {
    static TextPainter painter;
    return painter;
}

TextPainter::TextPainter() {
    fontMap = pango_cairo_font_map_new();
    context = pango_font_map_create_context(fontMap);
    // Unhinted outlines and metrics: the layout does not depend on the scale
    // it is drawn at, so one layout serves every transform.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(fontMap, &list, &n);
    for (int i = 0; i < n; ++i) families.insert(lower(pango_font_family_get_name(list[i])));
    g_free(list);
}

TextPainter::~TextPainter() {
    reset();
    g_object_unref(context);
    g_object_unref(fontMap);
}

void TextPainter::reset() {
    for (auto& [key, layout] : layouts) g_object_unref(layout);
    layouts.clear();
}

std::string TextPainter::familyFor(const std::string& fontName) {
    if (auto it = resolved.find(fontName); it != resolved.end()) return it->second;
    std::string family;
    if (isFontFile(fontName)) {
        std::string full = FileUtils::getInstance().fullPathForFilename(fontName);
        if (!full.empty()) {
            family = familyOfFile(full);
            if (!family.empty() && !families.count(lower(family))) {
                FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(full.c_str()));
                pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap));
                families.insert(lower(family));
                reset();
            }
        }
    } else if (families.count(lower(fontName))) {
        family = fontName;
    }
    // Commas would split the family list.
    if (family.find(',') != std::string::npos) family.clear();
    std::string list = family.empty() ? kDefaultFamily : family + "," + kDefaultFamily;
    if (resolved.size() >= kMaxResolved) resolved.clear();
    resolved[fontName] = list;
    return list;
}

PangoLayout* TextPainter::layoutFor(const std::string& utf8, const std::string& fontName, float fontSize, Align align) {
    if (!(fontSize > 0)) return nullptr;
    fontSize = std::min(fontSize, kMaxFontSize);
    std::string key = fontName;
    key += '\0';
    key += std::to_string(fontSize);
    key += static_cast<char>('0' + static_cast<int>(align));
    key += utf8;
    if (auto it = layouts.find(key); it != layouts.end()) return it->second;
    if (layouts.size() >= kMaxLayouts) reset();
    std::string family = familyFor(fontName);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_absolute_size(font, std::round(fontSize * PANGO_SCALE));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_alignment(layout, align == Align::Left     ? PANGO_ALIGN_LEFT
                                       : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                               : PANGO_ALIGN_CENTER);
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    layouts[key] = layout;
    return layout;
}

Size TextPainter::measure(const std::string& utf8, const std::string& fontName, float fontSize, Align align) {
    PangoLayout* layout = utf8.empty() ? nullptr : layoutFor(utf8, fontName, fontSize, align);
    if (!layout) return Size();
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    return Size(static_cast<float>(logical.width), static_cast<float>(logical.height));
}

void TextPainter::draw(cairo_t* cr, const std::string& utf8, const std::string& fontName, float fontSize, Align align) {
    PangoLayout* layout = utf8.empty() ? nullptr : layoutFor(utf8, fontName, fontSize, align);
    if (!layout) return;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    cairo_move_to(cr, -logical.x, -logical.y);
    pango_cairo_show_layout(cr, layout);
    cairo_new_path(cr);
}

}  // namespace engine
