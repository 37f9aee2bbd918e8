// One function per codec behind the image decoder. Each reads the header into `info` and, when `out` is not
// null, decodes frame `frame` into it after checking the pixel count against `maxPixels`.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/image_decode.h"

namespace zod::imaging::codecs {

using CodecFn = bool (*)(const uint8_t* data, size_t size, int frame, uint64_t maxPixels, ImageInfo& info,
                         Bitmap* out, std::string* error);

bool Png(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Jpeg(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Bmp(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Gif(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Tiff(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Jp2(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);
bool Jbig2(const uint8_t*, size_t, int, uint64_t, ImageInfo&, Bitmap*, std::string*);

// Checks a claimed size against the limit and allocates the bitmap; false with *error otherwise.
bool Allocate(Bitmap& out, int64_t width, int64_t height, uint64_t maxPixels, const char* format,
              std::string* error);
// Packs straight-alpha 8-bit channels into a premultiplied ARGB word.
inline uint32_t Premultiply(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace zod::imaging::codecs
