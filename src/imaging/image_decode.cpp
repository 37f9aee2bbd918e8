// The decoder's dispatch by the bytes' signature, and the one format without a library on the system: BMP.
#include "imaging/image_decode.h"

#include <zaz20/ca_image.h>

#include <cstring>
#include <string_view>

#include "imaging/codecs.h"

namespace zod::imaging {

namespace codecs {

// Checks a decoded size before any pixel memory is taken, then sizes out to width x height zeroed
// words. Each side must be 1..1,000,000 so it fits the int fields, and the pixel count must not
// exceed maxPixels. The product of two such sides is at most 10^12, so the uint64_t multiplication
// cannot wrap. On refusal, *error starts with the format name and out is left unchanged.
bool Allocate(Bitmap& out, int64_t width, int64_t height, uint64_t maxPixels, const char* format,
              std::string* error) {
    if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) {
        *error = std::string(format) + " image has no usable size";
        return false;
    }
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > maxPixels) {
        *error = std::string(format) + " image of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is larger than the limit";
        return false;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
}

namespace {
// Little-endian reads: the caller must make sure 2 or 4 bytes are readable at p.
uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// Value of the bits of `mask` in `v`, scaled to 0..255.
uint32_t MaskedChannel(uint32_t v, uint32_t mask) {
    // An empty mask gives 0, which also keeps the shift loop below from running forever.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The mask is shifted down to its lowest set bit and the field is scaled by 255/max. With mask
    // 0x03E0 (5 bits, max 31) and a field value of 16, the result is 16*255/31 = 131.
    uint32_t max = mask >> shift, c = (v & mask) >> shift;
    return max ? c * 255 / max : 0;
}
}  // namespace

// Reads a BMP in two stages. First the header alone fills info, and the function returns there
// when out is null. Otherwise the palette and pixel rows are checked against n before Allocate,
// then decoded into premultiplied pixels. The frame argument is unused.
bool Bmp(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
         std::string* error) {
    // 26 bytes are the 14-byte file header plus the smallest (12-byte) info header.
    if (n < 26 || d[0] != 'B' || d[1] != 'M') {
        *error = "BMP header is damaged";
        return false;
    }
    uint32_t dataOffset = Le32(d + 10), headerSize = Le32(d + 14);
    int64_t w = 0, h = 0;
    uint32_t bpp = 0, compression = 0, colors = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    // The 12-byte header stores 16-bit sizes, with the width unsigned and the height signed. The
    // longer headers store signed 32-bit sizes at other offsets.
    if (headerSize == 12) {
        w = Le16(d + 18), h = static_cast<int16_t>(Le16(d + 20)), bpp = Le16(d + 24);
    } else if (headerSize >= 40 && n >= 14 + 40) {
        w = static_cast<int32_t>(Le32(d + 18)), h = static_cast<int32_t>(Le32(d + 22)), bpp = Le16(d + 28);
        compression = Le32(d + 30), colors = Le32(d + 46);
        int32_t ppmX = static_cast<int32_t>(Le32(d + 38)), ppmY = static_cast<int32_t>(Le32(d + 42));
        // Pixels per metre become dots per inch through 0.0254 metres per inch, so 2835 gives
        // 72.0. Non-positive values leave 0, meaning unknown.
        info.dpiX = ppmX > 0 ? ppmX * 0.0254 : 0, info.dpiY = ppmY > 0 ? ppmY * 0.0254 : 0;
        // Compression 3 and 6 take colour masks from the bytes after the 40-byte header.
        // Compression 6, and headers of 56 bytes or more, add an alpha mask as a fourth.
        if (compression == 3 || compression == 6) {
            size_t at =
                headerSize >= 52 ? 14 + 40 : 14 + 40;  // masks follow a short header, or are inside it
            if (n < at + 12) {
                *error = "BMP header is damaged";
                return false;
            }
            for (int i = 0; i < (compression == 6 || headerSize >= 56 ? 4 : 3); ++i)
                masks[i] = Le32(d + at + 4 * i);
        }
    } else {
        *error = "BMP header is damaged";
        return false;
    }
    // A negative height marks rows stored top to bottom; otherwise the last stored row is the top
    // one.
    bool topDown = h < 0;
    if (h < 0) h = -h;
    info.format = CA_IMAGE_BMP;
    info.width = static_cast<int>(w), info.height = static_cast<int>(h);
    // In the header-only call, success needs positive sizes, and the compression and depth checks
    // below are not made.
    if (!out) return w > 0 && h > 0;
    if (compression != 0 && compression != 3 && compression != 6) {
        *error = "BMP compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        *error = "BMP with " + std::to_string(bpp) + " bits per pixel is not supported";
        return false;
    }
    // Uncompressed 16-bit pixels are 5-5-5 with the top bit unused, so they reuse the mask path
    // with fixed masks.
    if (bpp == 16 && compression == 0) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    // Palette entries: 4 bytes each (3 in the old header).
    size_t paletteAt = 14 + headerSize + (compression == 3 && headerSize == 40 ? 12 : 0);
    size_t entry = headerSize == 12 ? 3 : 4;
    // Palette depths use the header's colour count, capped at 256, or 2^bpp when that count is 0.
    // Deeper images have no palette.
    uint32_t paletteSize = bpp <= 8 ? (colors ? std::min(colors, 256u) : (1u << bpp)) : 0;
    if (paletteAt + paletteSize * entry > n) {
        *error = "BMP palette is truncated";
        return false;
    }
    // Rows are padded to a multiple of 4 bytes. For example, a 3-pixel 24-bit row takes (72 + 31)
    // / 32 * 4 = 12 bytes.
    uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
    // Checks that the whole pixel area lies inside the buffer before any row is read, comparing
    // against n - dataOffset instead of adding to the offset.
    if (dataOffset > n || stride * static_cast<uint64_t>(h) > n - dataOffset) {
        *error = "BMP pixel data is truncated";
        return false;
    }
    if (!Allocate(*out, w, h, maxPixels, "BMP", error)) return false;
    // Only masked 32-bit images with a non-zero alpha mask carry alpha. Plain 32-bit pixels treat
    // the fourth byte as padding and stay opaque.
    bool alpha32 = bpp == 32 && (compression == 0 ? false : masks[3] != 0);
    for (int64_t y = 0; y < h; ++y) {
        // Bottom-up images read stored row h - 1 - y for output row y, so output rows always run
        // top to bottom.
        const uint8_t* row = d + dataOffset + stride * static_cast<uint64_t>(topDown ? y : h - 1 - y);
        uint32_t* dst = out->pixels.data() + y * w;
        for (int64_t x = 0; x < w; ++x) {
            uint32_t r, g, b, a = 255;
            if (bpp <= 8) {
                // Indices are packed from the high bits. At 4 bpp, pixel 3 is the low nibble of
                // byte 1; at 1 bpp, pixel 0 is bit 7 of byte 0.
                uint32_t idx = bpp == 8   ? row[x]
                               : bpp == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                          : (row[x / 8] >> (7 - x % 8)) & 1;
                // An out-of-range index falls back to entry 0 instead of reading beyond the
                // checked palette.
                if (idx >= paletteSize) idx = 0;
                const uint8_t* p = d + paletteAt + idx * entry;
                // Palette entries and 24- and 32-bit pixels store blue first.
                b = p[0], g = p[1], r = p[2];
            } else if (bpp == 24) {
                b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            } else if (bpp == 32 && compression == 0) {
                b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            } else {
                uint32_t v = bpp == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
                r = MaskedChannel(v, masks[0]), g = MaskedChannel(v, masks[1]),
                b = MaskedChannel(v, masks[2]);
                if (alpha32) a = MaskedChannel(v, masks[3]);
            }
            dst[x] = Premultiply(r, g, b, a);
        }
    }
    out->hasAlpha = alpha32;
    out->dpiX = info.dpiX, out->dpiY = info.dpiY;
    return true;
}

}  // namespace codecs

namespace {

// Maps the signature to its codec and hands back the format's name through name for error
// messages. Unknown data gets nullptr and an empty name. The names are string literals, so the
// pointer stays valid after the call.
codecs::CodecFn CodecFor(const uint8_t* data, size_t size, const char** name) {
    std::string_view format = SniffFormat(data, size);
    *name = format.empty() ? "" : SniffFormat(data, size);
    if (format == "PNG") return codecs::Png;
    if (format == "JPEG") return codecs::Jpeg;
    if (format == "BMP") return codecs::Bmp;
    if (format == "GIF") return codecs::Gif;
    if (format == "TIFF") return codecs::Tiff;
    if (format == "JP2") return codecs::Jp2;
    if (format == "JBIG2") return codecs::Jbig2;
    return nullptr;
}

}  // namespace

// A header-only query: the codec gets no bitmap, frame 0 and a pixel limit of 0. info is reset
// first, so fields a codec leaves untouched keep their defaults. A null error is replaced by a
// local string, so codecs can always write *err.
bool ReadInfo(const uint8_t* data, size_t size, ImageInfo& info, std::string* error) {
    std::string local;
    std::string* err = error ? error : &local;
    const char* name = "";
    // Null data counts as an unrecognised format.
    codecs::CodecFn codec = data ? CodecFor(data, size, &name) : nullptr;
    if (!codec) {
        *err = "Image format is not recognised";
        return false;
    }
    info = ImageInfo{};
    return codec(data, size, 0, 0, info, nullptr, err);
}

// Runs the chosen codec with a negative frame clamped to 0. A thrown std::exception becomes an
// error prefixed with the format name, such as "PNG image: ...".
bool Decode(const uint8_t* data, size_t size, Bitmap& out, std::string* error, int frame,
            uint64_t maxPixels) {
    std::string local;
    std::string* err = error ? error : &local;
    const char* name = "";
    codecs::CodecFn codec = data ? CodecFor(data, size, &name) : nullptr;
    if (!codec) {
        *err = "Image format is not recognised";
        return false;
    }
    // out is cleared before decoding and again after a failure, so a caller never keeps pixels or
    // sizes from an earlier image or from a half-finished one.
    out = Bitmap{};
    ImageInfo info;
    try {
        if (codec(data, size, frame < 0 ? 0 : frame, maxPixels, info, &out, err)) return true;
    } catch (const std::exception& e) {
        *err = std::string(name) + " image: " + e.what();
    }
    out = Bitmap{};
    return false;
}

}  // namespace zod::imaging
