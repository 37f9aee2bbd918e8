// Pictures of a PDF page as encoded bytes a content device can take: JPEG data passed through as it is
// in the file, everything else decoded by poppler and stored as PNG (with transparency when the PDF
// masks the picture).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GfxImageColorMap;
class Stream;

namespace zod::pdfin {

using Bytes = std::shared_ptr<std::vector<uint8_t>>;

// Largest picture decoded (pixels); larger ones are left out of the page with a warning.
constexpr int64_t kMaxImagePixels = int64_t(1) << 27;

// The JPEG bytes of a DCT-coded picture that can be stored unchanged (grey or RGB, no decode array);
// null otherwise.
Bytes PassThroughJpeg(Stream* str, GfxImageColorMap* colorMap);

// A picture decoded to non-premultiplied RGBA rows (width * height * 4 bytes).
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool hasAlpha = false;
};
bool DecodeColor(Stream* str, int width, int height, GfxImageColorMap* colorMap, const int* maskColors,
                 Rgba& out);
// A stencil: where painted is true, the colour; elsewhere transparent.
bool DecodeStencil(Stream* str, int width, int height, bool invert, const uint8_t rgb[3], Rgba& out);
// Multiplies out's alpha by a mask of another (or the same) size, sampled by nearest pixel. With a colour
// map the mask is a soft mask (its grey level); without one a stencil (painted where the bit, after
// invert, is 0).
void ApplyMask(Stream* maskStr, int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
               bool maskInvert, Rgba& out);
// PNG bytes of the picture; null when encoding fails.
Bytes EncodePng(const Rgba& image);

}  // namespace zod::pdfin
