// Subsets of the fonts a PDF draws. cairo 1.16 writes OpenType faces with CFF outlines into a PDF nearly
// whole (hundreds of kilobytes for a page of CJK text), and copies the hinting programs of TrueType faces
// whole (over 100 KB for some CJK faces). So the pages are first run through a collecting device that
// records the glyphs each face draws; HarfBuzz's subsetter then makes a small face of just those glyphs,
// without hinting, which the PDF's device draws instead (see cairodev::FaceSubstitutes).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cairodev/cairo_device.h"
#include "cairodev/font_cache.h"

namespace zod::ofdout {

class FontSubsets : public cairodev::FaceSubstitutes {
public:
    // Records that `glyph` of `font` is drawn; the font is held until this object goes.
    void Note(const std::shared_ptr<cairodev::LoadedFont>& font, unsigned glyph);
    // Makes the subsets of the recorded faces that need one. A face that cannot be subset is drawn
    // whole; `warn` hears why.
    void Build(const std::function<void(const std::string&)>& warn);

    const cairodev::LoadedFont* Substitute(const cairodev::LoadedFont* font,
                                           std::vector<cairo_glyph_t>& glyphs) const override;

    // Number of faces drawn through a subset.
    size_t SubsetCount() const { return subsets_.size(); }

private:
    struct Used {
        std::shared_ptr<cairodev::LoadedFont> font;
        std::set<unsigned> glyphs;
    };
    struct Subset {
        std::shared_ptr<cairodev::LoadedFont> face;
        std::map<unsigned, unsigned> newGlyph;  // by the glyph's index in the whole face
    };
    std::map<const cairodev::LoadedFont*, Used> used_;
    std::map<const cairodev::LoadedFont*, Subset> subsets_;
};

// A device that draws nothing and records in `subsets` the glyphs the cairo device would draw.
class GlyphCollector : public INQContentDevice {
public:
    explicit GlyphCollector(FontSubsets& subsets) : subsets_(subsets) {}
    void FillPath(const NQPath&, const NQMatrix&, NQFillRule, const NQPaint& paint) override { Cell(paint); }
    void StrokePath(const NQPath&, const NQMatrix&, const NQStrokeState&, const NQPaint& paint) override {
        Cell(paint);
    }
    void DrawText(const NQTextRun& run) override;

private:
    // Text inside a tiling pattern's cell is drawn too.
    void Cell(const NQPaint& paint);
    FontSubsets& subsets_;
    int cellDepth_ = 0;
};

}  // namespace zod::ofdout
