// Content device: a sink that receives a page as drawing operations, independent of the document type.
//
// A document plugin runs a page into a device (IG_Page::RunContent); rendering, PDF and image output,
// text extraction and writing another format are devices. Everything a device receives is in page space:
// millimetres, origin at the page's top-left corner, y growing downwards. Each operation carries the
// transform (`ctm`) from its own coordinates to page space.
//
// Order of calls: BeginPage, then any number of drawing calls, then EndPage. PushClip*/PopClip and
// BeginGroup/EndGroup nest and are always balanced by the producer, also when it stops early. A device
// that returns false from BeginPage receives nothing more for that page (not even EndPage).
//
// Ownership: every argument is borrowed for the duration of the call. Byte buffers and shadings travel in
// shared pointers, which a device may keep (to cache decoded fonts or images) after the call returns.
// Devices are not shared between threads; one run uses one device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zodedado/zodedado_export.h>

// Affine transform: x' = a*x + c*y + e, y' = b*x + d*y + f (the order of an OFD CTM "a b c d e f").
struct NQMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // The transform that applies `first`, then `*this`.
    NQMatrix Concat(const NQMatrix& first) const {
        return {a * first.a + c * first.b,       b * first.a + d * first.b,       a * first.c + c * first.d,
                b * first.c + d * first.d,       a * first.e + c * first.f + e,   b * first.e + d * first.f + f};
    }
    static NQMatrix Translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static NQMatrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

// Axis-aligned rectangle: x, y of the top-left corner, width, height.
struct NQDeviceRect {
    double x = 0, y = 0, w = 0, h = 0;
};

// Path: sub-paths of lines and cubic curves. Producers turn quadratic curves and arcs into cubics.
enum NQPathOpKind : uint8_t { NQ_PATH_MOVE = 0, NQ_PATH_LINE = 1, NQ_PATH_CUBIC = 2, NQ_PATH_CLOSE = 3 };
struct NQPathOp {
    NQPathOpKind kind = NQ_PATH_MOVE;
    double pts[6] = {0, 0, 0, 0, 0, 0};  // MOVE, LINE: x y; CUBIC: x1 y1 x2 y2 x y; CLOSE: unused
};
struct NQPath {
    std::vector<NQPathOp> ops;

    void MoveTo(double x, double y) { ops.push_back({NQ_PATH_MOVE, {x, y, 0, 0, 0, 0}}); }
    void LineTo(double x, double y) { ops.push_back({NQ_PATH_LINE, {x, y, 0, 0, 0, 0}}); }
    void CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
        ops.push_back({NQ_PATH_CUBIC, {x1, y1, x2, y2, x, y}});
    }
    void Close() { ops.push_back({NQ_PATH_CLOSE, {0, 0, 0, 0, 0, 0}}); }
    void Rect(double x, double y, double w, double h) {
        MoveTo(x, y), LineTo(x + w, y), LineTo(x + w, y + h), LineTo(x, y + h), Close();
    }
};

enum NQFillRule : uint8_t { NQ_FILL_NONZERO = 0, NQ_FILL_EVENODD = 1 };

// Colour: components in 0..1 in their colour space (palettes and bit depths already resolved), and an
// alpha in 0..1 (1 opaque).
enum NQColorSpace : uint8_t { NQ_CS_GRAY = 1, NQ_CS_RGB = 3, NQ_CS_CMYK = 4 };
struct NQColor {
    NQColorSpace space = NQ_CS_RGB;
    float comps[4] = {0, 0, 0, 0};
    float alpha = 1;

    static NQColor Rgb(float r, float g, float b, float a = 1) { return {NQ_CS_RGB, {r, g, b, 0}, a}; }
    // The colour in RGB (CMYK by the naive complement, which is what the documents' producers assume).
    void ToRgb(float rgb[3]) const {
        if (space == NQ_CS_GRAY) {
            rgb[0] = rgb[1] = rgb[2] = comps[0];
        } else if (space == NQ_CS_CMYK) {
            for (int i = 0; i < 3; ++i) rgb[i] = (1 - comps[i]) * (1 - comps[3]);
        } else {
            rgb[0] = comps[0], rgb[1] = comps[1], rgb[2] = comps[2];
        }
    }
};

// Shadings. Geometry is in shading space, mapped to page space by `matrix`.
enum NQShadingKind : uint8_t { NQ_SHADING_AXIAL = 0, NQ_SHADING_RADIAL = 1, NQ_SHADING_GOURAUD = 2 };
enum NQShadingMap : uint8_t { NQ_MAP_DIRECT = 0, NQ_MAP_REPEAT = 1, NQ_MAP_REFLECT = 2 };
struct NQShadingStop {
    double position = 0;  // 0..1 along the axis
    NQColor color;
};
struct NQMeshVertex {
    double x = 0, y = 0;
    int edgeFlag = 0;  // 0 starts a new triangle; 1 and 2 reuse the previous vertices (mesh strip rules)
    NQColor color;
};
struct NQShading {
    NQShadingKind kind = NQ_SHADING_AXIAL;
    NQMatrix matrix;
    // Axial: from (x0, y0) to (x1, y1). Radial: circle (x0, y0, r0) to circle (x1, y1, r1), squeezed into an
    // ellipse by `eccentricity` (0 circle) with its major axis at `angle` degrees.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, r0 = 0, r1 = 0;
    double eccentricity = 0, angle = 0;
    NQShadingMap mapType = NQ_MAP_DIRECT;
    double mapUnit = 0;             // length of one repetition for REPEAT/REFLECT; 0 the axis length
    bool extendStart = false;       // paint before the start
    bool extendEnd = false;         // paint after the end
    std::vector<NQShadingStop> stops;  // at least two, positions non-decreasing
    // Gouraud mesh: triangles from `vertices`; `verticesPerRow` > 0 makes it a lattice of that row width.
    std::vector<NQMeshVertex> vertices;
    int verticesPerRow = 0;
    bool hasBackColor = false;
    NQColor backColor;  // painted outside the mesh when hasBackColor
};

class INQContentDevice;

// Tiling pattern: a cell of `width` x `height` drawn by `drawCell` in cell space, repeated every xStep,
// yStep, then mapped to page space by `matrix`. drawCell runs the cell into any device and may be called
// more than once; the device calls it while the pattern is alive.
enum NQPatternReflect : uint8_t {
    NQ_REFLECT_NORMAL = 0,
    NQ_REFLECT_COLUMN = 1,
    NQ_REFLECT_ROW = 2,
    NQ_REFLECT_ROW_AND_COLUMN = 3
};
struct NQTilingPattern {
    double width = 0, height = 0, xStep = 0, yStep = 0;
    NQPatternReflect reflect = NQ_REFLECT_NORMAL;
    NQMatrix matrix;
    std::function<void(INQContentDevice* device)> drawCell;
};

// What paints a fill or a stroke.
enum NQPaintKind : uint8_t { NQ_PAINT_NONE = 0, NQ_PAINT_COLOR = 1, NQ_PAINT_SHADING = 2, NQ_PAINT_PATTERN = 3 };
struct NQPaint {
    NQPaintKind kind = NQ_PAINT_NONE;
    NQColor color;  // COLOR; for SHADING and PATTERN only its alpha applies
    std::shared_ptr<const NQShading> shading;
    std::shared_ptr<const NQTilingPattern> pattern;

    static NQPaint Solid(const NQColor& c) { return {NQ_PAINT_COLOR, c, nullptr, nullptr}; }
};

// Stroke state; lengths are in the coordinates of the path (the ctm scales them).
enum NQLineJoin : uint8_t { NQ_JOIN_MITER = 0, NQ_JOIN_ROUND = 1, NQ_JOIN_BEVEL = 2 };
enum NQLineCap : uint8_t { NQ_CAP_BUTT = 0, NQ_CAP_ROUND = 1, NQ_CAP_SQUARE = 2 };
struct NQStrokeState {
    double width = 0.353;  // 0 means the thinnest line the device can draw
    NQLineJoin join = NQ_JOIN_MITER;
    NQLineCap cap = NQ_CAP_BUTT;
    double miterLimit = 10;  // ratio of miter length to line width
    double dashOffset = 0;
    std::vector<double> dash;  // dash, gap, dash, ...; empty for a solid line
};

// A font: the embedded program's bytes, or none for a system font the device resolves from the names and
// hints. `key` identifies the font within its document run for caches (same key, same font).
struct NQFontRef {
    std::shared_ptr<const std::vector<uint8_t>> program;  // TrueType, OpenType/CFF or bare CFF; null if none
    uint64_t key = 0;
    std::string fontName;    // as the document names it, e.g. "SimSun" or "宋体"
    std::string familyName;
    std::string charset;     // "prc", "unicode", "symbol", ... as written; empty when absent
    bool bold = false, italic = false, serif = false, fixedWidth = false;
};

// One glyph of a text run. `x`, `y` is its origin in text space (millimetres before the run's ctm).
// `glyphId` is meaningful when `hasGlyphId`; otherwise the device maps `unicode` through the font's cmap.
// `textBegin`, `textLength` select the bytes of the run's `text` this glyph shows (a cluster); a glyph
// with textLength 0 continues the cluster of the glyph before it.
struct NQGlyph {
    uint32_t glyphId = 0;
    bool hasGlyphId = false;
    char32_t unicode = 0;
    double x = 0, y = 0;
    uint32_t textBegin = 0;
    uint32_t textLength = 0;
};

// A run of glyphs in one font and style.
struct NQTextRun {
    NQFontRef font;
    double size = 3.528;  // em size in millimetres
    double hScale = 1;    // glyph width factor
    int weight = 400;     // 100..900; above the font's weight the device may embolden
    bool italic = false;  // the device may slant when the font is upright
    int readDirection = 0, charDirection = 0;  // 0, 90, 180, 270 degrees; glyphs turn by charDirection
    NQMatrix ctm;                                // text space to page space
    std::string text;                            // UTF-8 of every cluster, in glyph order
    std::vector<NQGlyph> glyphs;
    bool fill = true, stroke = false;
    NQPaint fillPaint = NQPaint::Solid(NQColor());
    NQPaint strokePaint;
    NQStrokeState strokeState;
};

// An image: encoded bytes in their own format, drawn so that the unit square (row 0 at y = 0, the top)
// maps to page space through the ctm given with it.
struct NQImage {
    std::shared_ptr<const std::vector<uint8_t>> data;
    std::string format;  // sniffed from the bytes: "PNG", "JPEG", "BMP", "GIF", "TIFF", "JBIG2", "JP2"; "" unknown
    uint64_t key = 0;    // identifies the picture within its document for caches
    // Optional same-size bilevel mask: where it is black the image is drawn, where white it is not.
    std::shared_ptr<const std::vector<uint8_t>> mask;
    std::string maskFormat;
    float alpha = 1;
};

// Blend modes of groups: seals are multiplied so that text under a red seal stays readable.
enum NQBlendMode : uint8_t { NQ_BLEND_NORMAL = 0, NQ_BLEND_MULTIPLY = 1 };

// What is being drawn, for devices that treat parts differently (a PDF writer makes links, a text
// extractor skips seals).
enum NQContentPart : uint8_t { NQ_PART_CONTENT = 0, NQ_PART_ANNOTATION = 1, NQ_PART_SEAL = 2 };

struct NQDevicePage {
    int pageIndex = 0;           // 0-based
    double width = 0, height = 0;  // millimetres
    NQDeviceRect box;            // the physical box in page space
};

// The device. Default bodies do nothing, so a device overrides only what it uses.
class ZODEDADO_API INQContentDevice {
public:
    virtual ~INQContentDevice();

    // Starts a page; false skips it.
    virtual bool BeginPage(const NQDevicePage& page);
    virtual void EndPage();
    // Fills `path` (coordinates mapped by ctm) with `paint` by `rule`.
    virtual void FillPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule, const NQPaint& paint);
    // Strokes `path`; the stroke widths and dashes are in path coordinates, mapped by ctm.
    virtual void StrokePath(const NQPath& path, const NQMatrix& ctm, const NQStrokeState& stroke,
                            const NQPaint& paint);
    // Intersects the clip with `path` filled by `rule`, until the matching PopClip.
    virtual void PushClipPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule);
    // Intersects the clip with `rect` mapped by ctm, until the matching PopClip.
    virtual void PushClipRect(const NQDeviceRect& rect, const NQMatrix& ctm);
    virtual void PopClip();
    // Everything until the matching EndGroup is composed apart, then blended with `alpha` and `blend`.
    virtual void BeginGroup(float alpha, NQBlendMode blend);
    virtual void EndGroup();
    virtual void DrawText(const NQTextRun& run);
    virtual void DrawImage(const NQImage& image, const NQMatrix& ctm);
    // Paints the shading over the current clip (the shading's own extent and extend rules apply).
    virtual void FillShading(const NQShading& shading, float alpha);
    // Brackets the operations of one annotation or seal; `id` is the annotation's or signature's ID.
    virtual void BeginPart(NQContentPart part, unsigned int id);
    virtual void EndPart(NQContentPart part);
    // Polled between objects: true stops the run early (the producer still balances clips and groups).
    virtual bool IsCancelled();
    // What the producer skipped or drew only in part (a missing font or image, damaged data), one line
    // each, for the device to pass on as warnings of its caller's context.
    virtual void Warning(const char* text);
};

// Flags of IG_Page::RunContent: what is run into the device.
enum : uint32_t {
    NQ_RUN_CONTENT = 0x1,       // templates, layers and their objects
    NQ_RUN_ANNOTATIONS = 0x2,   // annotation appearances (loaded first)
    NQ_RUN_SEALS = 0x8,         // signature stamps: the seal pictures of the document's signatures
    NQ_RUN_ALL = NQ_RUN_CONTENT | NQ_RUN_ANNOTATIONS | NQ_RUN_SEALS,
};
