/*
 * Acts as a poppler output device that replays a PDF page onto an NQ content device in
 * millimetres. Poppler calls startPage, then state, path, text and image callbacks, then endPage,
 * and each callback becomes the matching device call with points turned into millimetres. Glyphs
 * gather in run_, which is flushed before any other drawing or state change so painting order is
 * kept. Clips are counted per saved graphics state in clipDepth_. Fonts are described once per
 * GfxFont with their glyph maps, and pictures pass on as JPEG or PNG bytes.
 */
#include "pdf_output_device.h"

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/Stream.h>
#include <poppler/UTF.h>
#include <poppler/fofi/FoFiTrueType.h>
#include <poppler/fofi/FoFiType1C.h>
#include <poppler/goo/gmem.h>
#include <ravuzudez/nq_util.h>

#include "pdf_images.h"

namespace zod::pdfin {

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

// The name without a subset tag ("ABCDEF+Times-Roman" gives "Times-Roman").
std::string BaseName(const std::string& name) {
    // A subset tag is six characters followed by '+', so the name must be longer than seven
    // characters for anything to remain.
    if (name.size() > 7 && name[6] == '+') return name.substr(7);
    return name;
}

// Names the renderer's substitution table knows for the standard PDF fonts that files do not embed.
std::string SubstituteName(const std::string& name) {
    // These are substring tests checked in order, so "Times-Bold" and "TimesNewRoman" both give
    // "Times New Roman". Unmatched names pass through.
    auto has = [&name](const char* s) { return name.find(s) != std::string::npos; };
    if (has("Times")) return "Times New Roman";
    if (has("Helvetica") || has("Arial")) return "Arial";
    if (has("Courier")) return "Courier New";
    return name;
}

// Glyph IDs of a simple Type 1 or CFF font by glyph name, as the font's encoding names them.
std::vector<int> Type1CodeToGid(Gfx8BitFont* font, const std::vector<uint8_t>& program) {
    // A FreeType library is opened and closed for each call. If it or the face cannot be made, the
    // map comes back empty. Codes with no encoding name map to glyph 0.
    std::vector<int> map;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return map;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, program.data(), FT_Long(program.size()), 0, &face) == 0) {
        char** enc = font->getEncoding();
        map.assign(256, 0);
        for (int code = 0; code < 256; ++code)
            if (enc && enc[code]) map[code] = int(FT_Get_Name_Index(face, enc[code]));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return map;
}

}  // namespace

std::string Utf8FromUnicode(const Unicode* u, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        uint32_t cp = u[i];
        // NULs and values no UTF-8 text may hold are dropped rather than replaced: PDF strings carry stray ones.
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        NQAppendUtf8(cp, out);
    }
    return out;
}

PdfOutputDevice::~PdfOutputDevice() = default;

// Each GfxFont is described once and cached by pointer, and key numbers the fonts in the order
// they are first met. A font with no name falls back to "SimSun".
const FontInfo& PdfOutputDevice::Font(GfxFont* font) {
    auto found = fonts_.find(font);
    if (found != fonts_.end()) return found->second;
    FontInfo info;
    info.ref.key = nextFontKey_++;
    std::string name = font->getName() ? BaseName(*font->getName()) : std::string("SimSun");
    info.ref.fontName = name;
    info.ref.familyName = font->getFamily() ? font->getFamily()->toStr() : "";
    info.ref.bold = font->isBold();
    info.ref.italic = font->isItalic();
    info.ref.serif = font->isSerif();
    info.ref.fixedWidth = font->isFixedWidth();
    Ref embedded;
    std::shared_ptr<std::vector<uint8_t>> program;
    if (font->getEmbeddedFontID(&embedded)) {
        if (auto bytes = font->readEmbFontFile(xref_))
            program = std::make_shared<std::vector<uint8_t>>(bytes->begin(), bytes->end());
    }
    // Each font type gets the table drawChar uses to turn a code into a glyph ID. Simple TrueType
    // and Type 1 fonts get a 256-entry table. CID TrueType gets its CIDToGID map, or identity when
    // it has none. CFF CID gets the map from the program, and other types use identity.
    if (program && !program->empty()) {
        switch (font->getType()) {
            case fontTrueType:
            case fontTrueTypeOT: {
                if (auto ff = FoFiTrueType::make(program->data(), int(program->size()))) {
                    int* map = static_cast<Gfx8BitFont*>(font)->getCodeToGIDMap(ff.get());
                    if (map) info.codeToGid.assign(map, map + 256), gfree(map);
                }
                break;
            }
            case fontType1:
            case fontType1C:
            case fontType1COT:
                info.codeToGid = Type1CodeToGid(static_cast<Gfx8BitFont*>(font), *program);
                break;
            case fontCIDType2:
            case fontCIDType2OT: {
                auto* cid = static_cast<GfxCIDFont*>(font);
                if (cid->getCIDToGID())
                    info.codeToGid.assign(cid->getCIDToGID(), cid->getCIDToGID() + cid->getCIDToGIDLen());
                else
                    info.identity = true;
                break;
            }
            case fontCIDType0C: {
                if (FoFiType1C* ff = FoFiType1C::make(program->data(), int(program->size()))) {
                    int n = 0;
                    int* map = ff->getCIDToGIDMap(&n);
                    if (map) info.codeToGid.assign(map, map + n), gfree(map);
                    delete ff;
                }
                break;
            }
            default:
                info.identity = true;
                break;
        }
        // The program is attached only when a mapping was found. Otherwise the font is drawn by
        // name, and the standard PDF fonts get a common substitute.
        if (!info.codeToGid.empty() || info.identity) info.ref.program = program;
    }
    if (!info.ref.program) info.ref.fontName = SubstituteName(name);
    return fonts_.emplace(font, std::move(info)).first->second;
}

void PdfOutputDevice::startPage(int pageNum, GfxState* state, XRef* xref) {
    if (xref) xref_ = xref;
    std::memcpy(defaultCtm_, state->getCTM(), sizeof defaultCtm_);
    for (double& v : defaultCtm_) v *= kMmPerPoint;
    NQDevicePage page;
    // Poppler numbers pages from 1, devices from 0.
    page.pageIndex = pageNum - 1;
    page.width = state->getPageWidth() * kMmPerPoint;
    page.height = state->getPageHeight() * kMmPerPoint;
    page.box = {0, 0, page.width, page.height};
    // A new page has one clip level with no clips and no glyph end to measure gaps from. When the
    // device declines the page, the drawing callbacks return early until the next startPage.
    clipDepth_.assign(1, 0);
    haveEnd_ = false;
    skipped_ = !device_->BeginPage(page);
    inPage_ = !skipped_;
}

void PdfOutputDevice::endPage() {
    if (!inPage_) return;
    // Pending text is drawn first, then the clips of every saved level are popped, so none are
    // left pushed on the device at EndPage.
    FlushText();
    for (auto depth : clipDepth_)
        for (int i = 0; i < depth; ++i) device_->PopClip();
    clipDepth_.assign(1, 0);
    device_->EndPage();
    inPage_ = false;
}

void PdfOutputDevice::saveState(GfxState*) {
    FlushText();
    // Each save opens a new clip counter, so a restore pops exactly the clips pushed since the
    // matching save.
    clipDepth_.push_back(0);
}

void PdfOutputDevice::restoreState(GfxState*) {
    FlushText();
    // An unmatched restore is ignored, which keeps the base level. Clips are popped only on an
    // accepted page, since none were pushed on any other.
    if (clipDepth_.size() <= 1) return;
    if (inPage_)
        for (int i = 0; i < clipDepth_.back(); ++i) device_->PopClip();
    clipDepth_.pop_back();
}

NQMatrix PdfOutputDevice::UserToPage(GfxState* state) const {
    const double* m = state->getCTM();
    // Scaling all six entries turns the CTM's output from points into millimetres: a 72 pt
    // translation becomes 25.4 mm.
    return {m[0] * kMmPerPoint, m[1] * kMmPerPoint, m[2] * kMmPerPoint,
            m[3] * kMmPerPoint, m[4] * kMmPerPoint, m[5] * kMmPerPoint};
}

// Fill and clip paths are built already in page millimetres, which is why FillWith and PushClip
// pass an identity matrix.
NQPath PdfOutputDevice::PagePath(GfxState* state) const {
    NQPath path;
    const GfxPath* p = state->getPath();
    NQMatrix m = UserToPage(state);
    auto tx = [&m](double x, double y) { return m.a * x + m.c * y + m.e; };
    auto ty = [&m](double x, double y) { return m.b * x + m.d * y + m.f; };
    for (int i = 0; i < p->getNumSubpaths(); ++i) {
        const GfxSubpath* sub = p->getSubpath(i);
        int n = sub->getNumPoints();
        if (n < 1) continue;
        path.MoveTo(tx(sub->getX(0), sub->getY(0)), ty(sub->getX(0), sub->getY(0)));
        for (int j = 1; j < n;) {
            // A curve takes the flagged point and the two after it as one cubic segment. A curve
            // flag without two more points is drawn as a line.
            if (sub->getCurve(j) && j + 2 < n) {
                path.CubicTo(tx(sub->getX(j), sub->getY(j)), ty(sub->getX(j), sub->getY(j)),
                             tx(sub->getX(j + 1), sub->getY(j + 1)), ty(sub->getX(j + 1), sub->getY(j + 1)),
                             tx(sub->getX(j + 2), sub->getY(j + 2)), ty(sub->getX(j + 2), sub->getY(j + 2)));
                j += 3;
            } else {
                path.LineTo(tx(sub->getX(j), sub->getY(j)), ty(sub->getX(j), sub->getY(j)));
                ++j;
            }
        }
        if (sub->isClosed()) path.Close();
    }
    return path;
}

NQPaint PdfOutputDevice::Paint(GfxState* state, bool fill) const {
    GfxRGB rgb;
    if (fill)
        state->getFillRGB(&rgb);
    else
        state->getStrokeRGB(&rgb);
    float alpha = float(fill ? state->getFillOpacity() : state->getStrokeOpacity());
    return NQPaint::Solid(
        NQColor::Rgb(float(colToDbl(rgb.r)), float(colToDbl(rgb.g)), float(colToDbl(rgb.b)), alpha));
}

void PdfOutputDevice::stroke(GfxState* state) {
    if (!inPage_) return;
    FlushText();
    // Strokes keep user space under the transform, so that line widths and dashes scale as in the PDF.
    NQPath path;
    const GfxPath* p = state->getPath();
    for (int i = 0; i < p->getNumSubpaths(); ++i) {
        const GfxSubpath* sub = p->getSubpath(i);
        int n = sub->getNumPoints();
        if (n < 1) continue;
        path.MoveTo(sub->getX(0), sub->getY(0));
        for (int j = 1; j < n;) {
            if (sub->getCurve(j) && j + 2 < n) {
                path.CubicTo(sub->getX(j), sub->getY(j), sub->getX(j + 1), sub->getY(j + 1), sub->getX(j + 2),
                             sub->getY(j + 2));
                j += 3;
            } else {
                path.LineTo(sub->getX(j), sub->getY(j));
                ++j;
            }
        }
        if (sub->isClosed()) path.Close();
    }
    if (path.ops.empty()) return;
    NQStrokeState s;
    // Width, miter limit and dashes stay in user units and are scaled by the transform given to
    // StrokePath. Join and cap are clamped to the three values the device knows.
    s.width = state->getLineWidth();
    s.join = static_cast<NQLineJoin>(std::clamp(state->getLineJoin(), 0, 2));
    s.cap = static_cast<NQLineCap>(std::clamp(state->getLineCap(), 0, 2));
    s.miterLimit = state->getMiterLimit();
    double start = 0;
    const std::vector<double>& dash = state->getLineDash(&start);
    s.dash = dash;
    s.dashOffset = start;
    device_->StrokePath(path, UserToPage(state), s, Paint(state, false));
}

void PdfOutputDevice::FillWith(GfxState* state, NQFillRule rule) {
    if (!inPage_) return;
    FlushText();
    NQPath path = PagePath(state);
    if (!path.ops.empty()) device_->FillPath(path, NQMatrix(), rule, Paint(state, true));
}

void PdfOutputDevice::fill(GfxState* state) { FillWith(state, NQ_FILL_NONZERO); }
void PdfOutputDevice::eoFill(GfxState* state) { FillWith(state, NQ_FILL_EVENODD); }

void PdfOutputDevice::PushClip(GfxState* state, NQFillRule rule) {
    if (!inPage_) return;
    FlushText();
    device_->PushClipPath(PagePath(state), NQMatrix(), rule);
    ++clipDepth_.back();
}

void PdfOutputDevice::clip(GfxState* state) { PushClip(state, NQ_FILL_NONZERO); }
void PdfOutputDevice::eoClip(GfxState* state) { PushClip(state, NQ_FILL_EVENODD); }

void PdfOutputDevice::endString(GfxState*) {}

// ActualText replaces the text of the glyphs it spans: the first glyph drawn after this carries
// the whole replacement and later ones carry none. With no text the first glyph gets a space.
void PdfOutputDevice::beginActualText(GfxState*, const GooString* text) {
    inActualText_ = true;
    actualTextPending_ = true;
    actualText_.clear();
    if (!text) return;
    Unicode* u = nullptr;
    int n = TextStringToUCS4(text->toStr(), &u);
    actualText_ = Utf8FromUnicode(u, n);
    gfree(u);
}

void PdfOutputDevice::endActualText(GfxState*) {
    inActualText_ = false;
    actualTextPending_ = false;
}
void PdfOutputDevice::endTextObject(GfxState*) { FlushText(); }

bool PdfOutputDevice::beginType3Char(GfxState*, double, double, double, double, CharCode, const Unicode*,
                                     int) {
    FlushText();
    return false;  // poppler draws the glyph procedure as paths and pictures
}

void PdfOutputDevice::FlushText() {
    // Text is drawn only on an accepted page. The run is emptied either way, and runFont_ is reset
    // so the next glyph starts a new run.
    if (!run_.glyphs.empty() && inPage_) device_->DrawText(run_);
    run_.glyphs.clear();
    run_.text.clear();
    runFont_ = nullptr;
}

void PdfOutputDevice::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                               double originY, CharCode code, int, const Unicode* u, int uLen) {
    if (!inPage_) return;
    GfxFont* font = state->getFont().get();
    // Type 3 glyphs are left to poppler's glyph procedures. The shared pointer is kept so that a
    // GfxFont cached by pointer in fonts_ stays alive.
    if (!font || font->getType() == fontType3) return;
    fontKeepAlive_.emplace(font, state->getFont());
    // The low two bits of the render mode are 0 fill, 1 stroke, 2 both and 3 neither. Mode 3
    // glyphs still join a run, with fill and stroke both off.
    int render = state->getRender() & 3;
    // Glyph space (1 em, y up) to page millimetres: ctm x text matrix x font size and horizontal scaling,
    // then turned y-down; what remains after taking the em size out becomes the run's transform.
    const double* c = state->getCTM();
    const double* t = state->getTextMat();
    double fs = state->getFontSize(), th = state->getHorizScaling();
    double m0 = (c[0] * t[0] + c[2] * t[1]) * fs * th, m1 = (c[1] * t[0] + c[3] * t[1]) * fs * th;
    double m2 = (c[0] * t[2] + c[2] * t[3]) * fs, m3 = (c[1] * t[2] + c[3] * t[3]) * fs;
    double a = m0 * kMmPerPoint, b = m1 * kMmPerPoint, cc = -m2 * kMmPerPoint, d = -m3 * kMmPerPoint;
    // The square root of the determinant is the em size in millimetres, and dividing it out leaves
    // a unit-scale direction. For a = d = 4.23 and b = c = 0, size is 4.23 and lin is the
    // identity.
    double size = std::sqrt(std::fabs(a * d - b * cc));
    if (!(size > 1e-6) || !std::isfinite(size)) return;
    NQMatrix lin{a / size, b / size, cc / size, d / size, 0, 0};
    auto near = [](double p, double q) { return std::fabs(p - q) < 1e-4; };
    bool identity = near(lin.a, 1) && near(lin.b, 0) && near(lin.c, 0) && near(lin.d, 1);
    if (identity) lin = NQMatrix();
    NQMatrix page = UserToPage(state);
    double px = page.a * (x - originX) + page.c * (y - originY) + page.e;
    double py = page.b * (x - originX) + page.d * (y - originY) + page.f;
    NQPaint fillPaint = Paint(state, true);
    NQPaint strokePaint = Paint(state, false);
    // A glyph joins the current run only when font, em size, direction, render mode and fill
    // colour all match. The stroke colour is not compared.
    bool same =
        runFont_ == font && near(run_.size, size) && near(run_.ctm.a, lin.a) && near(run_.ctm.b, lin.b) &&
        near(run_.ctm.c, lin.c) && near(run_.ctm.d, lin.d) && runRender_ == render &&
        std::memcmp(run_.fillPaint.color.comps, fillPaint.color.comps, sizeof fillPaint.color.comps) == 0 &&
        run_.fillPaint.color.alpha == fillPaint.color.alpha;
    // A glyph on another line starts a new run, so that text objects follow lines.
    if (same && haveEnd_ && std::fabs(-(px - endX_) * lin.b + (py - endY_) * lin.a) > 0.3 * size)
        same = false;
    // A new run takes this glyph's font, size, direction and paints. The stroke width is the PDF
    // line width rescaled by size over font size: 0.5 at font size 10 with size 3.53 mm gives
    // about 0.176.
    if (!same) {
        FlushText();
        const FontInfo& info = Font(font);
        run_.font = info.ref;
        run_.size = size;
        run_.ctm = lin;
        run_.fill = render == 0 || render == 2;
        run_.stroke = render == 1 || render == 2;
        run_.fillPaint = fillPaint;
        run_.strokePaint = strokePaint;
        run_.strokeState.width = state->getLineWidth() / (fs > 0 ? fs : 1) * size;
        runFont_ = font;
        runRender_ = render;
    }
    const FontInfo& info = Font(font);
    // Origin in the run's text space: the inverse of its linear part.
    double det = lin.a * lin.d - lin.b * lin.c;
    NQGlyph g;
    // The pen position goes back through the inverse of lin, so glyph coordinates are in the run's
    // text space. det is ±1, since size came from the same determinant.
    g.x = (lin.d * px - lin.c * py) / det;
    g.y = (-lin.b * px + lin.a * py) / det;
    // Identity fonts use the code as the glyph ID. Mapped fonts take the ID from the table only
    // when it is above 0; otherwise the glyph carries no ID.
    if (info.identity) {
        g.glyphId = code, g.hasGlyphId = true;
    } else if (code < info.codeToGid.size() && info.codeToGid[code] > 0) {
        g.glyphId = uint32_t(info.codeToGid[code]), g.hasGlyphId = true;
    }
    std::string text = Utf8FromUnicode(u, uLen);
    bool continuation = false;
    if (inActualText_) {
        continuation = !actualTextPending_;
        text = actualTextPending_ ? actualText_ : std::string();
        actualTextPending_ = false;
    }
    // A glyph with no Unicode text still gets one character, a space, so each glyph outside
    // ActualText owns some of the run's text.
    if (text.empty() && !continuation) text = " ";
    // Words placed apart without a space character get one, at the end of the previous word, so that the
    // text reads as the PDF shows it.
    if (haveEnd_ && !continuation && text != " " && !lastWasSpace_) {
        // The gap is split into its length along the baseline and its offset across it. With size
        // 4 mm, a 1 mm jump forward on the same line exceeds 0.8 and adds a space at the previous
        // glyph's end.
        double gapX = px - endX_, gapY = py - endY_;
        double along = gapX * lin.a + gapY * lin.b;
        double across = -gapX * lin.b + gapY * lin.a;
        if (along > 0.2 * size && std::fabs(across) < 0.3 * size) {
            NQGlyph space;
            space.x = (lin.d * endX_ - lin.c * endY_) / det;
            space.y = (-lin.b * endX_ + lin.a * endY_) / det;
            space.unicode = U' ';
            space.textBegin = uint32_t(run_.text.size());
            space.textLength = 1;
            run_.text += ' ';
            run_.glyphs.push_back(space);
        }
    }
    g.textBegin = uint32_t(run_.text.size());
    g.textLength = uint32_t(text.size());
    run_.text += text;
    run_.glyphs.push_back(g);
    haveEnd_ = true;
    if (!continuation) lastWasSpace_ = text == " ";
    // The glyph's own advance, without the character spacing that may stand in for a word space.
    double tdet = t[0] * t[3] - t[1] * t[2];
    // dx and dy are put back along the text's x axis through the inverse of the text matrix, and
    // the character spacing is then taken out.
    double advance = std::fabs(tdet) > 1e-12 ? (t[3] * dx - t[2] * dy) / tdet : 0;
    advance -= state->getCharSpace() * th;
    double ex = x - originX + t[0] * advance, ey = y - originY + t[1] * advance;
    // This end point is the reference for the next glyph's line test and word-gap test.
    endX_ = page.a * ex + page.c * ey + page.e;
    endY_ = page.b * ex + page.d * ey + page.f;
}

NQMatrix PdfOutputDevice::ImageMatrix(GfxState* state) const {
    // The PDF image space puts row 0 at y = 1; devices put it at y = 0.
    return UserToPage(state).Concat(NQMatrix{1, 0, 0, -1, 0, 1});
}

void PdfOutputDevice::Emit(NQImage image, GfxState* state) {
    // Each picture emitted gets a new key, counting up for the life of the device.
    image.key = nextImageKey_++;
    device_->DrawImage(image, ImageMatrix(state));
}

void PdfOutputDevice::drawImageMask(GfxState* state, Object*, Stream* str, int width, int height, bool invert,
                                    bool, bool) {
    if (!inPage_) return;
    FlushText();
    GfxRGB rgb;
    state->getFillRGB(&rgb);
    // A stencil is painted in the current fill colour, which is written into the PNG's pixels.
    uint8_t color[3] = {colToByte(rgb.r), colToByte(rgb.g), colToByte(rgb.b)};
    Rgba pixels;
    if (!DecodeStencil(str, width, height, invert, color, pixels)) return;
    NQImage image;
    image.data = EncodePng(pixels);
    image.format = "PNG";
    image.alpha = float(state->getFillOpacity());
    if (image.data) Emit(image, state);
}

void PdfOutputDevice::drawImage(GfxState* state, Object*, Stream* str, int width, int height,
                                GfxImageColorMap* colorMap, bool, const int* maskColors, bool) {
    if (!inPage_) return;
    FlushText();
    NQImage image;
    image.alpha = float(state->getFillOpacity());
    // Colour-keyed pictures are always decoded, since the key needs raw samples. A JPEG that
    // cannot pass through also becomes a PNG.
    if (!maskColors) image.data = PassThroughJpeg(str, colorMap);
    if (image.data) {
        image.format = "JPEG";
    } else {
        Rgba pixels;
        if (!DecodeColor(str, width, height, colorMap, maskColors, pixels)) return;
        image.data = EncodePng(pixels);
        image.format = "PNG";
    }
    if (image.data) Emit(image, state);
}

void PdfOutputDevice::drawMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                                      GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                                      int maskHeight, bool maskInvert, bool) {
    if (!inPage_) return;
    FlushText();
    Rgba pixels;
    if (!DecodeColor(str, width, height, colorMap, nullptr, pixels)) return;
    // An image mask is a 1-bit stencil, so no colour map is passed and maskInvert chooses the
    // painted value.
    ApplyMask(maskStr, maskWidth, maskHeight, nullptr, maskInvert, pixels);
    NQImage image;
    image.data = EncodePng(pixels);
    image.format = "PNG";
    image.alpha = float(state->getFillOpacity());
    if (image.data) Emit(image, state);
}

void PdfOutputDevice::drawSoftMaskedImage(GfxState* state, Object*, Stream* str, int width, int height,
                                          GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                                          int maskHeight, GfxImageColorMap* maskColorMap, bool) {
    if (!inPage_) return;
    FlushText();
    Rgba pixels;
    if (!DecodeColor(str, width, height, colorMap, nullptr, pixels)) return;
    // The soft mask's grey levels become alpha through its own colour map, and no invert applies.
    ApplyMask(maskStr, maskWidth, maskHeight, maskColorMap, false, pixels);
    NQImage image;
    image.data = EncodePng(pixels);
    image.format = "PNG";
    image.alpha = float(state->getFillOpacity());
    if (image.data) Emit(image, state);
}

}  // namespace zod::pdfin
