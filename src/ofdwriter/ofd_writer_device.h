// A content device that writes what it receives as OFD page objects into an OfdPackageBuilder: every
// page run into it becomes a page of the package. Paths, text (with the font program and glyph IDs it
// is given, and the Unicode text of every cluster), pictures and clips keep their geometry; group
// opacity is folded into the objects' alpha.
#pragma once

#include <vector>

#include <zodedado/nq_device.h>

#include "ofdwriter/ofd_package_builder.h"

namespace zod::ofdwriter {

class OfdWriterDevice : public INQContentDevice {
public:
    explicit OfdWriterDevice(OfdPackageBuilder& builder) : builder_(builder) {}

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

private:
    struct Clip {
        std::string pathData;  // page space
        bool evenOdd = false;
    };

    // The opening tag's common attributes: ID, Boundary (the whole page), CTM, Alpha.
    std::string CommonAttributes(const NQMatrix& ctm, float alpha);
    // <ofd:Clips> for the current clip stack; empty when nothing clips.
    std::string ClipsXml();
    std::string PathXml(const NQPath& path, const NQMatrix& ctm, bool fill, const NQPaint* fillPaint,
                        NQFillRule rule, const NQStrokeState* stroke, const NQPaint* strokePaint);
    float GroupAlpha() const { return groupAlpha_.empty() ? 1.f : groupAlpha_.back(); }

    OfdPackageBuilder& builder_;
    NQDevicePage page_;
    std::vector<Clip> clips_;
    std::vector<float> groupAlpha_;
};

// The path in OFD's abbreviated syntax, its points mapped by ctm.
std::string AbbreviatedData(const NQPath& path, const NQMatrix& ctm);

}  // namespace zod::ofdwriter
