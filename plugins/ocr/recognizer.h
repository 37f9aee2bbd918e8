// One recognition: pixels in, lines and words with boxes and confidences out.
#pragma once

#include <string>
#include <vector>

#include "imaging/image_decode.h"

namespace tesseract {
class TessBaseAPI;
}

namespace zod::ocr {

struct PixelBox {
    int x = 0, y = 0, w = 0, h = 0;
};

struct OcrWord {
    std::string text;  // UTF-8
    PixelBox box;
    float confidence = 0;  // 0..1
};

struct OcrLine {
    std::string text;  // the words joined: a space between words unless both sides are CJK
    PixelBox box;
    float confidence = 0;
    std::vector<OcrWord> words;
};

struct OcrResult {
    int width = 0, height = 0;  // pixels of the recognised image
    double dpi = 0;             // 0 when unknown
    int frameCount = 1;         // pages of the source image (a multi-page TIFF has several)
    std::vector<OcrLine> lines;
    std::string Text() const;  // lines joined by "\n"
};

// Recognises `image` with `engine` in page segmentation mode `psm` (Tesseract's numbering; 3 is automatic).
// False with *error when the engine fails.
bool Recognize(tesseract::TessBaseAPI* engine, const imaging::Bitmap& image, int psm, OcrResult& out,
               std::string* error);

// True when the text is a run of CJK characters at that end ("中文" needs no spaces between its words).
bool EndsWithCjk(const std::string& text);
bool StartsWithCjk(const std::string& text);

}  // namespace zod::ocr
