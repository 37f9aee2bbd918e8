/*
 * Provides helpers for recognising OFD pages: drawing a page to a bitmap, telling whether it
 * already carries text, and laying recognised words over it as invisible text. Page sizes are in
 * millimetres and bitmaps in pixels, so each helper converts at 25.4 mm per inch using the given
 * or recognised resolution. Pages are loaded and closed by index around each use, and the renderer
 * is given the context and page index rather than a loaded page.
 */
#include "ofd_pages.h"

#include <cmath>

namespace zod::ocr {

bool RenderPage(INQApi* api, INQApiContext* ctx, int index, double dpi, imaging::Bitmap& out,
                std::string* error) {
    IG_Document* doc = ctx->GetDocument();
    IG_Page* page = doc ? doc->LoadPage(index) : nullptr;
    if (!page) {
        *error = "Page " + std::to_string(index + 1) + " could not be loaded";
        return false;
    }
    const double width = page->Width(), height = page->Height();
    doc->ClosePage(index);
    // Width and height in millimetres become pixels, rounded up. An A4 page, 210 x 297 mm at 300
    // dpi, gives ceil(2480.3) x ceil(3507.9) = 2481 x 3508.
    const double px = std::ceil(width * dpi / 25.4), py = std::ceil(height * dpi / 25.4);
    // Written as a negated test so NaN sizes are refused too. A page above 4e8 pixels is refused
    // rather than allocated.
    if (!(px >= 1 && py >= 1 && px * py <= 4e8)) {
        *error = "Page " + std::to_string(index + 1) + " is too large to recognise at " + std::to_string(int(dpi)) +
                 " dpi";
        return false;
    }
    CCA_Dib dib;
    if (!dib.Create(static_cast<int>(px), static_cast<int>(py), CA_DIB_32BPP_BGRA)) {
        *error = "No memory for a page bitmap";
        return false;
    }
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("Background", "white");
    if (!api->GetRender()->RenderPage(ctx, index, &dib, CCA_GRect(), NQ_RENDER_CONTENT, CCA_GRect(), 0, param)) {
        *error = std::string("OCR of OFD pages draws them first, and drawing failed: ") + ctx->GetErrorMessage();
        return false;
    }
    out = imaging::Bitmap();
    out.width = dib.GetWidth();
    out.height = dib.GetHeight();
    out.dpiX = out.dpiY = dpi;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = dib.GetScanline(y);
        for (int x = 0; x < out.width; ++x) {
            const uint8_t* p = row + 4 * x;
            unsigned a = p[3];
            // Uses the same rounding premultiplication as the image sources, reading blue, green,
            // red and alpha bytes.
            auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
            out.pixels[static_cast<size_t>(y) * out.width + x] =
                (a << 24) | (mul(p[2]) << 16) | (mul(p[1]) << 8) | mul(p[0]);
        }
    }
    return true;
}

bool PageHasNoText(IG_Page* page) {
    IG_TextPage* text = page->TextPage(nullptr);
    return !text || text->GetRunCount() == 0;
}

bool AddInvisibleText(IG_Page* page, const OcrResult& result, std::string* error) {
    if (result.dpi <= 0) {
        *error = "The page's resolution is unknown";
        return false;
    }
    const double mm = 25.4 / result.dpi;
    IG_Layer* layer = page->InsertLayer(-1);
    if (!layer) {
        *error = "The page refused a new layer";
        return false;
    }
    for (const OcrLine& line : result.lines) {
        for (const OcrWord& word : line.words) {
            std::u32string chars;
            for (size_t i = 0; i < word.text.size(); ++i)
                if ((static_cast<unsigned char>(word.text[i]) & 0xC0) != 0x80) chars.push_back(U'x');
            if (chars.empty() || word.box.w <= 0 || word.box.h <= 0) continue;
            const double x = word.box.x * mm, y = word.box.y * mm, w = word.box.w * mm, h = word.box.h * mm;
            // The glyphs span the word's box: one em high, advances sharing its width evenly.
            const double size = h;
            NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
            json->SetMember("Boundary", NQJsonHelper::FromRectF(CCA_GRect(float(x), float(y), float(x + w), float(y + h))));
            json->SetString("FontName", "SimSun");
            json->SetDouble("Size", size);
            // With neither fill nor stroke, the glyphs are not drawn, yet the text is still stored
            // in the object.
            json->SetBool("Fill", false);
            json->SetBool("Stroke", false);
            NQSharedPtr<NQJson> code = json->AddArray("TextCodes")->AppendObject();
            code->SetDouble("X", 0);
            code->SetDouble("Y", size * 0.86);
            code->SetString("Text", word.text.c_str());
            NQSharedPtr<NQJson> dx = code->AddArray("DeltaX");
            // Adds one advance between each pair of characters, n - 1 in all, each an equal share
            // of the width. A 12 mm word of three characters gets two 4 mm steps.
            for (size_t i = 1; i < chars.size(); ++i) dx->AppendDouble(w / chars.size());
            IG_PageObject* object = layer->InsertPageObject(G_PageObjText, -1, false);
            if (!object) {
                *error = "The page refused a text object";
                return false;
            }
            object->FromJson(json);
        }
    }
    return true;
}

}  // namespace zod::ocr
