/*
 * Turns a page bitmap into lines and words. The ARGB pixels are flattened to grey over white and
 * handed to a Tesseract engine that the caller owns. Its result iterator is then walked word by
 * word, and a new OcrLine opens whenever a word begins a text line. Words are joined into each
 * line's text with a space, except between two CJK runs, which the UTF-8 helpers here detect.
 * Lines that end up with no words are dropped, so every returned line holds at least one word.
 */
#include "recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

namespace zod::ocr {

namespace {

// Decodes one UTF-8 code point starting at s[i]; 0 for an ill-formed sequence.
char32_t CodePointAt(const std::string& s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return c;
    // A lead byte sets the length (0xC0 and up two bytes, 0xE0 three, 0xF0 four) and keeps its low
    // 7-len bits. For E4 B8 AD that gives 0x4, then 0x138 after the second byte and 0x4E2D after
    // the third.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // A continuation byte met as a lead byte, or a sequence cut short by the end of the string,
    // gives 0, which falls outside every IsCjk range.
    if (len == 0 || i + len > s.size()) return 0;
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
    return cp;
}

// Code points in these blocks join their neighbours without a space.
bool IsCjk(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
           (cp >= 0x20000 && cp <= 0x2FA1F);
}

// Tesseract's composite of premultiplied ARGB over white, as 8-bit grey: what a scanner would have seen.
std::vector<unsigned char> GreyOnWhite(const imaging::Bitmap& image) {
    std::vector<unsigned char> grey(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < grey.size(); ++i) {
        uint32_t p = image.pixels[i];
        unsigned a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
        // Premultiplied: the white background shows through by (255 - a).
        unsigned white = 255 - a;
        // The weights 77 + 150 + 29 sum to 256, so white (255, 255, 255) stays 255. A fully
        // transparent pixel (all zero) gets y 0 plus white 255, and opaque black gets 0.
        unsigned y = (r * 77 + g * 150 + bl * 29) >> 8;
        grey[i] = static_cast<unsigned char>(std::min(255u, y + white));
    }
    return grey;
}

// Takes ownership of the new[] buffer from GetUTF8Text and frees it. A null buffer gives an empty
// string, and trailing newlines and spaces are trimmed so the word joins cleanly.
std::string TakeText(char* text) {
    std::string s = text ? text : "";
    delete[] text;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Tesseract reports corners, and the box becomes origin plus size: left 10, top 20, right 50,
// bottom 40 gives {10, 20, 40, 20}.
PixelBox BoxOf(tesseract::ResultIterator* it, tesseract::PageIteratorLevel level) {
    int left = 0, top = 0, right = 0, bottom = 0;
    it->BoundingBox(level, &left, &top, &right, &bottom);
    return {left, top, right - left, bottom - top};
}

}  // namespace

bool EndsWithCjk(const std::string& text) {
    if (text.empty()) return false;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return IsCjk(CodePointAt(text, i));
}

bool StartsWithCjk(const std::string& text) { return !text.empty() && IsCjk(CodePointAt(text, 0)); }

// Lines are joined with no trailing newline, and no lines gives an empty string.
std::string OcrResult::Text() const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\n";
        text += lines[i].text;
    }
    return text;
}

bool Recognize(tesseract::TessBaseAPI* engine, const imaging::Bitmap& image, int psm, OcrResult& out,
               std::string* error) {
    // The result is reset first so that a failed or empty recognition carries no lines over from
    // an earlier call. The dpi is copied as it is, which is 0 when the bitmap has none.
    out = OcrResult();
    out.width = image.width;
    out.height = image.height;
    out.dpi = image.dpiX;
    std::vector<unsigned char> grey = GreyOnWhite(image);
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
    // One byte per pixel with rows exactly width bytes long, matching GreyOnWhite's layout. `grey`
    // lives until the function returns, which covers both recognition and iteration.
    engine->SetImage(grey.data(), image.width, image.height, 1, image.width);
    // Without a resolution Tesseract guesses one and says so; 300 is what scans are made at.
    engine->SetSourceResolution(image.dpiX > 0 ? static_cast<int>(image.dpiX + 0.5) : 300);
    if (engine->Recognize(nullptr) != 0) {
        *error = "Tesseract could not recognise the image";
        return false;
    }
    std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
    if (!it) return true;  // nothing found: an empty page
    OcrLine* line = nullptr;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            out.lines.emplace_back();
            line = &out.lines.back();
            line->box = BoxOf(it.get(), tesseract::RIL_TEXTLINE);
            // Tesseract gives confidences as 0..100, and they are scaled to 0..1.
            line->confidence = it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
        }
        OcrWord word;
        word.text = TakeText(it->GetUTF8Text(tesseract::RIL_WORD));
        // In a do-while, continue still runs Next, so an empty word, or one met before any line,
        // is skipped without ending the walk.
        if (word.text.empty() || !line) continue;
        word.box = BoxOf(it.get(), tesseract::RIL_WORD);
        word.confidence = it->Confidence(tesseract::RIL_WORD) / 100.0f;
        // A space goes in unless the line so far ends with a CJK character and the word starts
        // with one. "中" then "文" gives "中文", while "OCR" then "text" gives "OCR text".
        if (!line->text.empty() && !(EndsWithCjk(line->text) && StartsWithCjk(word.text))) line->text += " ";
        line->text += word.text;
        line->words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
    // Removes lines whose words were all empty.
    out.lines.erase(std::remove_if(out.lines.begin(), out.lines.end(),
                                   [](const OcrLine& l) { return l.words.empty(); }),
                    out.lines.end());
    return true;
}

}  // namespace zod::ocr
