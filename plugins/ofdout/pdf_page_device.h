// The device of a PDF page: the cairo device, except that JPEG pictures go into the PDF as the JPEG bytes
// they are (cairo keeps the data attached to the surface instead of re-encoding its pixels).
#pragma once

#include <memory>

#include "cairodev/cairo_device.h"

namespace zod::ofdout {

class PdfPageDevice : public INQContentDevice {
public:
    PdfPageDevice(cairo_t* cr, cairodev::CairoDeviceOptions options);

    bool BeginPage(const NQDevicePage& page) override { return inner_.BeginPage(page); }
    void EndPage() override { inner_.EndPage(); }
    void FillPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule, const NQPaint& paint) override {
        inner_.FillPath(path, ctm, rule, paint);
    }
    void StrokePath(const NQPath& path, const NQMatrix& ctm, const NQStrokeState& stroke,
                    const NQPaint& paint) override {
        inner_.StrokePath(path, ctm, stroke, paint);
    }
    void PushClipPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule) override {
        inner_.PushClipPath(path, ctm, rule);
    }
    void PushClipRect(const NQDeviceRect& rect, const NQMatrix& ctm) override {
        inner_.PushClipRect(rect, ctm);
    }
    void PopClip() override { inner_.PopClip(); }
    void BeginGroup(float alpha, NQBlendMode blend) override { inner_.BeginGroup(alpha, blend); }
    void EndGroup() override { inner_.EndGroup(); }
    void DrawText(const NQTextRun& run) override { inner_.DrawText(run); }
    void DrawImage(const NQImage& image, const NQMatrix& ctm) override;
    void FillShading(const NQShading& shading, float alpha) override { inner_.FillShading(shading, alpha); }
    void BeginPart(NQContentPart part, unsigned int id) override { inner_.BeginPart(part, id); }
    void EndPart(NQContentPart part) override { inner_.EndPart(part); }
    void Warning(const char* text) override { inner_.Warning(text); }

private:
    cairo_t* cr_;
    cairodev::CairoDevice inner_;
    uint64_t maxPixels_;
};

}  // namespace zod::ofdout
