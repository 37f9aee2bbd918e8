/*
 * Converts one recognition result into the two shapes callers receive. The text page constructor
 * flattens lines into one run per word, scales pixel boxes to millimetres from the result's
 * resolution and keeps the result itself. The JSON form copies the same lines and words with boxes
 * left in pixels.
 */
#include "ocr_textpage.h"

namespace zod::ocr {

namespace {

NQSharedPtr<NQJson> BoxJson(const PixelBox& b) {
    NQSharedPtr<NQJson> box = NQJsonFactory::CreateArray();
    for (int v : {b.x, b.y, b.w, b.h}) box->AppendInt(v);
    return box;
}

}  // namespace

OcrTextPage::OcrTextPage(OcrResult result) : result_(std::move(result)) {
    // 25.4 / dpi is millimetres per pixel, so at 300 dpi a word at x = 300 px starts at 25.4 mm.
    // With no resolution the scale is 1 and boxes stay in pixels.
    const double scale = result_.dpi > 0 ? 25.4 / result_.dpi : 1.0;
    for (size_t l = 0; l < result_.lines.size(); ++l) {
        const OcrLine& line = result_.lines[l];
        for (size_t w = 0; w < line.words.size(); ++w) {
            const OcrWord& word = line.words[w];
            IG_TextRun run;
            run.Text = word.text.c_str();
            // The separator a reader expects goes with the word before it, so GetText reads naturally.
            if (w + 1 < line.words.size() && !(EndsWithCjk(word.text) && StartsWithCjk(line.words[w + 1].text)))
                run.Text += " ";
            // Bounds are left, top, right, bottom, so width and height are added to the corner
            // before scaling.
            run.Bounds = CCA_GRect(static_cast<float>(word.box.x * scale), static_cast<float>(word.box.y * scale),
                                   static_cast<float>((word.box.x + word.box.w) * scale),
                                   static_cast<float>((word.box.y + word.box.h) * scale));
            // The origin sits on the box's bottom-left corner, and every word in a line takes the
            // line's height as its font size.
            run.Origin = CCA_GPoint(run.Bounds.left, run.Bounds.bottom);
            run.FontSize = static_cast<float>(line.box.h * scale);
            run.Line = static_cast<int>(l);
            runs_.push_back(run);
        }
    }
}

NQSharedPtr<NQJson> ResultToJson(const OcrResult& result) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetInt("Width", result.width);
    json->SetInt("Height", result.height);
    json->SetDouble("DPI", result.dpi);
    json->SetInt("FrameCount", result.frameCount);
    json->SetString("Text", result.Text().c_str());
    NQSharedPtr<NQJson> lines = json->AddArray("Lines");
    for (const OcrLine& line : result.lines) {
        NQSharedPtr<NQJson> l = lines->AppendObject();
        l->SetString("Text", line.text.c_str());
        l->SetMember("Box", BoxJson(line.box));
        l->SetDouble("Confidence", line.confidence);
        NQSharedPtr<NQJson> words = l->AddArray("Words");
        for (const OcrWord& word : line.words) {
            NQSharedPtr<NQJson> w = words->AppendObject();
            w->SetString("Text", word.text.c_str());
            w->SetMember("Box", BoxJson(word.box));
            w->SetDouble("Confidence", word.confidence);
        }
    }
    return json;
}

}  // namespace zod::ocr
