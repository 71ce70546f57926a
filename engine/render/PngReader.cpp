/*
 * Reads a PNG in two passes over the same open file, which must therefore be seekable. The first
 * walks the chunks up to the end mark, checking checksums and the size budget without unpacking
 * any pixels. Only if it succeeds does the second pass rewind and have libpng decode into a new
 * cairo surface. Since libpng leaves by longjmp on an error, whatever the decoding acquires is
 * kept in a DecodeState, which decode cleans up on success and failure alike.
 */
#include "engine/render/PngReader.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <png.h>

namespace engine {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// PNG lengths are 31-bit.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// The CRC-32 remainder of each byte value, built on first use. For 128, seven shifts bring the bit
// down to 1 and the eighth step gives 0xEDB88320, which is entry 128.
const std::array<uint32_t, 256>& crcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Advances a running checksum, so a chunk can be fed in pieces. The caller starts with all bits
// set and inverts the final value.
uint32_t crcUpdate(uint32_t crc, const unsigned char* p, std::size_t n) {
    const auto& t = crcTable();
    for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int. The bytes 00 00 00 0D give 13.
uint32_t bigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

PngReader::Result refused(const std::string& why) {
    PngReader::Result r;
    r.why = why;
    return r;
}

// libpng reports errors with longjmp; the text is kept for the caller.
struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    cairo_surface_t* surface = nullptr;
    // A plain calloc array, since a longjmp would skip the destructor of a container.
    png_bytep* rows = nullptr;
    char error[128] = "";
};

// libpng requires that an error handler does not return; the jump lands at the setjmp in
// decodeInto. A message too long for the buffer is cut.
void keepError(png_structp png, png_const_charp message) {
    auto* state = static_cast<DecodeState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}
void quietWarning(png_structp, png_const_charp) {}

// cairo's own conversions, so that an image looks as cairo would load it.
inline unsigned multiplyAlpha(unsigned alpha, unsigned color) {
    // Divides by 255 with rounding, using shifts only. For alpha 128 and color 255: 32640 + 128 =
    // 32768, then (32768 + 128) >> 8 = 128.
    unsigned temp = alpha * color + 0x80;
    return (temp + (temp >> 8)) >> 8;
}

// Turns a row of R, G, B, A bytes in place into the native-endian premultiplied words of cairo's
// ARGB32. Bytes 255, 0, 0, 128 become 0x80800000, and a fully transparent pixel becomes 0 whatever
// its color. The colors are read before the copy overwrites them.
void premultiply(png_structp, png_row_infop row, png_bytep data) {
    for (png_size_t i = 0; i + 4 <= row->rowbytes; i += 4) {
        unsigned char* b = data + i;
        const unsigned a = b[3];
        uint32_t p = 0;
        if (a != 0) {
            unsigned r = b[0], g = b[1], bl = b[2];
            if (a != 0xFF) r = multiplyAlpha(a, r), g = multiplyAlpha(a, g), bl = multiplyAlpha(a, bl);
            p = uint32_t(a) << 24 | r << 16 | g << 8 | bl;
        }
        std::memcpy(b, &p, 4);
    }
}

// The same reordering for images without alpha: the fourth byte is only filler, so the top byte is
// set to 0xFF.
void opaque(png_structp, png_row_infop row, png_bytep data) {
    for (png_size_t i = 0; i + 4 <= row->rowbytes; i += 4) {
        unsigned char* b = data + i;
        const uint32_t p = 0xFF000000u | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
        std::memcpy(b, &p, 4);
    }
}

// Kept free of C++ objects with destructors: a longjmp leaves through it.
// The checked size is the one libpng must find.
bool decodeInto(std::FILE* file, DecodeState* st, png_uint_32 width, png_uint_32 height) {
    st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, st, keepError, quietWarning);
    if (!st->png) return false;
    st->info = png_create_info_struct(st->png);
    if (!st->info) return false;
    // Any libpng error from here on comes back to this line and returns false. What was acquired
    // by then is in the state, where decode finds it.
    if (setjmp(png_jmpbuf(st->png))) return false;
    // The limits must be in place before the header and the chunks behind it are read.
    png_set_user_limits(st->png, PngReader::kMaxSide, PngReader::kMaxSide);
    png_set_chunk_malloc_max(st->png, PngReader::kMaxChunkBytes);
    png_set_chunk_cache_max(st->png, 128);
    png_init_io(st->png, file);
    png_read_info(st->png, st->info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(st->png, st->info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    if (w != width || h != height) png_error(st->png, "size differs from the checked one");
    // The following settings bring every color type and depth to 8-bit RGB with a fourth byte,
    // which is real alpha or filler. The row transforms above rely on these four-byte pixels.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(st->png);
    if (color == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(st->png);
    if (png_get_valid(st->png, st->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(st->png);
    if (depth == 16) png_set_strip_16(st->png);
    if (depth < 8) png_set_packing(st->png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(st->png);
    if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(st->png);
    png_set_filler(st->png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(st->png, st->info);
    // After the update the header fields describe the converted rows, no longer the file. A
    // palette image with transparency now reports RGB with alpha, and one without it reports RGB.
    png_get_IHDR(st->png, st->info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    if (depth != 8 || (color != PNG_COLOR_TYPE_RGB && color != PNG_COLOR_TYPE_RGB_ALPHA))
        png_error(st->png, "unexpected pixel format");
    const bool alpha = color == PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_read_user_transform_fn(st->png, alpha ? premultiply : opaque);
    st->surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, static_cast<int>(w),
                                             static_cast<int>(h));
    // Failures here are raised as libpng errors too, so that they take the same way out and leave
    // a text.
    if (cairo_surface_status(st->surface) != CAIRO_STATUS_SUCCESS) png_error(st->png, "out of memory");
    st->rows = static_cast<png_bytep*>(std::calloc(h, sizeof(png_bytep)));
    if (!st->rows) png_error(st->png, "out of memory");
    unsigned char* data = cairo_image_surface_get_data(st->surface);
    const int stride = cairo_image_surface_get_stride(st->surface);
    // The rows point into the surface itself, so libpng writes the pixels there without a copy.
    // The stride may be wider than the pixels of a row.
    for (png_uint_32 y = 0; y < h; ++y) st->rows[y] = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    png_read_image(st->png, st->rows);
    png_read_end(st->png, nullptr);
    return true;
}

}  // namespace

PngReader::Result PngReader::readSize(std::FILE* file) {
    unsigned char head[8];
    if (std::fread(head, 1, 8, file) != 8 || std::memcmp(head, kSignature, 8) != 0) return refused("not a PNG");
    Result r;
    bool first = true, data = false;
    unsigned char block[16384];
    for (;;) {
        if (std::fread(head, 1, 8, file) != 8) return refused("cut short before its end");
        const uint32_t length = bigEndian(head);
        const unsigned char* type = head + 4;
        if (length > kMaxChunkLength) return refused("a chunk longer than PNG allows");
        const bool ihdr = std::memcmp(type, "IHDR", 4) == 0;
        // Refuses both a first chunk that is not the header and a second header later on, as the
        // two flags differ in either case.
        if (first != ihdr || (ihdr && length != 13)) return refused("no image header first");
        // The checksum covers the type and the data, but not the length.
        uint32_t crc = crcUpdate(0xFFFFFFFFu, type, 4);
        // Read in blocks: a length the file does not hold ends at its end,
        // having taken no more memory than a block.
        for (uint32_t left = length; left > 0;) {
            const std::size_t n = left < sizeof block ? left : sizeof block;
            if (std::fread(block, 1, n, file) != n) return refused("cut short inside a chunk");
            if (ihdr) {
                // The header's 13 bytes fit in one block, so this runs once with both numbers
                // present.
                r.width = bigEndian(block);
                r.height = bigEndian(block + 4);
            }
            crc = crcUpdate(crc, block, n);
            left -= static_cast<uint32_t>(n);
        }
        unsigned char stored[4];
        if (std::fread(stored, 1, 4, file) != 4) return refused("cut short inside a chunk");
        if (bigEndian(stored) != (crc ^ 0xFFFFFFFFu)) return refused("a damaged chunk");
        if (ihdr && (r.width == 0 || r.height == 0 || r.width > kMaxChunkLength || r.height > kMaxChunkLength))
            return refused("an impossible size");
        first = false;
        if (std::memcmp(type, "IDAT", 4) == 0) data = true;
        // The walk stops at the end chunk; bytes after it are not looked at.
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    if (!data) return refused("no image data");
    // The product is taken in 64 bits, so it cannot wrap around to a small number that would pass
    // the budget.
    if (r.width > kMaxSide || r.height > kMaxSide || uint64_t(r.width) * r.height > kMaxPixels) {
        // Marks a well-formed file that is merely too big, so that ImageCache can log it apart
        // from a broken one. The width and height stay filled in.
        r.tooLarge = true;
        r.why = std::to_string(r.width) + "x" + std::to_string(r.height) + " pixels, over the budget of " +
                std::to_string(kMaxPixels) + " pixels or " + std::to_string(kMaxSide) + " a side";
        return r;
    }
    r.ok = true;
    return r;
}

PngReader::Result PngReader::readSize(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return refused("cannot be opened");
    return readSize(file.get());
}

cairo_surface_t* PngReader::decode(std::FILE* file, Result& checked) {
    checked = readSize(file);
    if (!checked.ok) return nullptr;
    // The check has read up to the end chunk, while libpng expects to start at the signature.
    std::rewind(file);
    DecodeState st;
    const bool done = decodeInto(file, &st, checked.width, checked.height);
    // Either pointer may still be null, depending on how far decodeInto came.
    if (st.png) png_destroy_read_struct(&st.png, st.info ? &st.info : nullptr, nullptr);
    std::free(st.rows);
    if (done) {
        // libpng wrote the pixels behind cairo's back, so cairo must be told. The caller now owns
        // the surface.
        cairo_surface_mark_dirty(st.surface);
        return st.surface;
    }
    if (st.surface) cairo_surface_destroy(st.surface);
    // Only the reason changes; ok still speaks for the size check, so callers must judge a decode
    // by the null return.
    checked.why = st.error[0] ? st.error : "cannot be decoded";
    return nullptr;
}

cairo_surface_t* PngReader::decode(const std::string& path, Result& checked) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        checked = refused("cannot be opened");
        return nullptr;
    }
    return decode(file.get(), checked);
}

}  // namespace engine
