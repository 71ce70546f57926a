/*
 * Draws a transformed image by walking over frame pixels and sampling the image at each one. draw
 * inverts the matrix, narrows every row to the span where a sample can touch the image, and steps
 * through it in 16.16 fixed-point texel coordinates. Samples with all four texels inside the image
 * load them directly; at the edges each texel is tested, and one outside counts as clear. With
 * SSE2 neighbouring pixels are done in pairs, otherwise mix and scale work on plain integers.
 * Colours are premultiplied, and blended pixels are written with a top byte of 0xff.
 */
#include "engine/render/ImageBlitter.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// a + (b - a) * f / 256 on the four 8-bit channels of a pixel, f in 0..256.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t f) {
    // Two channels share a 32-bit word with 16 bits of room each. The weights add up to 256, so a
    // sum is at most 255 * 256 = 65280 and never spills into its neighbour. Channels 100 and 200
    // with f = 64 give (100 * 192 + 200 * 64) >> 8 = 125. The ag half is not shifted back, as its
    // results already sit in the high bytes.
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
    const uint32_t ag = (((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

// Every channel times f / 256.
inline uint32_t scale(uint32_t p, uint32_t f) {
    // With f = 256 the pixel comes back unchanged; with f = 128 a channel of 200 becomes 100.
    const uint32_t rb = (((p & 0x00ff00ffu) * f) >> 8) & 0x00ff00ffu;
    const uint32_t ag = (((p >> 8) & 0x00ff00ffu) * f) & 0xff00ff00u;
    return rb | ag;
}

#if defined(__SSE2__)
// The bilinear sample of two texel pairs (left and right in each, 8 bits a
// channel) at fractions fx, fy (0..256), times a256 / 256, composited over
// `under`; 16-bit lanes.
inline uint32_t sampleOverPairs(__m128i topPair, __m128i bottomPair, uint32_t fx, uint32_t fy, uint32_t a256,
                                uint32_t under) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(topPair, zero);
    const __m128i bottom = _mm_unpacklo_epi8(bottomPair, zero);
    // The weighted sums reach 65280, which fits a lane only as an unsigned number, so the shift
    // has to be the logical one; an arithmetic shift would take large values for negative.
    const __m128i column = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(256 - fy))),
                      _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fy)))),
        8);
    // The low four lanes hold the left texel and get 256 - fx, the high four hold the right one
    // and get fx. Moving the register down by 8 bytes then lines up the two for adding.
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(256 - fx)), _mm_set1_epi16(static_cast<short>(fx)));
    const __m128i weighted = _mm_mullo_epi16(column, wx);
    __m128i px = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    if (a256 < 256) px = _mm_srli_epi16(_mm_mullo_epi16(px, _mm_set1_epi16(static_cast<short>(a256))), 8);
    // Alpha is the top byte of the pixel word, so it lands in lane 3.
    const uint32_t sa = static_cast<uint32_t>(_mm_extract_epi16(px, 3));
    if (sa == 0) return under;
    // Adding sa >> 7 stretches 0..255 to 0..256, so that an opaque sample hides the frame
    // completely: 255 + 1 leaves keep = 0, while 100 leaves 156.
    const uint32_t keep = 256 - (sa + (sa >> 7));
    const __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(under)), zero);
    const __m128i out =
        _mm_add_epi16(px, _mm_srli_epi16(_mm_mullo_epi16(dst, _mm_set1_epi16(static_cast<short>(keep))), 8));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(out, zero))) | 0xff000000u;
}

inline uint32_t sampleOver(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fx, uint32_t fy,
                           uint32_t a256, uint32_t under) {
    return sampleOverPairs(_mm_set_epi32(0, 0, static_cast<int>(t10), static_cast<int>(t00)),
                           _mm_set_epi32(0, 0, static_cast<int>(t11), static_cast<int>(t01)), fx, fy, a256, under);
}

// Two neighbouring frame pixels at once, both of whose samples lie inside
// the image: a pixel in each half of the registers, no branches.
inline void pairOverInside(uint32_t* out, const uint32_t* src, int stride, bool opaque, int32_t u, int32_t v, int32_t du,
                           int32_t dv, uint32_t a256) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const int32_t u1 = u + du, v1 = v + dv;
    // The high 16 bits choose the texel and the next 8 are the fraction: 0x00028000 is texel 2
    // with fraction 128. Each load takes a texel and its right neighbour, from this row and the
    // one below, with no bounds check, so the caller must have tested both samples with inside.
    const uint32_t* qa = src + (v >> 16) * stride + (u >> 16);
    const uint32_t* qb = src + (v1 >> 16) * stride + (u1 >> 16);
    __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(qa)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qb)));
    __m128i bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(qa + stride)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(qb + stride)));
    // The top byte of an RGB24 texel is undefined, so it is set to full alpha before it takes part
    // in the blend.
    if (opaque) {
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
        top = _mm_or_si128(top, alpha);
        bottom = _mm_or_si128(bottom, alpha);
    }
    const __m128i fyA = _mm_set1_epi16(static_cast<short>((static_cast<uint32_t>(v) >> 8) & 0xff));
    const __m128i fyB = _mm_set1_epi16(static_cast<short>((static_cast<uint32_t>(v1) >> 8) & 0xff));
    const __m128i fxA = _mm_set1_epi16(static_cast<short>((static_cast<uint32_t>(u) >> 8) & 0xff));
    const __m128i fxB = _mm_set1_epi16(static_cast<short>((static_cast<uint32_t>(u1) >> 8) & 0xff));
    // Each pixel's left and right texels, blended down the column.
    const __m128i colA = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_sub_epi16(full, fyA)),
                      _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), fyA)),
        8);
    const __m128i colB = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), _mm_sub_epi16(full, fyB)),
                      _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), fyB)),
        8);
    const __m128i wA = _mm_mullo_epi16(colA, _mm_unpacklo_epi64(_mm_sub_epi16(full, fxA), fxA));
    const __m128i wB = _mm_mullo_epi16(colB, _mm_unpacklo_epi64(_mm_sub_epi16(full, fxB), fxB));
    // Left halves plus right halves: pixel A in the low lanes, B in the high.
    __m128i px = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(wA, wB), _mm_unpackhi_epi64(wA, wB)), 8);
    if (a256 < 256) px = _mm_srli_epi16(_mm_mullo_epi16(px, _mm_set1_epi16(static_cast<short>(a256))), 8);
    // Spreads each pixel's alpha over its own four lanes, so that both get their own keep factor
    // in one multiplication.
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i keep = _mm_sub_epi16(full, _mm_add_epi16(sa, _mm_srli_epi16(sa, 7)));
    const __m128i dst = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), zero);
    const __m128i result = _mm_add_epi16(px, _mm_srli_epi16(_mm_mullo_epi16(dst, keep), 8));
    const __m128i packed = _mm_or_si128(_mm_packus_epi16(result, zero), _mm_set1_epi32(static_cast<int>(0xff000000u)));
    // Stores exactly 8 bytes, the two pixels at out, and leaves the rest of the row alone.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
}

// Four texels in the image: two 64-bit loads.
inline uint32_t sampleOverInside(const uint32_t* q, int stride, bool opaque, uint32_t fx, uint32_t fy, uint32_t a256,
                                 uint32_t under) {
    __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q));
    __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + stride));
    // Clear texels (the corners around a round shape) change nothing.
    if (!opaque && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(top, bottom), _mm_setzero_si128())) == 0xffff)
        return under;
    if (opaque) {
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
        top = _mm_or_si128(top, alpha);
        bottom = _mm_or_si128(bottom, alpha);
    }
    return sampleOverPairs(top, bottom, fx, fy, a256, under);
}
#else
inline uint32_t sampleOver(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fx, uint32_t fy,
                           uint32_t a256, uint32_t under) {
    uint32_t s = mix(mix(t00, t10, fx), mix(t01, t11, fx), fy);
    if (a256 < 256) s = scale(s, a256);
    const uint32_t sa = s >> 24;
    if (sa == 0) return under;
    const uint32_t keep = 256 - (sa + (sa >> 7));
    // In premultiplied colour no channel exceeds sa, so this plain addition cannot carry into the
    // next channel: sa = 100 keeps 156, and 100 + (255 * 156 >> 8) = 100 + 155 = 255.
    return (s + scale(under, keep)) | 0xff000000u;
}

inline uint32_t sampleOverInside(const uint32_t* q, int stride, bool opaque, uint32_t fx, uint32_t fy, uint32_t a256,
                                 uint32_t under) {
    const uint32_t a = opaque ? 0xff000000u : 0;
    return sampleOver(q[0] | a, q[1] | a, q[stride] | a, q[stride + 1] | a, fx, fy, a256, under);
}
#endif

// The span of device x (pixel centres) on a row where k·x + base lies in
// (lo, hi); false when there is none.
bool span(double k, double base, double lo, double hi, double& from, double& to) {
    // The coordinate hardly changes along the row, so the row is in or out as a whole; from and to
    // stay as they are, and dividing by k is avoided.
    if (std::fabs(k) < 1e-12) {
        if (base <= lo || base >= hi) return false;
        return true;
    }
    // Solves for both ends, which trade places when k is negative. The result only narrows from
    // and to, so calls for the two axes intersect. With k = 2, base = -1, lo = -1 and hi = 9, x
    // runs from 0 to 5.
    double a = (lo - base) / k, b = (hi - base) / k;
    if (a > b) std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
    return from < to;
}

constexpr int kMaxSide = 16384;
constexpr double kMaxStep = 16384;

}  // namespace

bool ImageBlitter::draw(const Target& t, cairo_surface_t* image, const cairo_matrix_t& imageToDevice, double alpha) {
    cairo_matrix_t inv = imageToDevice;
    if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return false;
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int istride = cairo_image_surface_get_stride(image) / 4;
    const cairo_format_t format = cairo_image_surface_get_format(image);
    // Other formats (deep colour from 16-bit files) are cairo's to draw.
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    // Past these the 16.16 texel coordinates would overflow: cairo draws it.
    if (w > kMaxSide || h > kMaxSide || std::fabs(inv.xx) > kMaxStep || std::fabs(inv.yx) > kMaxStep) return false;
    // Nothing to draw still counts as handled: true tells the caller that no other path is needed.
    if (w <= 0 || h <= 0 || t.clipX0 >= t.clipX1 || t.clipY0 >= t.clipY1) return true;
    cairo_surface_flush(image);
    const uint32_t* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
    // Opacity becomes 0..256 rather than 0..255, so that 256 means unchanged and the blend can
    // skip the multiplication; 0.5 becomes 128.
    const uint32_t a256 = static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 256));
    if (a256 == 0) return true;

    // The device rows the image can touch.
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    // The corners are moved out by one texel, because the soft edge reaches past the border, and
    // mapped to the frame. Their bounding box limits the rows and, below, the columns.
    for (double cx : {-1.0, w + 1.0})
        for (double cy : {-1.0, h + 1.0}) {
            double dx = cx, dy = cy;
            cairo_matrix_transform_point(&imageToDevice, &dx, &dy);
            x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
        }
    // Clamped while still a double, since converting a value beyond the range of int is undefined.
    const int rowFrom = static_cast<int>(std::clamp(std::floor(y0), static_cast<double>(t.clipY0), static_cast<double>(t.clipY1)));
    const int rowTo = static_cast<int>(std::clamp(std::ceil(y1) + 1, static_cast<double>(t.clipY0), static_cast<double>(t.clipY1)));

    auto texel = [&](int x, int y) -> uint32_t {
        // As unsigned, -1 becomes a huge number, so one comparison per axis catches both ends.
        if (static_cast<unsigned>(x) >= static_cast<unsigned>(w) || static_cast<unsigned>(y) >= static_cast<unsigned>(h))
            return 0;
        uint32_t p = src[y * istride + x];
        return opaque ? p | 0xff000000u : p;
    };
    constexpr double kOne = 65536;
    // The texel step for one frame pixel to the right; an image drawn at twice its size has inv.xx
    // = 0.5, so du = 32768.
    const int32_t du = static_cast<int32_t>(std::lround(inv.xx * kOne));
    const int32_t dv = static_cast<int32_t>(std::lround(inv.yx * kOne));
    for (int y = rowFrom; y < rowTo; ++y) {
        const double yc = y + 0.5;
        // Image coordinates of the row at device x = 0; the sample point is
        // half a texel up and left so that texel centres sit on whole numbers.
        const double ub = inv.xy * yc + inv.x0 - 0.5, vb = inv.yy * yc + inv.y0 - 0.5;
        double from = std::max(static_cast<double>(t.clipX0), x0 - 1), to = std::min(static_cast<double>(t.clipX1), x1 + 1);
        // The open range from -1 to w is where at least one of a sample's two columns is in the
        // image: at -0.5, clear column -1 is mixed with column 0. The same holds for rows.
        if (!span(inv.xx, ub, -1, w, from, to) || !span(inv.yx, vb, -1, h, from, to)) continue;
        // Converts positions to pixels whose centres, at x + 0.5, lie in the span: from = 2.2
        // starts at pixel 2, and to = 5.7 ends with pixel 5, so xTo is 6.
        const int xFrom = std::max(t.clipX0, static_cast<int>(std::ceil(from - 0.5)));
        const int xTo = std::min(t.clipX1, static_cast<int>(std::floor(to - 0.5)) + 1);
        if (xFrom >= xTo) continue;
        const double xc = xFrom + 0.5;
        // Computed afresh in doubles for each row, so the rounding error in du and dv builds up
        // only along one row.
        int32_t u = static_cast<int32_t>(std::lround((inv.xx * xc + ub) * kOne));
        int32_t v = static_cast<int32_t>(std::lround((inv.yx * xc + vb) * kOne));
        uint32_t* out = t.pixels + static_cast<std::ptrdiff_t>(y) * t.stride;
#if defined(__SSE2__)
        // The frame is larger than the caches and each row of a sprite lands
        // on new lines of it: ask for the same span two rows down now.
        if (y + 2 < rowTo)
            for (int px = xFrom; px < xTo; px += 16)
                _mm_prefetch(reinterpret_cast<const char*>(out + 2 * t.stride + px), _MM_HINT_T0);
#endif
        // The limits are w - 1 and h - 1 because the right and lower neighbours are read too: in
        // an image 10 wide, column 8 is the last that passes. An image one texel wide or high
        // never passes and is drawn through texel.
        auto inside = [&](int32_t uu, int32_t vv) {
            return static_cast<unsigned>(uu >> 16) < static_cast<unsigned>(w - 1) &&
                   static_cast<unsigned>(vv >> 16) < static_cast<unsigned>(h - 1);
        };
        auto one = [&](int x, int32_t uu, int32_t vv) {
            // The shift rounds down, so -0.5 is texel -1 with fraction 128, an even mix of the
            // clear border and texel 0.
            const int ix = uu >> 16, iy = vv >> 16;
            const uint32_t fx = (static_cast<uint32_t>(uu) >> 8) & 0xff, fy = (static_cast<uint32_t>(vv) >> 8) & 0xff;
            if (inside(uu, vv))
                out[x] = sampleOverInside(src + iy * istride + ix, istride, opaque, fx, fy, a256, out[x]);
            else
                out[x] = sampleOver(texel(ix, iy), texel(ix + 1, iy), texel(ix, iy + 1), texel(ix + 1, iy + 1), fx, fy,
                                    a256, out[x]);
        };
        int x = xFrom;
#if defined(__SSE2__)
        // A pair with either sample at the edge is drawn one pixel at a time. An odd last pixel is
        // left to the loop below, which does the whole row without SSE2.
        for (; x + 1 < xTo; x += 2, u += 2 * du, v += 2 * dv) {
            if (inside(u, v) && inside(u + du, v + dv))
                pairOverInside(out + x, src, istride, opaque, u, v, du, dv, a256);
            else
                one(x, u, v), one(x + 1, u + du, v + dv);
        }
#endif
        for (; x < xTo; ++x, u += du, v += dv) one(x, u, v);
    }
    return true;
}

}  // namespace engine
