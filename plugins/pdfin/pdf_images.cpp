/*
 * Turns PDF picture streams into encoded bytes a content device can take. PassThroughJpeg copies
 * the raw DCT data when no colour conversion is needed. Otherwise DecodeColor or DecodeStencil
 * unpack the samples through poppler's ImageStream into non-premultiplied RGBA, ApplyMask can
 * multiply in a separate mask, and EncodePng writes the result through a cairo image surface. The
 * decoders refuse empty pictures, and pictures above kMaxImagePixels, before allocating anything.
 */
#include "pdf_images.h"

#include <cairo.h>

#include <poppler/GfxState.h>
#include <poppler/Stream.h>

namespace zod::pdfin {

namespace {

bool SizeOk(int width, int height) {
    // The product is taken in 64 bits, so 100000 x 100000 cannot overflow int before the
    // comparison.
    return width > 0 && height > 0 && int64_t(width) * height <= kMaxImagePixels;
}

// This is the sink for cairo's PNG writer: each chunk is appended to the vector passed as closure.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(),
                                                        data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Bytes PassThroughJpeg(Stream* str, GfxImageColorMap* colorMap) {
    if (!str || str->getKind() != strDCT || !colorMap) return nullptr;
    GfxColorSpaceMode mode = colorMap->getColorSpace()->getMode();
    int comps = colorMap->getNumPixelComps();
    // Only 8-bit grey or RGB samples in these colour spaces qualify. CMYK, indexed spaces and
    // other bit depths need conversion and return null.
    bool plain = (mode == csDeviceGray || mode == csDeviceRGB || mode == csCalGray || mode == csCalRGB ||
                  mode == csICCBased) &&
                 (comps == 1 || comps == 3) && colorMap->getBits() == 8;
    if (!plain) return nullptr;
    // A decode array other than the default inverts or remaps samples: those pictures are decoded instead.
    for (int i = 0; i < comps; ++i) {
        if (colorMap->getDecodeLow(i) != 0 || colorMap->getDecodeHigh(i) != 1) return nullptr;
    }
    // The stream beneath the DCT filter holds the undecoded JPEG bytes. Reading stops once more
    // than 1 << 30 bytes are held.
    Stream* raw = str->getNextStream();
    if (!raw) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    raw->reset();
    for (int c; (c = raw->getChar()) != EOF;) {
        bytes->push_back(static_cast<uint8_t>(c));
        if (bytes->size() > (size_t(1) << 30)) break;
    }
    raw->close();
    // The data must begin with the JPEG start-of-image marker FF D8, and it must be at least 4
    // bytes long.
    if (bytes->size() < 4 || (*bytes)[0] != 0xFF || (*bytes)[1] != 0xD8) return nullptr;
    return bytes;
}

bool DecodeColor(Stream* str, int width, int height, GfxImageColorMap* colorMap, const int* maskColors,
                 Rgba& out) {
    if (!SizeOk(width, height) || !colorMap || !colorMap->isOk()) return false;
    out.width = width, out.height = height;
    // Pixels start opaque white, so rows left unread when the stream ends early stay white.
    out.pixels.assign(size_t(width) * height * 4, 255);
    out.hasAlpha = maskColors != nullptr;
    int comps = colorMap->getNumPixelComps();
    ImageStream img(str, width, comps, colorMap->getBits());
    img.reset();
    std::vector<unsigned int> rgb(width);
    for (int y = 0; y < height; ++y) {
        unsigned char* line = img.getLine();
        if (!line) break;
        colorMap->getRGBLine(line, rgb.data(), width);
        uint8_t* row = &out.pixels[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = (rgb[x] >> 16) & 0xFF;
            row[x * 4 + 1] = (rgb[x] >> 8) & 0xFF;
            row[x * 4 + 2] = rgb[x] & 0xFF;
            // This is colour-key masking: a pixel whose every raw component lies within its [min,
            // max] pair in maskColors becomes transparent. For RGB with {0,10,0,10,0,10}, a sample
            // (5,3,9) is cleared and (5,3,11) is kept.
            if (maskColors) {
                bool inside = true;
                for (int c = 0; c < comps && inside; ++c)
                    inside = line[x * comps + c] >= maskColors[2 * c] &&
                             line[x * comps + c] <= maskColors[2 * c + 1];
                if (inside) row[x * 4 + 3] = 0;
            }
        }
    }
    img.close();
    return true;
}

bool DecodeStencil(Stream* str, int width, int height, bool invert, const uint8_t rgb[3], Rgba& out) {
    if (!SizeOk(width, height)) return false;
    out.width = width, out.height = height, out.hasAlpha = true;
    // Pixels start fully transparent. A sample is painted when its bit XOR invert is 0, so bit 0
    // with invert false gives alpha 255.
    out.pixels.assign(size_t(width) * height * 4, 0);
    ImageStream img(str, width, 1, 1);
    img.reset();
    for (int y = 0; y < height; ++y) {
        unsigned char* line = img.getLine();
        if (!line) break;
        uint8_t* row = &out.pixels[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            row[x * 4 + 0] = rgb[0], row[x * 4 + 1] = rgb[1], row[x * 4 + 2] = rgb[2];
            row[x * 4 + 3] = ((line[x] ? 1 : 0) ^ (invert ? 1 : 0)) == 0 ? 255 : 0;
        }
    }
    img.close();
    return true;
}

void ApplyMask(Stream* maskStr, int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
               bool maskInvert, Rgba& out) {
    if (!maskStr || !SizeOk(maskWidth, maskHeight) || out.pixels.empty()) return;
    int comps = maskColorMap ? maskColorMap->getNumPixelComps() : 1;
    int bits = maskColorMap ? maskColorMap->getBits() : 1;
    ImageStream img(maskStr, maskWidth, comps, bits);
    img.reset();
    // Mask bytes start at 255, so mask rows that are not read leave the picture's alpha as it was.
    std::vector<uint8_t> mask(size_t(maskWidth) * maskHeight, 255);
    for (int y = 0; y < maskHeight; ++y) {
        unsigned char* line = img.getLine();
        if (!line) break;
        uint8_t* row = &mask[size_t(y) * maskWidth];
        if (maskColorMap) {
            maskColorMap->getGrayLine(line, row, maskWidth);
        } else {
            for (int x = 0; x < maskWidth; ++x)
                row[x] = ((line[x] ? 1 : 0) ^ (maskInvert ? 1 : 0)) == 0 ? 255 : 0;
        }
    }
    img.close();
    for (int y = 0; y < out.height; ++y) {
        // Nearest-pixel sampling scales each output coordinate into the mask. A 4-row picture with
        // a 2-row mask reads mask rows 0, 0, 1, 1.
        int my = int(int64_t(y) * maskHeight / out.height);
        for (int x = 0; x < out.width; ++x) {
            int mx = int(int64_t(x) * maskWidth / out.width);
            uint8_t& a = out.pixels[(size_t(y) * out.width + x) * 4 + 3];
            // Alpha is multiplied, so a colour-key alpha that was already cleared stays cleared
            // wherever the mask is opaque.
            a = static_cast<uint8_t>(a * mask[size_t(my) * maskWidth + mx] / 255);
        }
    }
    out.hasAlpha = true;
}

Bytes EncodePng(const Rgba& image) {
    cairo_format_t format = image.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* surface = cairo_image_surface_create(format, image.width, image.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        const uint8_t* src = &image.pixels[size_t(y) * image.width * 4];
        for (int x = 0; x < image.width; ++x) {
            uint32_t a = image.hasAlpha ? src[x * 4 + 3] : 255;
            // cairo's ARGB32 holds premultiplied colour, so each channel is scaled by alpha: red
            // 200 at alpha 128 becomes 100. Without alpha the top byte is 255 and the colour is
            // unchanged.
            uint32_t r = src[x * 4] * a / 255, g = src[x * 4 + 1] * a / 255, b = src[x * 4 + 2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, bytes.get());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? bytes : nullptr;
}

}  // namespace zod::pdfin
