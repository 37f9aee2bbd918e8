// Image decoding shared by rendering, image conversion and OCR: one set of codecs (libpng, libjpeg, libtiff,
// giflib, openjpeg, jbig2dec, and BMP) behind one call, with the size checked before pixels are allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zod::imaging {

// Name of the picture format found by the bytes' signature: "PNG", "JPEG", "BMP", "GIF", "TIFF", "JBIG2",
// "JP2", or "" when none matches. Header-only, so that code which only labels pictures needs no codec.
inline const char* SniffFormat(const uint8_t* d, size_t n) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        if (n < magic.size()) return false;
        size_t i = 0;
        for (uint8_t b : magic)
            if (d[i++] != b) return false;
        return true;
    };
    if (starts({0x89, 'P', 'N', 'G'})) return "PNG";
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({'B', 'M'})) return "BMP";
    if (starts({'G', 'I', 'F', '8'})) return "GIF";
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "TIFF";
    if (starts({0x97, 'J', 'B', '2'})) return "JBIG2";
    if (starts({0, 0, 0, 0x0C, 'j', 'P', ' ', ' '}) || starts({0xFF, 0x4F, 0xFF, 0x51})) return "JP2";
    return "";
}

// Facts of an encoded image read from its header, without decoding pixels.
struct ImageInfo {
    int format = 0;  // CA_ImageFormat of <zaz20/ca_image.h>
    int width = 0, height = 0;
    double dpiX = 0, dpiY = 0;  // 0 when the image does not say
    int frames = 1;             // pages of a TIFF, frames of a GIF
};

// Decoded pixels: premultiplied ARGB in native-endian 32-bit words, rows top to bottom without padding (the
// layout of cairo's ARGB32 images with stride width * 4).
struct Bitmap {
    int width = 0, height = 0;
    double dpiX = 0, dpiY = 0;
    bool hasAlpha = false;
    std::vector<uint32_t> pixels;
};

// Reads format, size and resolution. False with *error for unknown or damaged data.
bool ReadInfo(const uint8_t* data, size_t size, ImageInfo& info, std::string* error);

// Decodes frame `frame` (0-based) of an image. Refuses, before allocating, images of more than maxPixels
// pixels. False with *error naming the format and what went wrong.
bool Decode(const uint8_t* data, size_t size, Bitmap& out, std::string* error, int frame = 0,
            uint64_t maxPixels = uint64_t(1) << 28);

}  // namespace zod::imaging
