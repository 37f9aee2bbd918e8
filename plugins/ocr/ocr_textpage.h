// Recognition results in the library's shapes: a text page (one run per word) and the JSON form.
#pragma once

#include <zodedado/zodedado.h>

#include "recognizer.h"

namespace zod::ocr {

// Runs are words in reading order with their line numbers. Boxes are millimetres when the image's
// resolution is known, pixels otherwise. The receiver owns the page and deletes it.
class OcrTextPage : public IG_TextPage {
public:
    explicit OcrTextPage(OcrResult result);
    int GetRunCount() const override { return static_cast<int>(runs_.size()); }
    const OcrResult& Result() const { return result_; }

protected:
    IG_TextRun _Run(int index) const override { return runs_[index]; }

private:
    OcrResult result_;
    std::vector<IG_TextRun> runs_;
};

// {"Width", "Height", "DPI", "FrameCount", "Text", "Lines": [{"Text", "Box": [x, y, w, h], "Confidence", "Words":
// [{"Text", "Box", "Confidence"}]}]}: boxes in pixels of the recognised image, confidences 0..1.
NQSharedPtr<NQJson> ResultToJson(const OcrResult& result);

}  // namespace zod::ocr
