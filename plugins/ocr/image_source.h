// Pixels for recognition from every source the OCR family accepts: bitmaps, streams and files.
#pragma once

#include <zodedado/zodedado.h>

#include <string>
#include <vector>

#include "imaging/image_decode.h"

namespace zod::ocr {

struct SourceLimits {
    uint64_t maxPixels = 0;  // images with more pixels are refused before decoding
    uint64_t maxBytes = 0;   // encoded images larger than this are refused before reading
};

// A host bitmap in any CCA_Dib format. False with *error for an empty or unknown bitmap.
bool BitmapFromDib(const CCA_Dib& dib, double dpi, imaging::Bitmap& out, std::string* error);
// Reads a whole stream; false with *error when it is empty, unreadable or larger than limits.maxBytes.
bool ReadStream(ICA_StreamReader* reader, const SourceLimits& limits, std::vector<uint8_t>& out,
                std::string* error);
// Decodes frame `frame` of encoded image bytes; `dpi` > 0 overrides the image's own resolution.
bool BitmapFromBytes(const std::vector<uint8_t>& bytes, int frame, double dpi, const SourceLimits& limits,
                     imaging::Bitmap& out, std::string* error);
// Recognition needs a few pixels each way; smaller images are refused with a message saying so.
bool CheckRecognisable(const imaging::Bitmap& image, std::string* error);

}  // namespace zod::ocr
