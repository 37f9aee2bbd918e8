// A content device that draws on any cairo context: image surfaces for rendering, PDF surfaces for
// conversion. Text runs keep their Unicode (cairo_show_text_glyphs) where the surface can store it.
#pragma once

#include <cairo.h>
#include <zodedado/nq_device.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zod::cairodev {

struct LoadedFont;

// Faces to draw instead of the chosen ones (PDF output draws subsets of large fonts, made beforehand).
class FaceSubstitutes {
public:
    virtual ~FaceSubstitutes() = default;
    // The face that draws `glyphs` of `font`, with their indices rewritten for it; `font` itself (indices
    // untouched) when there is no substitute covering all of them. Called from the drawing thread.
    virtual const LoadedFont* Substitute(const LoadedFont* font,
                                         std::vector<cairo_glyph_t>& glyphs) const = 0;
};

struct CairoDeviceOptions {
    bool antialias = true;
    // Thinnest stroke in device units (pixels on an image surface).
    double minLineWidth = 1.0;
    // Pictures with more pixels than this are skipped (with a warning) instead of decoded.
    uint64_t maxImagePixels = uint64_t(1) << 26;
    // Receives what was skipped or substituted (a font or picture), once per distinct text.
    std::function<void(const std::string&)> warn;
    // Borrowed; null draws the chosen faces themselves.
    const FaceSubstitutes* substitutes = nullptr;
};

// Draws onto `cr` (borrowed, not shared with other threads during the run). The context's current
// matrix must map page millimetres to the target; the device saves and restores everything it changes.
class CairoDevice : public INQContentDevice {
public:
    CairoDevice(cairo_t* cr, CairoDeviceOptions options);
    ~CairoDevice() override;

    bool BeginPage(const NQDevicePage& page) override;
    void EndPage() override;
    void FillPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule, const NQPaint& paint) override;
    void StrokePath(const NQPath& path, const NQMatrix& ctm, const NQStrokeState& stroke,
                    const NQPaint& paint) override;
    void PushClipPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule) override;
    void PushClipRect(const NQDeviceRect& rect, const NQMatrix& ctm) override;
    void PopClip() override;
    void BeginGroup(float alpha, NQBlendMode blend) override;
    void EndGroup() override;
    void DrawText(const NQTextRun& run) override;
    void DrawImage(const NQImage& image, const NQMatrix& ctm) override;
    void FillShading(const NQShading& shading, float alpha) override;
    void Warning(const char* text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Makes fonts in `dir` available to every cairo device of the process.
void AddFontFolder(const std::string& dir);

}  // namespace zod::cairodev
