// Image decoding shared by rendering, image conversion and OCR: one set of codecs (libpng, libjpeg, libtiff,
// giflib, openjpeg, jbig2dec, and BMP) behind one call, with the size checked before pixels are allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zod::imaging {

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
