/*
 * Turns every input the OCR plugin accepts into one bitmap form, premultiplied 32-bit ARGB, and
 * screens it before recognition. Host bitmaps are copied pixel by pixel. Encoded images are read
 * whole from a stream under a byte limit, then decoded under a pixel limit. Each function returns
 * false with a message through error, so callers chain them with && and stop at the first failure.
 */
#include "image_source.h"

namespace zod::ocr {

namespace {

// Packs alpha in the top byte, then red, green and blue, each colour scaled by alpha/255 with
// rounding. For c = 200 and a = 128, (25600 + 127) / 255 = 100. With a = 255 the colour is
// unchanged.
uint32_t Premultiply(unsigned a, unsigned r, unsigned g, unsigned b) {
    auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul(r) << 16) | (mul(g) << 8) | mul(b);
}

}  // namespace

bool BitmapFromDib(const CCA_Dib& dib, double dpi, imaging::Bitmap& out, std::string* error) {
    const int w = dib.GetWidth(), h = dib.GetHeight(), format = dib.GetFormat();
    if (w <= 0 || h <= 0 || !dib.GetBuffer()) {
        *error = "The bitmap is empty";
        return false;
    }
    out = imaging::Bitmap();
    out.width = w;
    out.height = h;
    out.dpiX = out.dpiY = dpi;
    out.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.GetScanline(y);
        uint32_t* dst = &out.pixels[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            switch (format) {
                case CA_DIB_1BPP: {
                    // Bits are packed most significant first, so x = 10 reads byte 1, bit 7 - 2 =
                    // 5. A set bit is white and a clear one black.
                    unsigned v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                    dst[x] = Premultiply(255, v, v, v);
                    break;
                }
                case CA_DIB_8BPP_GRAY:
                    dst[x] = Premultiply(255, row[x], row[x], row[x]);
                    break;
                case CA_DIB_24BPP_BGR:
                    // Bytes are stored blue, green, red, so they are passed in reverse.
                    dst[x] = Premultiply(255, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                    break;
                case CA_DIB_32BPP_BGRA:
                    out.hasAlpha = true;
                    dst[x] = Premultiply(row[4 * x + 3], row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                    break;
                default:
                    *error = "dib format is unknown";
                    return false;
            }
        }
    }
    return true;
}

bool ReadStream(ICA_StreamReader* reader, const SourceLimits& limits, std::vector<uint8_t>& out,
                std::string* error) {
    int64_t size = reader->GetSize();
    if (size <= 0) {
        *error = "The image is empty";
        return false;
    }
    // The size is checked before anything is allocated. For example, a 300 MiB stream is refused
    // against a 256 MiB limit, and the message names the setting to raise.
    if (static_cast<uint64_t>(size) > limits.maxBytes) {
        *error = "The image is larger (" + std::to_string(size) + " bytes) than the limit of " +
                 std::to_string(limits.maxBytes) + " bytes (ocr/MaxImageBytes)";
        return false;
    }
    out.resize(static_cast<size_t>(size));
    // Rewinds first because the reader may already have been moved. A read shorter than the
    // reported size counts as failure.
    if (!reader->SetPosition(0) || reader->ReadBlock(out.data(), out.size()) != out.size()) {
        *error = "The image could not be read";
        return false;
    }
    return true;
}

bool BitmapFromBytes(const std::vector<uint8_t>& bytes, int frame, double dpi, const SourceLimits& limits,
                     imaging::Bitmap& out, std::string* error) {
    if (!imaging::Decode(bytes.data(), bytes.size(), out, error, frame, limits.maxPixels)) return false;
    if (dpi > 0) out.dpiX = out.dpiY = dpi;
    return true;
}

bool CheckRecognisable(const imaging::Bitmap& image, std::string* error) {
    if (image.width < 3 || image.height < 3) {
        *error = "The image is too small to recognise (" + std::to_string(image.width) + "x" +
                 std::to_string(image.height) + " pixels)";
        return false;
    }
    return true;
}

}  // namespace zod::ocr
