/*
 * Turns drawing calls into OFD content: each path, text run, image and shading becomes one XML
 * element appended to the builder's current page. BeginPage starts the builder page and resets the
 * per-page state. That state is the clip stack, whose entries are copied into every object drawn
 * while they are pushed, and the group alpha stack, whose product scales each object's Alpha.
 * Every object and every clip path written takes a fresh ID from the builder and the whole page as
 * its Boundary. Content drawn before any BeginPage is dropped by the builder.
 */
#include "ofdwriter/ofd_writer_device.h"

#include <algorithm>
#include <cmath>

#include "ofdwriter/xml_text.h"

namespace zod::ofdwriter {

namespace {

// An identity CTM is left out of the XML.
bool IsIdentity(const NQMatrix& m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

// Linear terms keep up to six decimals, with trailing zeros and a bare point removed: 0.5 prints
// as 0.5 and 1 as 1. A value of -0.0000001 first prints as -0.000000, trims to -0 and is written
// as 0. The translation terms use Num.
std::string MatrixText(const NQMatrix& m) {
    // Six decimals for the linear part: text and images carry small scale factors.
    auto fine = [](double v) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        std::string t = buf;
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
        return t == "-0" ? std::string("0") : t;
    };
    return fine(m.a) + " " + fine(m.b) + " " + fine(m.c) + " " + fine(m.d) + " " + Num(m.e) + " " + Num(m.f);
}

// Maps 0..1 to 0..255 with clamping and rounding, so 0.5 gives 128 (127.5 rounded).
int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

// "r g b" of a paint; shadings and patterns give the colour of their middle stop as an approximation.
std::string ColorValue(const NQPaint& paint) {
    // Only shading paints use a stop. Index size / 2 picks stop 1 of 3 or stop 2 of 4; other kinds
    // keep paint.color.
    NQColor c = paint.color;
    if (paint.kind == NQ_PAINT_SHADING && paint.shading && !paint.shading->stops.empty())
        c = paint.shading->stops[paint.shading->stops.size() / 2].color;
    float rgb[3];
    c.ToRgb(rgb);
    return std::to_string(Byte(rgb[0])) + " " + std::to_string(Byte(rgb[1])) + " " +
           std::to_string(Byte(rgb[2]));
}

std::string ColorXml(const char* name, const NQPaint& paint) {
    std::string x = std::string("<ofd:") + name + " Value=\"" + ColorValue(paint) + "\"";
    // Alpha is written only when below 1, and it comes from paint.color, not from the chosen stop.
    if (paint.color.alpha < 1) x += " Alpha=\"" + std::to_string(Byte(paint.color.alpha)) + "\"";
    return x + "/>";
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 becomes 0xC3 0xA9.
std::string Utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Number of code points in valid UTF-8 (continuation bytes are not counted).
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    // Counts every byte that is not of the form 10xxxxxx, so "é" (2 bytes) counts as 1.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

// Writes a path in OFD abbreviated syntax: M, L, B (three points) and C, separated by spaces, with
// every point mapped through ctm. Clips pass their CTM here, so their points are final. Drawn
// paths pass identity and carry the CTM as an attribute instead.
std::string AbbreviatedData(const NQPath& path, const NQMatrix& ctm) {
    std::string d;
    auto pt = [&](double x, double y) {
        return Num(ctm.a * x + ctm.c * y + ctm.e) + " " + Num(ctm.b * x + ctm.d * y + ctm.f);
    };
    for (const NQPathOp& op : path.ops) {
        if (!d.empty()) d += ' ';
        switch (op.kind) {
            case NQ_PATH_MOVE:
                d += "M " + pt(op.pts[0], op.pts[1]);
                break;
            case NQ_PATH_LINE:
                d += "L " + pt(op.pts[0], op.pts[1]);
                break;
            case NQ_PATH_CUBIC:
                d += "B " + pt(op.pts[0], op.pts[1]) + " " + pt(op.pts[2], op.pts[3]) + " " +
                     pt(op.pts[4], op.pts[5]);
                break;
            case NQ_PATH_CLOSE:
                d += "C";
                break;
        }
    }
    return d;
}

bool OfdWriterDevice::BeginPage(const NQDevicePage& page) {
    // Resetting clips and groups keeps unbalanced pushes from one page out of the next.
    page_ = page;
    clips_.clear();
    groupAlpha_.clear();
    builder_.BeginPage(page.width, page.height);
    return true;
}

// Group alphas are kept until the next BeginPage clears them.
void OfdWriterDevice::EndPage() { clips_.clear(); }

// Gives each object a new ID and the whole page as Boundary. Alpha is multiplied by the group
// alpha, so 0.5 inside a 0.5 group writes Alpha 64 (0.25 * 255 = 63.75, rounded).
std::string OfdWriterDevice::CommonAttributes(const NQMatrix& ctm, float alpha) {
    std::string x = " ID=\"" + std::to_string(builder_.NewId()) + "\" Boundary=\"0 0 " + Num(page_.width) +
                    " " + Num(page_.height) + "\"";
    if (!IsIdentity(ctm)) x += " CTM=\"" + MatrixText(ctm) + "\"";
    alpha *= GroupAlpha();
    if (alpha < 1) x += " Alpha=\"" + std::to_string(Byte(alpha)) + "\"";
    return x;
}

std::string OfdWriterDevice::ClipsXml() {
    // Every object repeats the whole clip stack, each clip as its own filled Path with a new ID,
    // so the IDs used grow with the depth of the stack.
    if (clips_.empty()) return "";
    std::string x = "<ofd:Clips>";
    for (const Clip& c : clips_) {
        x += "<ofd:Clip><ofd:Area><ofd:Path ID=\"" + std::to_string(builder_.NewId()) + "\" Boundary=\"0 0 " +
             Num(page_.width) + " " + Num(page_.height) + "\" Stroke=\"false\" Fill=\"true\"" +
             (c.evenOdd ? " Rule=\"Even-Odd\"" : "") + "><ofd:AbbreviatedData>" + c.pathData +
             "</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip>";
    }
    return x + "</ofd:Clips>";
}

std::string OfdWriterDevice::PathXml(const NQPath& path, const NQMatrix& ctm, bool fill,
                                     const NQPaint* fillPaint, NQFillRule rule, const NQStrokeState* stroke,
                                     const NQPaint* strokePaint) {
    // Whichever side is drawn must have a non-null paint: a fill uses fillPaint, otherwise
    // strokePaint is used.
    const NQPaint& paint = fill ? *fillPaint : *strokePaint;
    std::string x = "<ofd:PathObject" + CommonAttributes(ctm, 1);
    if (stroke) {
        x += " LineWidth=\"" + Num(stroke->width) + "\"";
        static const char* kJoins[] = {"Miter", "Round", "Bevel"};
        static const char* kCaps[] = {"Butt", "Round", "Square"};
        // Values equal to the defaults (miter join, butt cap, miter limit 10, no dash) are not
        // written. DashOffset is written only together with a dash.
        if (stroke->join != NQ_JOIN_MITER) x += std::string(" Join=\"") + kJoins[stroke->join % 3] + "\"";
        if (stroke->cap != NQ_CAP_BUTT) x += std::string(" Cap=\"") + kCaps[stroke->cap % 3] + "\"";
        if (stroke->miterLimit != 10) x += " MiterLimit=\"" + Num(stroke->miterLimit) + "\"";
        if (!stroke->dash.empty()) {
            x += " DashPattern=\"" + Nums(stroke->dash) + "\"";
            if (stroke->dashOffset != 0) x += " DashOffset=\"" + Num(stroke->dashOffset) + "\"";
        }
        x += " Stroke=\"true\" Fill=\"false\"";
    } else {
        x += " Stroke=\"false\" Fill=\"true\"";
        if (rule == NQ_FILL_EVENODD) x += " Rule=\"Even-Odd\"";
    }
    // The children are emitted in this order: clips, then the colour, then the path data.
    x += ">" + ClipsXml();
    x += fill ? ColorXml("FillColor", paint) : ColorXml("StrokeColor", paint);
    return x + "<ofd:AbbreviatedData>" + AbbreviatedData(path, NQMatrix()) +
           "</ofd:AbbreviatedData></ofd:PathObject>";
}

void OfdWriterDevice::FillPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule,
                               const NQPaint& paint) {
    // Empty paths and paints of kind none produce nothing and use no ID.
    if (path.ops.empty() || paint.kind == NQ_PAINT_NONE) return;
    builder_.AppendContent(PathXml(path, ctm, true, &paint, rule, nullptr, nullptr));
}

void OfdWriterDevice::StrokePath(const NQPath& path, const NQMatrix& ctm, const NQStrokeState& stroke,
                                 const NQPaint& paint) {
    if (path.ops.empty() || paint.kind == NQ_PAINT_NONE) return;
    builder_.AppendContent(PathXml(path, ctm, false, nullptr, NQ_FILL_NONZERO, &stroke, &paint));
}

void OfdWriterDevice::PushClipPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule) {
    // The clip is stored as already-transformed path data. It stays in force until PopClip or the
    // start or end of a page.
    clips_.push_back({AbbreviatedData(path, ctm), rule == NQ_FILL_EVENODD});
}

void OfdWriterDevice::PushClipRect(const NQDeviceRect& rect, const NQMatrix& ctm) {
    NQPath path;
    path.Rect(rect.x, rect.y, rect.w, rect.h);
    PushClipPath(path, ctm, NQ_FILL_NONZERO);
}

void OfdWriterDevice::PopClip() {
    // A pop without a matching push is ignored.
    if (!clips_.empty()) clips_.pop_back();
}

// Nested groups multiply, so 0.5 inside 0.8 pushes 0.4. The blend mode is not written.
void OfdWriterDevice::BeginGroup(float alpha, NQBlendMode) { groupAlpha_.push_back(GroupAlpha() * alpha); }

void OfdWriterDevice::EndGroup() {
    if (!groupAlpha_.empty()) groupAlpha_.pop_back();
}

// Builds one TextObject per run. Glyphs are grouped into clusters, with a glyph of textLength 0
// joining the one before it. Each cluster contributes its text slice, else its unicode value, else
// a space. For example, "a" at x 0, an "ffi" ligature at 5 and "b" at 14 give the text "affib" and
// dx 5, 0, 0, 9.
void OfdWriterDevice::DrawText(const NQTextRun& run) {
    if (run.glyphs.empty()) return;
    uint32_t fontId = builder_.FontId(run.font);
    // Each glyph shows its cluster's characters; a glyph continuing a cluster adds no character, a glyph
    // without any gets U+0020 so that characters and glyphs stay in step.
    std::string text;
    std::vector<double> dx, dy;
    struct Segment {
        size_t position, codes;
        std::vector<uint32_t> glyphs;
        bool simple;
    };
    // Each segment becomes one CGTransform: CodePosition and CodeCount count characters of text,
    // followed by the glyph IDs they map to.
    std::vector<Segment> segments;  // CGTransform elements
    size_t codePos = 0;
    // Without any glyph ID in the run, no CGTransform is written and the reader maps characters
    // through the font.
    bool anyGlyphId = false;
    for (const NQGlyph& g : run.glyphs) anyGlyphId |= g.hasGlyphId;
    double prevX = 0, prevY = 0;
    size_t i = 0;
    while (i < run.glyphs.size()) {
        const NQGlyph& first = run.glyphs[i];
        size_t j = i + 1;
        while (j < run.glyphs.size() && run.glyphs[j].textLength == 0) ++j;  // glyphs of one cluster
        std::string chars;
        // The slice is used only when it lies inside run.text.
        if (first.textLength > 0 && first.textBegin + first.textLength <= run.text.size())
            chars = run.text.substr(first.textBegin, first.textLength);
        else if (first.unicode)
            chars = Utf8(first.unicode);
        else
            chars = " ";
        size_t n = CodePoints(chars);
        // A slice with no code point start bytes is replaced by one space, so each cluster has at
        // least one character.
        if (n == 0) chars = " ", n = 1;
        // Advances: to the next cluster from its last character, 0 between characters of one cluster.
        if (i > 0) dx.push_back(first.x - prevX), dy.push_back(first.y - prevY);
        prevX = first.x, prevY = first.y;
        // Further characters of a cluster get zero advances, so dx holds one entry for each
        // character after the first.
        for (size_t k = 1; k < n; ++k) dx.push_back(0), dy.push_back(0);
        text += chars;
        bool clusterHasId = false;
        for (size_t k = i; k < j; ++k) clusterHasId |= run.glyphs[k].hasGlyphId;
        // A cluster without glyph IDs (a space the producer added) is left to the font's character map.
        if (anyGlyphId && clusterHasId) {
            std::vector<uint32_t> ids;
            for (size_t k = i; k < j; ++k)
                ids.push_back(run.glyphs[k].hasGlyphId ? run.glyphs[k].glyphId : 0);
            // One character to one glyph extends the previous such segment; other clusters stand alone.
            bool simple = n == 1 && ids.size() == 1;
            // For example, three plain 1:1 clusters starting at position 0 form one segment with
            // CodeCount 3 and three glyphs. An ffi ligature is its own segment, with CodeCount 3
            // and GlyphCount 1.
            if (simple && !segments.empty() && segments.back().simple)
                segments.back().codes += 1, segments.back().glyphs.push_back(ids[0]);
            else
                segments.push_back({codePos, n, std::move(ids), simple});
        }
        codePos += n;
        i = j;
    }
    // A delta list whose entries are all within 1e-9 of zero is left out.
    bool anyDy = std::any_of(dy.begin(), dy.end(), [](double v) { return std::fabs(v) > 1e-9; });
    bool anyDx = std::any_of(dx.begin(), dx.end(), [](double v) { return std::fabs(v) > 1e-9; });

    // Font is the builder's resource ID, so runs with the same font key share one Font resource.
    std::string x = "<ofd:TextObject" + CommonAttributes(run.ctm, 1) + " Font=\"" + std::to_string(fontId) +
                    "\" Size=\"" + Num(run.size) + "\"";
    if (!run.fill) x += " Fill=\"false\"";
    if (run.stroke) x += " Stroke=\"true\" LineWidth=\"" + Num(run.strokeState.width) + "\"";
    if (run.hScale != 1) x += " HScale=\"" + Num(run.hScale) + "\"";
    if (run.weight != 400) x += " Weight=\"" + std::to_string(run.weight) + "\"";
    if (run.italic) x += " Italic=\"true\"";
    if (run.readDirection) x += " ReadDirection=\"" + std::to_string(run.readDirection) + "\"";
    if (run.charDirection) x += " CharDirection=\"" + std::to_string(run.charDirection) + "\"";
    x += ">" + ClipsXml();
    if (run.fill) x += ColorXml("FillColor", run.fillPaint);
    if (run.stroke) x += ColorXml("StrokeColor", run.strokePaint);
    for (const Segment& seg : segments) {
        std::vector<double> ids(seg.glyphs.begin(), seg.glyphs.end());
        x += "<ofd:CGTransform CodePosition=\"" + std::to_string(seg.position) + "\" CodeCount=\"" +
             std::to_string(seg.codes) + "\" GlyphCount=\"" + std::to_string(seg.glyphs.size()) +
             "\"><ofd:Glyphs>" + Nums(ids) + "</ofd:Glyphs></ofd:CGTransform>";
    }
    // The TextCode starts at the first glyph's position; later positions come only from the
    // deltas.
    x += "<ofd:TextCode X=\"" + Num(run.glyphs[0].x) + "\" Y=\"" + Num(run.glyphs[0].y) + "\"";
    if (anyDx) x += " DeltaX=\"" + Deltas(dx) + "\"";
    if (anyDy) x += " DeltaY=\"" + Deltas(dy) + "\"";
    x += ">" + XmlEscape(text) + "</ofd:TextCode></ofd:TextObject>";
    builder_.AppendContent(x);
}

void OfdWriterDevice::DrawImage(const NQImage& image, const NQMatrix& ctm) {
    if (!image.data || image.data->empty()) return;
    // The picture is shared by image.key. A mask is registered with key 0, so each masked draw
    // adds a new mask resource.
    uint32_t id = builder_.ImageId(image.key, image.data, image.format);
    std::string x = "<ofd:ImageObject" + CommonAttributes(ctm, image.alpha) + " ResourceID=\"" +
                    std::to_string(id) + "\"";
    if (image.mask && !image.mask->empty())
        x += " ImageMask=\"" + std::to_string(builder_.ImageId(0, image.mask, image.maskFormat)) + "\"";
    std::string clips = ClipsXml();
    // Without clips the element is self-closing.
    builder_.AppendContent(clips.empty() ? x + "/>" : x + ">" + clips + "</ofd:ImageObject>");
}

void OfdWriterDevice::FillShading(const NQShading& shading, float alpha) {
    // The shading covers the clip: drawn as the page rectangle filled with its middle colour under the
    // clips (OFD shadings on a path are left for later).
    if (shading.stops.empty()) return;
    NQPath page;
    page.Rect(0, 0, page_.width, page_.height);
    // The middle stop's alpha is scaled by the call's alpha. FillPath then adds the clips and the
    // group alpha, with the rectangle in page space and an identity CTM.
    NQPaint paint = NQPaint::Solid(shading.stops[shading.stops.size() / 2].color);
    paint.color.alpha *= alpha;
    FillPath(page, NQMatrix(), NQ_FILL_NONZERO, paint);
}

}  // namespace zod::ofdwriter
