// A poppler output device that hands a PDF page to a content device: paths, clips, text runs with the
// embedded font program, glyph IDs and Unicode of every glyph, and pictures. Page space is millimetres
// from the top-left corner, as content devices expect.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poppler/OutputDev.h>

#include <zodedado/nq_device.h>

class GfxFont;
class XRef;

namespace zod::pdfin {

// UTF-8 of poppler's Unicode text, NULs and values no text may hold left out.
std::string Utf8FromUnicode(const Unicode* u, int n);

// What a PDF font gives a content device: its program and how its codes become glyph IDs.
struct FontInfo {
    NQFontRef ref;
    std::vector<int> codeToGid;  // by character code (simple fonts) or CID (composite fonts); empty: none
    bool identity = false;       // composite font whose CIDs are the glyph IDs
};

class PdfOutputDevice : public OutputDev {
public:
    PdfOutputDevice(INQContentDevice* device, XRef* xref) : device_(device), xref_(xref) {}
    ~PdfOutputDevice() override;

    // The page's default transform from PDF user space to page millimetres (valid after startPage).
    const double* DefaultCtm() const { return defaultCtm_; }
    // Whether the device refused the page (BeginPage returned false).
    bool Skipped() const { return skipped_; }

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return true; }

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    void endPage() override;
    void saveState(GfxState* state) override;
    void restoreState(GfxState* state) override;

    void stroke(GfxState* state) override;
    void fill(GfxState* state) override;
    void eoFill(GfxState* state) override;
    void clip(GfxState* state) override;
    void eoClip(GfxState* state) override;

    void endString(GfxState* state) override;
    void endTextObject(GfxState* state) override;
    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override;
    void beginActualText(GfxState* state, const GooString* text) override;
    void endActualText(GfxState* state) override;
    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) override;

    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override;
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                         GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                         int maskHeight, bool maskInvert, bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override;

private:
    NQPath PagePath(GfxState* state) const;
    NQMatrix UserToPage(GfxState* state) const;
    NQPaint Paint(GfxState* state, bool fill) const;
    void FillWith(GfxState* state, NQFillRule rule);
    void PushClip(GfxState* state, NQFillRule rule);
    void FlushText();
    const FontInfo& Font(GfxFont* font);
    // The transform of an image's unit square (row 0 on top) to page space.
    NQMatrix ImageMatrix(GfxState* state) const;
    void Emit(NQImage image, GfxState* state);

    INQContentDevice* device_;
    XRef* xref_;
    bool skipped_ = false;
    bool inPage_ = false;
    double defaultCtm_[6] = {1, 0, 0, 1, 0, 0};
    std::vector<int> clipDepth_{0};
    std::map<GfxFont*, std::shared_ptr<GfxFont>> fontKeepAlive_;
    std::map<GfxFont*, FontInfo> fonts_;
    uint64_t nextFontKey_ = 1;
    uint64_t nextImageKey_ = 1;
    // Text gathered into one run until the style changes or the string ends.
    NQTextRun run_;
    GfxFont* runFont_ = nullptr;
    int runRender_ = 0;
    double endX_ = 0, endY_ = 0;  // where the last glyph's advance ends, page space
    bool haveEnd_ = false, lastWasSpace_ = true;
    // Replacement text of a marked span: the span's first glyph carries it, the others continue it.
    bool inActualText_ = false, actualTextPending_ = false;
    std::string actualText_;
};

}  // namespace zod::pdfin
