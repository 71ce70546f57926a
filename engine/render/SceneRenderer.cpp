#include "engine/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <cairo.h>

#include "engine/assets/SpriteFrameCache.h"
#include "engine/platform/GLView.h"
#include "engine/render/Canvas.h"
#include "engine/render/ImageBlitter.h"
#include "engine/render/ImageCache.h"
#include "engine/render/TextPainter.h"
#include "engine/scene/Armature.h"
#include "engine/scene/AtlasLabel.h"
#include "engine/scene/BitmapFont.h"
#include "engine/scene/BitmapFontLabel.h"
#include "engine/scene/Bone.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawShape.h"
#include "engine/scene/NinePatchSprite.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TextLabel.h"
#include "engine/ui/AtlasLabelWidget.h"
#include "engine/ui/BitmapFontWidget.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextInput.h"

namespace engine {

namespace {

// Transforms past this are collapsed or thrown off by bad data: nothing of
// the node would be seen, and cairo's fixed-point coordinates would overflow.
constexpr double kMaxMatrixValue = 1e7;
constexpr double kMinDeterminant = 1e-12;
// cairo hands an image's sampling (image pixels per frame pixel, and the
// image coordinates of the frame pixels drawn) to pixman in 16.16 fixed
// point; past this the paint fails "out of memory" and leaves the frame's
// context in that error state, drawing nothing more that frame. An image
// squashed this far (cairo takes no side longer than 32767 pixels) covers
// less than a pixel, so it is left out instead.
constexpr double kMaxSamplingStep = 32767;
// The text of an edit box starts this far in from its left edge.
constexpr float kEditBoxPadding = 4;

// What a node draws with: the cascaded colour and opacity, and the target.
struct Pass {
    const TextConverter* toUtf8 = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;  // the frame, for stencil masks
    int height = 0;
    double r = 1, g = 1, b = 1;
    double alpha = 1;
    // Drawing a stencil without an alpha test: every pixel a node touches
    // counts fully, whatever its colour or alpha.
    bool coverage = false;
    // Set while drawing straight onto the frame inside an axis-aligned
    // clip: plain images then take the fast path.
    const ImageBlitter::Target* direct = nullptr;
    cairo_surface_t* frame = nullptr;

    bool tinted() const { return r < 1 || g < 1 || b < 1; }
};

bool finite(const cairo_matrix_t& m) {
    for (double v : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0})
        if (!std::isfinite(v) || std::fabs(v) > kMaxMatrixValue) return false;
    return true;
}

// Moves into the node's space; false (nothing changed) when that space is
// degenerate or out of range.
bool enterNode(cairo_t* cr, const Node& node) {
    const AffineTransform t = node.getNodeToParentTransform();
    cairo_matrix_t local = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_matrix_t ctm, combined;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&combined, &local, &ctm);
    if (!finite(combined) || std::fabs(combined.xx * combined.yy - combined.xy * combined.yx) < kMinDeterminant)
        return false;
    cairo_set_matrix(cr, &combined);
    return true;
}

// Whether cairo can sample the image rectangle [0, w] x [0, h] drawn with
// the context's matrix: every image coordinate it would compute for the
// frame pixels the image covers is inside the fixed-point range. False also
// when nothing of it is on the frame.
bool withinSampling(cairo_t* cr, double w, double h, int frameWidth, int frameHeight) {
    cairo_matrix_t toDevice;
    cairo_get_matrix(cr, &toDevice);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (double cx : {0.0, w})
        for (double cy : {0.0, h}) {
            double dx = cx, dy = cy;
            cairo_matrix_transform_point(&toDevice, &dx, &dy);
            x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
        }
    x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
    x1 = std::min(x1, static_cast<double>(frameWidth)), y1 = std::min(y1, static_cast<double>(frameHeight));
    if (!(x0 < x1 && y0 < y1)) return false;
    cairo_matrix_t toImage = toDevice;
    if (cairo_matrix_invert(&toImage) != CAIRO_STATUS_SUCCESS) return false;
    for (double v : {toImage.xx, toImage.yx, toImage.xy, toImage.yy})
        if (!std::isfinite(v) || std::fabs(v) > kMaxSamplingStep) return false;
    for (double dx : {x0, x1})
        for (double dy : {y0, y1}) {
            double ix = dx, iy = dy;
            cairo_matrix_transform_point(&toImage, &ix, &iy);
            if (!(std::fabs(ix) <= kMaxSamplingStep && std::fabs(iy) <= kMaxSamplingStep)) return false;
        }
    return true;
}

// The pixels of image[x0, x1) x [y0, y1) (the whole pixels around a part)
// with their colours times the pass's tint and their own alpha; no surface
// when the pass has no tint or the copy cannot be made.
struct TintedCopy {
    TintedCopy(const Pass& p, cairo_surface_t* image, double sx0, double sy0, double sx1, double sy1) {
        if (!p.tinted()) return;
        x0 = static_cast<int>(std::floor(sx0));
        y0 = static_cast<int>(std::floor(sy0));
        const int x1 = static_cast<int>(std::ceil(sx1)), y1 = static_cast<int>(std::ceil(sy1));
        const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
        const cairo_format_t format = cairo_image_surface_get_format(image);
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return;
        whole = x0 == 0 && y0 == 0 && x1 == iw && y1 == ih;
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
            return;
        }
        // Premultiplied channels times the tint in 1/256 steps.
        const uint32_t tr = std::lround(p.r * 256), tg = std::lround(p.g * 256), tb = std::lround(p.b * 256);
        const uint32_t opaque = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
        cairo_surface_flush(image);
        const unsigned char* src = cairo_image_surface_get_data(image);
        const int sstride = cairo_image_surface_get_stride(image);
        unsigned char* dst = cairo_image_surface_get_data(surface);
        const int dstride = cairo_image_surface_get_stride(surface);
        for (int y = y0; y < y1; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * sstride) + x0;
            auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<std::ptrdiff_t>(y - y0) * dstride);
            for (int x = 0; x < x1 - x0; ++x) {
                const uint32_t c = in[x] | opaque;
                out[x] = (c & 0xFF000000u) | (((c >> 16 & 0xFF) * tr >> 8) << 16) | (((c >> 8 & 0xFF) * tg >> 8) << 8) |
                         ((c & 0xFF) * tb >> 8);
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    ~TintedCopy() {
        if (surface) cairo_surface_destroy(surface);
    }
    TintedCopy(const TintedCopy&) = delete;
    TintedCopy& operator=(const TintedCopy&) = delete;

    cairo_surface_t* surface = nullptr;
    int x0 = 0, y0 = 0;
    bool whole = false;
};

// A part of an image (pixels, top left origin) into a rectangle of node
// space (y up).
// A `rotated` part is stored a quarter turn clockwise in the image: `src`
// is the stored rectangle, drawn turned back.
void drawImage(const Pass& p, cairo_surface_t* image, Rect src, const Rect& dst, bool flipX = false,
               bool flipY = false, bool rotated = false) {
    if (!image) return;
    const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    const double sx0 = std::max(0.0, static_cast<double>(src.minX())), sy0 = std::max(0.0, static_cast<double>(src.minY()));
    const double sx1 = std::min(iw, static_cast<double>(src.maxX())), sy1 = std::min(ih, static_cast<double>(src.maxY()));
    const double sw = sx1 - sx0, sh = sy1 - sy0;
    if (!(sw > 0 && sh > 0 && dst.size.width > 0 && dst.size.height > 0)) return;
    cairo_t* cr = p.cr;
    cairo_save(cr);
    // The shown image's size, and the image's y-down pixels onto `dst`.
    const double ow = rotated ? sh : sw, oh = rotated ? sw : sh;
    cairo_translate(cr, dst.minX(), dst.maxY());
    cairo_scale(cr, dst.size.width / ow, -dst.size.height / oh);
    if (flipX) {
        cairo_translate(cr, ow, 0);
        cairo_scale(cr, -1, 1);
    }
    if (flipY) {
        cairo_translate(cr, 0, oh);
        cairo_scale(cr, 1, -1);
    }
    if (rotated) {
        // Stored (x, y) shows at (y, height - x).
        cairo_matrix_t turn;
        cairo_matrix_init(&turn, 0, -1, 1, 0, 0, oh);
        cairo_transform(cr, &turn);
    }
    cairo_rectangle(cr, 0, 0, sw, sh);
    if (p.coverage) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    const bool whole = sx0 == 0 && sy0 == 0 && sw == iw && sh == ih;
    if (whole && !p.tinted() && p.direct) {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        cairo_surface_flush(p.frame);
        const bool drawn = ImageBlitter::draw(*p.direct, image, m, p.alpha);
        cairo_surface_mark_dirty(p.frame);
        if (drawn) {
            cairo_new_path(cr);
            cairo_restore(cr);
            return;
        }
    }
    if (!withinSampling(cr, sw, sh, p.width, p.height)) {
        cairo_new_path(cr);
        cairo_restore(cr);
        return;
    }
    // A tint is applied to a copy of the pixels drawn, never in a group of
    // the frame's context: a context that fails inside a group cannot pop
    // it, and cairo keeps what the group held.
    TintedCopy tinted(p, image, sx0, sy0, sx1, sy1);
    cairo_surface_t* from = tinted.surface ? tinted.surface : image;
    const double fx = tinted.surface ? sx0 - tinted.x0 : sx0, fy = tinted.surface ? sy0 - tinted.y0 : sy0;
    const bool wholeSource = tinted.surface ? tinted.whole : whole;
    cairo_surface_t* part = wholeSource ? from : cairo_surface_create_for_rectangle(from, fx, fy, sw, sh);
    // A whole image bounds itself; a part is padded so that stretched
    // pieces meet without a seam, and clipped to its rectangle.
    if (whole && !p.tinted())
        cairo_new_path(cr);
    else
        cairo_clip(cr);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), wholeSource ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, p.alpha);
    if (!wholeSource) cairo_surface_destroy(part);
    cairo_restore(cr);
}

Rect contentRect(const Node& n) { return Rect(0, 0, n.getContentSize().width, n.getContentSize().height); }

Size imageSize(cairo_surface_t* image) {
    if (!image) return Size();
    return Size(static_cast<float>(cairo_image_surface_get_width(image)),
                static_cast<float>(cairo_image_surface_get_height(image)));
}

void drawWholeImage(const Pass& p, const std::string& file, const Rect& dst, bool flipX = false, bool flipY = false) {
    cairo_surface_t* image = ImageCache::getInstance().getSurface(file);
    const Size s = imageSize(image);
    drawImage(p, image, Rect(0, 0, s.width, s.height), dst, flipX, flipY);
}

// An image stretched to `size` with its borders kept: `insets` is the
// stretched middle in image pixels; an empty one is the middle third.
void drawNinePatch(const Pass& p, const std::string& file, Rect insets, const Size& size) {
    cairo_surface_t* image = ImageCache::getInstance().getSurface(file);
    const Size s = imageSize(image);
    if (!image || !(size.width > 0 && size.height > 0)) return;
    if (!(insets.size.width > 0 && insets.size.height > 0)) insets = Rect(s.width / 3, s.height / 3, s.width / 3, s.height / 3);
    const float x0 = std::clamp(insets.minX(), 0.0f, s.width), x1 = std::clamp(insets.maxX(), x0, s.width);
    const float y0 = std::clamp(insets.minY(), 0.0f, s.height), y1 = std::clamp(insets.maxY(), y0, s.height);
    // Source columns and rows (rows from the top), and their drawn sizes;
    // borders shrink together when the size is smaller than they are.
    const float srcX[4] = {0, x0, x1, s.width}, srcY[4] = {0, y0, y1, s.height};
    float left = x0, right = s.width - x1, top = y0, bottom = s.height - y1;
    if (left + right > size.width) {
        float k = size.width / (left + right);
        left *= k, right *= k;
    }
    if (top + bottom > size.height) {
        float k = size.height / (top + bottom);
        top *= k, bottom *= k;
    }
    const float dstX[4] = {0, left, size.width - right, size.width};
    // y up: the image's top row is drawn at the top.
    const float dstY[4] = {size.height, size.height - top, bottom, 0};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            Rect src(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]);
            Rect dst(dstX[col], dstY[row + 1], dstX[col + 1] - dstX[col], dstY[row] - dstY[row + 1]);
            drawImage(p, image, src, dst);
        }
}

std::string utf8Of(const Pass& p, const std::string& bytes) { return p.toUtf8 ? convertText(*p.toUtf8, bytes) : bytes; }

// One mark per character of a hidden text.
std::string masked(const std::string& utf8) {
    std::size_t chars = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++chars;
    return std::string(chars, '*');
}

// Text placed in `box` (node space) so that its point at the anchor
// fractions sits on the box's point at them: a centred label stays centred,
// a left-anchored one starts at the left, whatever the text's real width.
void drawText(const Pass& p, const std::string& utf8, const std::string& font, float fontSize, const Color3B& color,
              const Rect& box, Vec2 anchor) {
    if (utf8.empty() || !(fontSize > 0)) return;
    const float ax = std::isfinite(anchor.x) ? std::clamp(anchor.x, 0.0f, 1.0f) : 0.5f;
    const float ay = std::isfinite(anchor.y) ? std::clamp(anchor.y, 0.0f, 1.0f) : 0.5f;
    const TextPainter::Align align = ax < 0.25f ? TextPainter::Align::Left
                                     : ax > 0.75f ? TextPainter::Align::Right
                                                  : TextPainter::Align::Center;
    TextPainter& painter = TextPainter::getInstance();
    const Size size = painter.measure(utf8, font, fontSize, align);
    const double x = box.minX() + ax * box.size.width - ax * size.width;
    const double top = box.minY() + ay * box.size.height + (1 - ay) * size.height;
    cairo_t* cr = p.cr;
    cairo_save(cr);
    cairo_translate(cr, x, top);
    cairo_scale(cr, 1, -1);
    if (p.coverage) {
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    } else {
        cairo_set_source_rgba(cr, p.r * color.r / 255, p.g * color.g / 255, p.b * color.b / 255, p.alpha);
        painter.draw(cr, utf8, font, fontSize, align);
    }
    cairo_restore(cr);
}

// Cells of itemWidth x itemHeight, left to right and top to bottom, the
// first showing startChar.
void drawAtlasText(const Pass& p, const std::string& text, const std::string& file, int itemWidth, int itemHeight,
                   int startChar) {
    cairo_surface_t* image = ImageCache::getInstance().getSurface(file);
    if (!image || itemWidth <= 0 || itemHeight <= 0) return;
    const int columns = cairo_image_surface_get_width(image) / itemWidth;
    const int rows = cairo_image_surface_get_height(image) / itemHeight;
    if (columns <= 0 || rows <= 0) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        long cell = static_cast<long>(static_cast<unsigned char>(text[i])) - startChar;
        if (cell < 0 || cell >= static_cast<long>(columns) * rows) continue;
        Rect src(static_cast<float>(cell % columns * itemWidth), static_cast<float>(cell / columns * itemHeight),
                 static_cast<float>(itemWidth), static_cast<float>(itemHeight));
        drawImage(p, image, src, Rect(static_cast<float>(i) * itemWidth, 0, static_cast<float>(itemWidth),
                                      static_cast<float>(itemHeight)));
    }
}

// Glyphs from the font's pages, lines from the top of the content box.
void drawBitmapText(const Pass& p, const std::string& text, const std::string& fntFile, const Size& content) {
    auto font = fntFile.empty() ? nullptr : BitmapFont::load(fntFile);
    if (!font) return;
    float pen = 0, lineTop = content.height;
    for (unsigned char c : text) {
        if (c == '\n') {
            pen = 0;
            lineTop -= font->getLineHeight();
            continue;
        }
        const BitmapFont::Glyph* g = font->getGlyph(c);
        if (!g) continue;
        if (g->width > 0 && g->height > 0) {
            cairo_surface_t* page = ImageCache::getInstance().getSurface(font->getPageFile(g->page));
            const float top = lineTop - static_cast<float>(g->yoffset);
            drawImage(p, page, Rect(static_cast<float>(g->x), static_cast<float>(g->y), static_cast<float>(g->width),
                                    static_cast<float>(g->height)),
                      Rect(pen + static_cast<float>(g->xoffset), top - static_cast<float>(g->height),
                           static_cast<float>(g->width), static_cast<float>(g->height)));
        }
        pen += g->xadvance;
    }
}

// The drawing of each node kind, most specific kind first; kinds not listed
// (nodes, layers, scenes, plain widgets, clipping nodes) draw nothing
// themselves.

// A sprite-sheet frame in a box of its untrimmed size: the stored part at
// its offset from the box's centre (mirrored with a flip).
void drawFrame(const Pass& p, const SpriteFrame& frame, const Rect& box, bool flipX, bool flipY) {
    cairo_surface_t* sheet = ImageCache::getInstance().getSurface(frame.texture);
    const Size& src = frame.sourceSize;
    if (!sheet || !(src.width > 0 && src.height > 0)) return;
    const float kx = box.size.width / src.width, ky = box.size.height / src.height;
    const float w = frame.rect.size.width, h = frame.rect.size.height;
    const float cx = src.width / 2 + (flipX ? -frame.offset.x : frame.offset.x);
    const float cy = src.height / 2 + (flipY ? -frame.offset.y : frame.offset.y);
    const Rect stored(frame.rect.minX(), frame.rect.minY(), frame.rotated ? h : w, frame.rotated ? w : h);
    drawImage(p, sheet, stored, Rect(box.minX() + (cx - w / 2) * kx, box.minY() + (cy - h / 2) * ky, w * kx, h * ky),
              flipX, flipY, frame.rotated);
}

void drawSprite(const Pass& p, const Sprite& n) {
    if (n.getSpriteFrame())
        drawFrame(p, *n.getSpriteFrame(), contentRect(n), n.isFlippedX(), n.isFlippedY());
    else
        drawWholeImage(p, n.getImageFile(), contentRect(n), n.isFlippedX(), n.isFlippedY());
}

void drawNinePatchSprite(const Pass& p, const NinePatchSprite& n) {
    drawNinePatch(p, n.getImageFile(), n.getCapInsets(), n.getContentSize());
}

void drawTextLabel(const Pass& p, const TextLabel& n) {
    drawText(p, utf8Of(p, n.getString()), n.getFontName(), n.getFontSize(), Color3B(), contentRect(n), n.getAnchorPoint());
}

void drawBitmapFontLabel(const Pass& p, const BitmapFontLabel& n) {
    drawBitmapText(p, n.getString(), n.getFntFile(), n.getContentSize());
}

void drawBitmapFontWidget(const Pass& p, const BitmapFontWidget& n) {
    drawBitmapText(p, n.getString(), n.getFntFile(), n.getContentSize());
}

void drawAtlasLabel(const Pass& p, const AtlasLabel& n) {
    drawAtlasText(p, n.getString(), n.getCharMapFile(), n.getItemWidth(), n.getItemHeight(), n.getStartChar());
}

void drawAtlasLabelWidget(const Pass& p, const AtlasLabelWidget& n) {
    drawAtlasText(p, n.getString(), n.getCharMapFile(), n.getItemWidth(), n.getItemHeight(), n.getStartChar());
}

// The state's image (disabled, pressed, normal; a state without an image
// shows the normal one), stretched to the button, and the title centred.
void drawButton(const Pass& p, const Button& n) {
    const std::string* file = &n.getNormalFile();
    if ((!n.isEnabled() || !n.isBright()) && !n.getDisabledFile().empty())
        file = &n.getDisabledFile();
    else if (n.isHighlighted() && !n.getPressedFile().empty())
        file = &n.getPressedFile();
    if (!ImageCache::getInstance().getSurface(*file)) file = &n.getNormalFile();
    drawWholeImage(p, *file, contentRect(n));
    drawText(p, utf8Of(p, n.getTitleText()), n.getTitleFontName(), n.getTitleFontSize(), n.getTitleColor(),
             contentRect(n), Vec2(0.5f, 0.5f));
}

// The image up to the percent, from the left or from the right.
void drawLoadingBar(const Pass& p, const LoadingBar& n) {
    cairo_surface_t* image = ImageCache::getInstance().getSurface(n.getImageFile());
    const Size s = imageSize(image), c = n.getContentSize();
    const float f = static_cast<float>(n.getPercent()) / 100;
    if (n.getDirection() == LoadingBar::Direction::LeftToRight)
        drawImage(p, image, Rect(0, 0, s.width * f, s.height), Rect(0, 0, c.width * f, c.height));
    else
        drawImage(p, image, Rect(s.width * (1 - f), 0, s.width * f, s.height),
                  Rect(c.width * (1 - f), 0, c.width * f, c.height));
}

void drawCheckBox(const Pass& p, const CheckBox& n) {
    drawWholeImage(p, n.getBackgroundFile(), contentRect(n));
    if (n.isSelected()) drawWholeImage(p, n.getCrossFile(), contentRect(n));
}

// The bar, its progress part up to the percent, and the ball at the percent.
void drawSlider(const Pass& p, const Slider& n) {
    const Size c = n.getContentSize();
    const float f = static_cast<float>(n.getPercent()) / 100;
    drawWholeImage(p, n.getBarFile(), contentRect(n));
    cairo_surface_t* progress = ImageCache::getInstance().getSurface(n.getProgressBarFile());
    const Size ps = imageSize(progress);
    drawImage(p, progress, Rect(0, 0, ps.width * f, ps.height), Rect(0, 0, c.width * f, c.height));
    cairo_surface_t* ball = ImageCache::getInstance().getSurface(n.getBallFile());
    const Size bs = imageSize(ball);
    drawImage(p, ball, Rect(0, 0, bs.width, bs.height),
              Rect(c.width * f - bs.width / 2, c.height / 2 - bs.height / 2, bs.width, bs.height));
}

void drawImageView(const Pass& p, const ImageView& n) { drawWholeImage(p, n.getImageFile(), contentRect(n)); }

void drawTextField(const Pass& p, const TextField& n) {
    const bool empty = n.getString().empty();
    std::string text = utf8Of(p, empty ? n.getPlaceholder() : n.getString());
    if (!empty && n.isPasswordEnabled()) text = masked(text);
    drawText(p, text, n.getFontName(), n.getFontSize(), empty ? n.getPlaceholderColor() : n.getTextColor(),
             contentRect(n), n.getAnchorPoint());
}

void drawTextInput(const Pass& p, const TextInput& n) {
    const bool empty = n.getString().empty();
    drawText(p, utf8Of(p, empty ? n.getPlaceholder() : n.getString()), n.getFontName(), n.getFontSize(),
             empty ? n.getPlaceholderColor() : Color3B(), contentRect(n), n.getAnchorPoint());
}

// The background stretched over the box, the text (or the placeholder) at
// its left, centred in height.
void drawEditBox(const Pass& p, const EditBox& n) {
    drawNinePatch(p, n.getBackgroundFile(), Rect(), n.getContentSize());
    const bool empty = n.getText().empty();
    std::string text = utf8Of(p, empty ? n.getPlaceholder() : n.getText());
    if (!empty && n.getInputFlag() == EditBox::Password) text = masked(text);
    const Size c = n.getContentSize();
    drawText(p, text, n.getFontName(), n.getFontSize(), empty ? n.getPlaceholderColor() : Color3B(),
             Rect(kEditBoxPadding, 0, std::max(0.0f, c.width - 2 * kEditBoxPadding), c.height), Vec2(0, 0.5f));
}

void drawShape(const Pass& p, const DrawShape& n) {
    cairo_t* cr = p.cr;
    for (const DrawShape::Polygon& poly : n.getPolygons()) {
        if (poly.points.size() < 2) continue;
        bool ok = true;
        for (const Vec2& v : poly.points) ok = ok && std::isfinite(v.x) && std::isfinite(v.y);
        if (!ok) continue;
        cairo_new_path(cr);
        cairo_move_to(cr, poly.points[0].x, poly.points[0].y);
        for (std::size_t i = 1; i < poly.points.size(); ++i) cairo_line_to(cr, poly.points[i].x, poly.points[i].y);
        cairo_close_path(cr);
        auto source = [&](const Color4F& c) {
            if (p.coverage)
                cairo_set_source_rgb(cr, 1, 1, 1);
            else
                cairo_set_source_rgba(cr, p.r * c.r, p.g * c.g, p.b * c.b, p.alpha * std::clamp(c.a, 0.0f, 1.0f));
        };
        source(poly.fill);
        const bool border = poly.borderWidth > 0 && std::isfinite(poly.borderWidth);
        border ? cairo_fill_preserve(cr) : cairo_fill(cr);
        if (!border) continue;
        // The border reaches borderWidth to each side of the outline.
        source(poly.border);
        cairo_set_line_width(cr, std::min(2.0 * poly.borderWidth, kMaxMatrixValue));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    }
}

// Each bone's display (a sprite-sheet frame or an image) centred on the
// bone with its transform and opacity at the current frame, bones by their
// z order; nodes added to the armature draw as its children.
void drawArmature(const Pass& p, const Armature& n) {
    for (const Bone* bone : n.getBonesInDrawOrder()) {
        const ArmatureData::Display* display = bone->getDisplay();
        if (!display || display->name.empty()) continue;
        cairo_save(p.cr);
        const AffineTransform t = bone->getBoneToArmatureTransform();
        cairo_matrix_t local = {t.a, t.b, t.c, t.d, t.tx, t.ty}, ctm, combined;
        cairo_get_matrix(p.cr, &ctm);
        cairo_matrix_multiply(&combined, &local, &ctm);
        if (finite(combined) && std::fabs(combined.xx * combined.yy - combined.xy * combined.yx) >= kMinDeterminant) {
            cairo_set_matrix(p.cr, &combined);
            Pass b = p;
            b.alpha *= bone->getOpacity() / 255.0;
            if (display->kind == ArmatureData::Display::Kind::kFrame) {
                if (auto frame = SpriteFrameCache::getInstance().getSpriteFrame(display->name)) {
                    const Size& s = frame->sourceSize;
                    drawFrame(b, *frame, Rect(-s.width / 2, -s.height / 2, s.width, s.height), false, false);
                }
            } else {
                const Size s = imageSize(ImageCache::getInstance().getSurface(display->name));
                drawWholeImage(b, display->name, Rect(-s.width / 2, -s.height / 2, s.width, s.height));
            }
        }
        cairo_restore(p.cr);
    }
}

using Draw = void (*)(const Pass&, const Node&);

template <class T, void (*F)(const Pass&, const T&)>
bool drawAs(const Pass& p, const Node& n, Draw& chosen) {
    if (!dynamic_cast<const T*>(&n)) return false;
    chosen = [](const Pass& q, const Node& m) { F(q, static_cast<const T&>(m)); };
    return true;
}

// Most specific first: a text label is a widget, a button could be
// subclassed.
bool (*const kDrawers[])(const Pass&, const Node&, Draw&) = {
    drawAs<Button, drawButton>,
    drawAs<CheckBox, drawCheckBox>,
    drawAs<LoadingBar, drawLoadingBar>,
    drawAs<Slider, drawSlider>,
    drawAs<ImageView, drawImageView>,
    drawAs<TextField, drawTextField>,
    drawAs<TextLabel, drawTextLabel>,
    drawAs<AtlasLabelWidget, drawAtlasLabelWidget>,
    drawAs<BitmapFontWidget, drawBitmapFontWidget>,
    drawAs<EditBox, drawEditBox>,
    drawAs<TextInput, drawTextInput>,
    drawAs<NinePatchSprite, drawNinePatchSprite>,
    drawAs<Sprite, drawSprite>,
    drawAs<AtlasLabel, drawAtlasLabel>,
    drawAs<BitmapFontLabel, drawBitmapFontLabel>,
    drawAs<DrawShape, drawShape>,
    drawAs<Armature, drawArmature>,
};

// The drawer of a node's run-time type, found once per type.
Draw drawerFor(const Node& node) {
    static std::unordered_map<std::type_index, Draw> byType;
    auto it = byType.find(typeid(node));
    if (it != byType.end()) return it->second;
    Draw chosen = nullptr;
    for (auto test : kDrawers)
        if (test(Pass(), node, chosen)) break;
    byType.emplace(typeid(node), chosen);
    return chosen;
}

// What is drawn under a node: its children, and a widget's attached nodes
// among them, by z order then arrival. A scroll view draws its inner
// container (whose children its own list shows).
std::vector<const Node*> drawOrder(const Node& node) {
    std::vector<const Node*> out;
    if (auto* view = dynamic_cast<const ScrollView*>(&node)) {
        out.push_back(view->getInnerContainer().get());
    } else {
        for (const NodePtr& c : node.getChildren()) out.push_back(c.get());
    }
    if (auto* widget = dynamic_cast<const Widget*>(&node); widget && !widget->getNodes().empty()) {
        for (const NodePtr& c : widget->getNodes()) out.push_back(c.get());
        std::stable_sort(out.begin(), out.end(), [](const Node* a, const Node* b) {
            if (a->getLocalZOrder() != b->getLocalZOrder()) return a->getLocalZOrder() < b->getLocalZOrder();
            return a->getOrderOfArrival() < b->getOrderOfArrival();
        });
    }
    return out;
}

void visit(const Pass& parent, const Node& node);

void visitChildren(const Pass& p, const Node& node, bool withSelf) {
    std::vector<const Node*> order = drawOrder(node);
    std::size_t i = 0;
    for (; i < order.size() && order[i]->getLocalZOrder() < 0; ++i) visit(p, *order[i]);
    if (withSelf)
        if (Draw draw = drawerFor(node)) draw(p, node);
    for (; i < order.size(); ++i) visit(p, *order[i]);
}

// The content through a mask in frame pixels: the stencil drawn with the
// clipping node's transform, where a pixel counts when its alpha is above
// the threshold (every drawn pixel when the threshold is 1 or more), or the
// opposite when inverted.
void visitClipping(const Pass& p, const ClippingNode& clip) {
    const NodePtr& stencil = clip.getStencil();
    if (!stencil || !stencil->isVisible()) {
        // Nothing to be inside of: an inverted node shows all.
        if (clip.isInverted()) visitChildren(p, clip, false);
        return;
    }
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, p.width, p.height);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    cairo_t* mcr = cairo_create(mask);
    cairo_matrix_t ctm;
    cairo_get_matrix(p.cr, &ctm);
    cairo_set_matrix(mcr, &ctm);
    const float threshold = clip.getAlphaThreshold();
    const bool alphaTest = threshold < 1 && !p.coverage;
    Pass s = p;
    s.cr = mcr;
    s.r = s.g = s.b = s.alpha = 1;
    s.coverage = !alphaTest;
    s.direct = nullptr;
    visit(s, *stencil);
    cairo_destroy(mcr);
    cairo_surface_flush(mask);
    const int limit = static_cast<int>(std::floor(std::max(0.0f, threshold) * 255));
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < p.height; ++y) {
        unsigned char* row = data + y * stride;
        for (int x = 0; x < p.width; ++x) {
            unsigned char a = row[x];
            if (alphaTest) a = a > limit ? 255 : 0;
            row[x] = clip.isInverted() ? 255 - a : a;
        }
    }
    cairo_surface_mark_dirty(mask);
    cairo_push_group(p.cr);
    Pass content = p;
    content.direct = nullptr;
    visitChildren(content, clip, false);
    cairo_pop_group_to_source(p.cr);
    cairo_save(p.cr);
    cairo_identity_matrix(p.cr);
    cairo_mask_surface(p.cr, mask, 0, 0);
    cairo_restore(p.cr);
    cairo_surface_destroy(mask);
}

// The fast path's clip inside a node's content rectangle, while that
// rectangle is axis-aligned on the frame; null otherwise.
const ImageBlitter::Target* narrowed(const Pass& p, const Node& node, ImageBlitter::Target& out) {
    if (!p.direct) return nullptr;
    cairo_matrix_t m;
    cairo_get_matrix(p.cr, &m);
    if (m.xy != 0 || m.yx != 0) return nullptr;
    double x0 = 0, y0 = 0, x1 = node.getContentSize().width, y1 = node.getContentSize().height;
    cairo_matrix_transform_point(&m, &x0, &y0);
    cairo_matrix_transform_point(&m, &x1, &y1);
    out = *p.direct;
    auto bound = [](double v, int lo, int hi) { return static_cast<int>(std::clamp(std::round(v), double(lo), double(hi))); };
    out.clipX0 = bound(std::min(x0, x1), p.direct->clipX0, p.direct->clipX1);
    out.clipX1 = bound(std::max(x0, x1), p.direct->clipX0, p.direct->clipX1);
    out.clipY0 = bound(std::min(y0, y1), p.direct->clipY0, p.direct->clipY1);
    out.clipY1 = bound(std::max(y0, y1), p.direct->clipY0, p.direct->clipY1);
    return &out;
}

void visit(const Pass& parent, const Node& node) {
    if (!node.isVisible()) return;
    Pass p = parent;
    const Color3B& c = node.getColor();
    p.r *= c.r / 255.0;
    p.g *= c.g / 255.0;
    p.b *= c.b / 255.0;
    p.alpha *= node.getOpacity() / 255.0;
    if (p.alpha <= 0 && !p.coverage) return;
    cairo_save(p.cr);
    if (enterNode(p.cr, node)) {
        if (auto* clip = dynamic_cast<const ClippingNode*>(&node)) {
            visitClipping(p, *clip);
        } else {
            ImageBlitter::Target inside;
            if (dynamic_cast<const ScrollView*>(&node)) {
                // A scroll view shows its content only inside its own rectangle.
                cairo_rectangle(p.cr, 0, 0, node.getContentSize().width, node.getContentSize().height);
                cairo_clip(p.cr);
                p.direct = narrowed(p, node, inside);
            }
            visitChildren(p, node, true);
        }
    }
    cairo_restore(p.cr);
}

}  // namespace

void SceneRenderer::render(const Node& root, const GLView* view, Canvas& canvas) const {
    canvas.clear();
    if (!canvas.ok()) return;
    cairo_t* cr = cairo_create(canvas.surface());
    const double h = canvas.height();
    // The design area lands on the viewport (y up from the frame's bottom);
    // outside it the frame stays black, and what falls off the frame is cut.
    Rect viewport(0, 0, static_cast<float>(canvas.width()), static_cast<float>(canvas.height()));
    double sx = 1, sy = 1;
    if (view) {
        viewport = view->getViewport();
        sx = view->getScaleX();
        sy = view->getScaleY();
    }
    cairo_rectangle(cr, viewport.minX(), h - viewport.maxY(), viewport.size.width, viewport.size.height);
    cairo_clip(cr);
    cairo_matrix_t m = {sx, 0, 0, -sy, viewport.minX(), h - viewport.minY()};
    if (finite(m) && std::fabs(sx * sy) >= kMinDeterminant) {
        cairo_set_matrix(cr, &m);
        Pass p;
        p.toUtf8 = toUtf8 ? &toUtf8 : nullptr;
        p.cr = cr;
        p.width = canvas.width();
        p.height = canvas.height();
        ImageBlitter::Target frame;
        frame.pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(canvas.surface()));
        frame.stride = cairo_image_surface_get_stride(canvas.surface()) / 4;
        auto bound = [](double v, int hi) { return static_cast<int>(std::clamp(std::round(v), 0.0, double(hi))); };
        frame.clipX0 = bound(viewport.minX(), p.width);
        frame.clipX1 = bound(viewport.maxX(), p.width);
        frame.clipY0 = bound(h - viewport.maxY(), p.height);
        frame.clipY1 = bound(h - viewport.minY(), p.height);
        p.direct = &frame;
        p.frame = canvas.surface();
        visit(p, root);
    }
    cairo_destroy(cr);
    cairo_surface_flush(canvas.surface());
}

}  // namespace engine
