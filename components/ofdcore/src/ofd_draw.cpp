/*
 * Draws OFD pages into an INQContentDevice. RunPage is the entry point: under the package's
 * recursive mutex it sorts the page's layers by LayerRank and walks their units with a Walker. It
 * then draws the page's seals and annotation appearances, all between the device's BeginPage and
 * EndPage. The Walker pushes each unit's clips, resolves colours through PaintFrom and the
 * DrawParam chain, draws paths, text runs, images and composites, and pops the clips again.
 * DrawResources, one per OfdDocument, caches resource elements by ID and package entry bytes
 * across runs. A seal whose picture is itself an OFD package goes through RunSealPackage and
 * RunModelPage into a NestedDevice that forwards to the outer device.
 */
#include "ofd_draw.h"

#include <algorithm>
#include <cmath>

#include "imaging/image_decode.h"
#include "ofd/xml.h"
#include "ofd_dom.h"
#include "ofd_draw_paint.h"
#include "seal/seal_picture.h"

namespace ofdcore {

using ofd::AttrText;
using ofd::GraphicObject;
using ofd::ObjKind;

namespace {

// Warn forwards at most this many distinct texts per walker; new texts after that, and all
// repeats, are dropped.
constexpr size_t kMaxWarnings = 20;
// DrawResources stops caching entry bytes once their total would pass 128 MiB. Such entries are
// still returned, but they are read again on the next request.
constexpr uint64_t kMaxCachedBytes = 128ull << 20;
// DrawSeal runs a seal's OFD picture only while the walker's depth is below this. The nested run,
// and the pattern cells walked inside it, get depth + 1.
constexpr int kMaxSealDepth = 2;
// Paths and images are clipped to their boundary grown by this margin (mm): real files draw strokes and
// curves a little outside the boxes they declare, and a strict clip would cut them off.
constexpr double kBoundaryMargin = 1.0;

// Hashes bytes FNV-1a style, XOR then multiply for each byte, to key fonts and images so that
// identical bytes share a key. Font passes a different start value for name-based keys, so these
// start from another state than byte-based ones.
uint64_t Fnv1a(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Walks units into a device. `base` maps the page's space to the device's page space (identity for a
// page, a box-to-box map for a seal's own page).
class Walker {
public:
    // res is shared with the walkers that pattern cells create. sealDepth counts the OFD seal
    // packages this walk is nested in: 0 for a page run by RunPage.
    Walker(DrawResources& res, INQContentDevice* device, const NQMatrix& base, int sealDepth)
        : res_(res), dev_(device), base_(base), sealDepth_(sealDepth) {}

    // Draws units in order, each placed by parentToPage. Cancellation is checked before each unit
    // and latched in stopped_. Once the device reports it, this call and every later Units call
    // return at once, and RunPage skips seals and annotations.
    void Units(const std::vector<const GraphicObject*>& units, const ofd::Matrix& parentToPage) {
        for (const GraphicObject* o : units) {
            // The assignment records the device's answer, so IsCancelled is no longer asked once
            // it has said yes.
            if (stopped_ || (stopped_ = dev_->IsCancelled())) return;
            Unit(*o, parentToPage);
        }
    }
    // The set both drops repeats and counts distinct texts against kMaxWarnings, so the 21st
    // distinct warning and any after it are dropped without being logged.
    void Warn(const std::string& text) {
        if (warned_.size() >= kMaxWarnings || !warned_.insert(text).second) return;
        LogDebug("RunContent: %s", text.c_str());
        dev_->Warning(text.c_str());
    }
    bool Stopped() const { return stopped_; }
    void DrawSeals(OfdDocument& doc, uint32_t pageId);
    void DrawAnnotations(OfdPage& page);

private:
    // Object-to-page matrices are converted to device form and combined with base_, so a seal's
    // own page lands on the outer page; for RunPage, base_ is the identity.
    NQMatrix Map(const ofd::Matrix& m) const { return base_.Concat(ToDevice(m)); }
    void Unit(const GraphicObject& o, const ofd::Matrix& parentToPage);
    int PushClips(const GraphicObject& o, const ofd::Matrix& parentToPage);
    void Path(const GraphicObject& o, const ParamChain& chain, float alpha);
    void Text(const GraphicObject& o, const ParamChain& chain, float alpha);
    void Image(const GraphicObject& o, float alpha);
    NQPaint Paint(pugi::xml_node color, const NQMatrix& toPage, float alpha);
    NQFontRef Font(uint32_t id);
    void DrawSeal(const ofd::Signature& sig, const ofd::StampAnnot& stamp);

    DrawResources& res_;
    INQContentDevice* dev_;
    NQMatrix base_;
    int sealDepth_;
    bool stopped_ = false;
    std::set<std::string> warned_;
    // Fonts resolved by this walker, keyed by resource ID. Entries that fell back to a system font
    // are kept too, so each ID is looked up once per walk.
    std::map<uint32_t, NQFontRef> fonts_;
};

// PaintFrom does the work; only a warning it leaves is reported here. The cell runner may be
// called by the device after this walk returns, so it takes the package lock itself and builds and
// walks the cell's objects with a fresh walker on the device it is given.
NQPaint Walker::Paint(pugi::xml_node color, const NQMatrix& toPage, float alpha) {
    std::string warning;
    DrawResources& res = res_;
    ofd::Document& doc = res_.Doc();
    NQMatrix base = base_;
    int depth = sealDepth_;
    // A pattern's cell is run when the device paints it, maybe after this walk: it takes the lock again
    // and walks the cell's units with a walker of its own.
    CellRunner runCell = [&res, &doc, base, depth](pugi::xml_node cell, INQContentDevice* device) {
        // The mutex is recursive, so this works even when the device draws the cell during the
        // outer run on the same thread.
        std::lock_guard<std::recursive_mutex> lock(doc.Owner().Mutex());
        std::vector<GraphicObject> objs;
        for (pugi::xml_node c = cell.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            std::string error;
            // Build errors are ignored; every element child becomes an object, while text and
            // comment nodes are skipped.
            objs.push_back(doc.BuildObject(nullptr, c, ofd::Matrix{}, &error));
        }
        std::vector<const GraphicObject*> units;
        // Pointers are taken only after objs is complete, so no later push_back can move the
        // objects they point at.
        for (const GraphicObject& o : objs) units.push_back(&o);
        Walker cellWalker(res, device, NQMatrix{}, depth);
        cellWalker.Units(units, ofd::Matrix{});
    };
    NQPaint paint = PaintFrom(res_, color, toPage, alpha, runCell, &warning);
    (void)base;
    if (!warning.empty()) Warn(warning);
    return paint;
}

// Pushes one device clip per Clip element that yields any path ops and returns how many, so Unit
// pops exactly that many. The transforms nest as shape CTM, then shape boundary offset, then area
// CTM, then unit boundary offset, then parentToPage. Example: unit boundary at (10,20), no CTMs,
// shape Boundary (1,2,5,5) with no path data: the rectangle 0..5 lands at page (11,22)-(16,27)
// under an identity parent.
int Walker::PushClips(const GraphicObject& o, const ofd::Matrix& parentToPage) {
    int pushed = 0;
    // The document's coordinate limit bounds every matrix, box and path parsed here; values past
    // it are rejected by the parsers.
    const double lim = res_.Doc().Owner().limits().maxCoordinate;
    const ofd::Matrix objOrigin = ofd::Matrix{1, 0, 0, 1, o.boundary.x, o.boundary.y}.Then(parentToPage);
    for (pugi::xml_node clip = ofd::Child(o.node, "Clips").first_child(); clip; clip = clip.next_sibling()) {
        if (!ofd::Is(clip, "Clip")) continue;
        // The areas of one clip add up; separate clips intersect.
        NQPath path;
        for (pugi::xml_node area = clip.first_child(); area; area = area.next_sibling()) {
            if (!ofd::Is(area, "Area")) continue;
            ofd::Matrix areaToPage = objOrigin;
            // A missing or unparsable CTM leaves the area at the unit's origin.
            if (auto m = ofd::ParseMatrix(AttrText(area, "CTM"), lim)) areaToPage = m->Then(objOrigin);
            pugi::xml_node shape = ofd::Child(area, "Path");
            if (!shape) {
                shape = ofd::Child(area, "Text");
                // No path is built from a Text area, so it falls through to the boundary rectangle
                // below.
                if (shape) Warn("Text clip area drawn as its boundary");
            }
            if (!shape) continue;
            ofd::Matrix shapeToPage = areaToPage;
            auto b = ofd::ParseBox(AttrText(shape, "Boundary"), lim);
            if (b) shapeToPage = ofd::Matrix{1, 0, 0, 1, b->x, b->y}.Then(areaToPage);
            if (auto m = ofd::ParseMatrix(AttrText(shape, "CTM"), lim)) shapeToPage = m->Then(shapeToPage);
            NQPath local =
                ofd::Is(shape, "Path") ? BuildPath(ofd::ChildText(shape, "AbbreviatedData"), lim) : NQPath{};
            // A shape with no usable path data but with a boundary clips to that box in its own
            // space.
            if (local.ops.empty() && b) local.Rect(0, 0, b->w, b->h);
            // Areas may have different transforms: the union is built in page space.
            for (NQPathOp op : local.ops) {
                // Each op holds three point pairs, and all three are transformed whether the op
                // uses them or not.
                for (int i = 0; i < 6; i += 2) shapeToPage.Apply(op.pts[i], op.pts[i + 1]);
                path.ops.push_back(op);
            }
        }
        // A clip with no geometry is skipped instead of pushed, and it is not counted for popping.
        if (path.ops.empty()) continue;
        // The path is already in page space, so only base_ is applied.
        dev_->PushClipPath(path, base_, NQ_FILL_NONZERO);
        ++pushed;
    }
    return pushed;
}

// Order matters: visibility and alpha first, then clips, then drawing, then clips popped in
// reverse. Alpha is 0..255 scaled to 0..1, e.g. 128 gives about 0.502. A unit whose alpha is 0 or
// less is skipped with all its children and pushes no clip.
void Walker::Unit(const GraphicObject& o, const ofd::Matrix& parentToPage) {
    if (!o.visible) return;
    float alpha = static_cast<float>(std::clamp(o.alpha, 0, 255)) / 255.0f;
    if (alpha <= 0) return;
    int clips = o.hasClips ? PushClips(o, parentToPage) : 0;
    // Paths and images stay inside their boundary (with a margin); degenerate boxes clip nothing.
    bool boxClip = (o.kind == ObjKind::Path || o.kind == ObjKind::Image) && !o.boundary.Empty();
    if (boxClip) {
        const double m = kBoundaryMargin;
        dev_->PushClipRect({o.boundary.x - m, o.boundary.y - m, o.boundary.w + 2 * m, o.boundary.h + 2 * m},
                           Map(parentToPage));
    }
    // Draw parameters are looked up on the unit itself first, then along its DrawParam chain.
    ParamChain chain = MakeChain(res_, o.node, o.drawParam);
    switch (o.kind) {
        case ObjKind::Path:
            Path(o, chain, alpha);
            break;
        case ObjKind::Text:
            Text(o, chain, alpha);
            break;
        case ObjKind::Image:
            Image(o, alpha);
            break;
        case ObjKind::Composite: {
            // Warns only when a composite has no children and names an ID that is not among the
            // resource elements; otherwise empty composites draw nothing silently.
            if (o.children.empty() && o.resourceId && !res_.Element(o.resourceId))
                Warn("Composite unit(" + std::to_string(o.resourceId) + ") is missing");
            // Below full alpha the children draw inside one group that carries the alpha, so it is
            // applied once to their combined result; they are placed by the composite's own
            // toPage.
            bool group = alpha < 1;
            if (group) dev_->BeginGroup(alpha, NQ_BLEND_NORMAL);
            std::vector<const GraphicObject*> units;
            for (const GraphicObject& c : o.children) units.push_back(&c);
            Units(units, o.toPage);
            if (group) dev_->EndGroup();
            break;
        }
        default:
            break;
    }
    // The box clip was pushed last, so it is popped first, then the unit's clips.
    if (boxClip) dev_->PopClip();
    for (int i = 0; i < clips; ++i) dev_->PopClip();
}

// Builds the path and draws fill before stroke with the same matrix. A fill is asked for only when
// doFill is set, and an absent FillColor gives an empty paint, so nothing is filled. A stroke
// without StrokeColor is solid black at the unit's alpha.
void Walker::Path(const GraphicObject& o, const ParamChain& chain, float alpha) {
    NQPath path = BuildPath(o.pathData, res_.Doc().Owner().limits().maxCoordinate);
    if (path.ops.empty()) return;
    NQMatrix ctm = Map(o.toPage);
    bool fill = o.doFill, stroke = o.doStroke;
    NQPaint fillPaint = fill ? Paint(chain.Child("FillColor"), ctm, alpha) : NQPaint{};
    NQPaint strokePaint;
    if (stroke) {
        pugi::xml_node sc = chain.Child("StrokeColor");
        strokePaint = sc ? Paint(sc, ctm, alpha) : NQPaint::Solid(NQColor::Rgb(0, 0, 0, alpha));
    }
    if (fillPaint.kind != NQ_PAINT_NONE)
        dev_->FillPath(path, ctm, o.evenOdd ? NQ_FILL_EVENODD : NQ_FILL_NONZERO, fillPaint);
    if (strokePaint.kind != NQ_PAINT_NONE)
        dev_->StrokePath(path, ctm, StrokeFrom(chain, o.lineWidth), strokePaint);
}

// Resolves a font resource to a device font and caches it per ID. An embedded program is read
// through the shared byte cache and keyed by its bytes; without one the key hashes name, family
// and style letters. For example, name "A", family "B", bold gives the text "A\nBB". A missing
// resource or file warns and keeps only what is known.
NQFontRef Walker::Font(uint32_t id) {
    auto cached = fonts_.find(id);
    if (cached != fonts_.end()) return cached->second;
    NQFontRef f;
    const auto& fonts = res_.Doc().Res().fonts;
    auto it = fonts.find(id);
    if (it == fonts.end()) {
        Warn("Font(" + std::to_string(id) + ") is missing; a system font is used");
    } else {
        const ofd::FontRes& r = it->second;
        f.fontName = r.name;
        f.familyName = r.family;
        f.charset = r.charset;
        f.bold = r.bold, f.italic = r.italic, f.serif = r.serif, f.fixedWidth = r.fixedWidth;
        if (!r.file.empty()) {
            std::string error;
            f.program = res_.Bytes(r.file, &error);
            if (!f.program)
                Warn("Font(" + std::to_string(id) + ") file is missing (" + error +
                     "); a system font is used");
        }
    }
    if (f.program) {
        f.key = Fnv1a(f.program->data(), f.program->size());
    } else {
        std::string name = f.fontName + "\n" + f.familyName + (f.bold ? "B" : "") + (f.italic ? "I" : "") +
                           (f.serif ? "S" : "") + (f.fixedWidth ? "F" : "");
        f.key = Fnv1a(name.data(), name.size(), 7);
    }
    fonts_[id] = f;
    return f;
}

// Builds one text run. Size falls back to 3.528 and horizontal scale to 1; weight is clamped to
// 100..900. Unlike a path, a text's fill defaults to black when FillColor is absent. Its stroke
// paint stays empty without StrokeColor.
void Walker::Text(const GraphicObject& o, const ParamChain& chain, float alpha) {
    if (o.codes.empty()) return;
    NQTextRun run;
    run.font = Font(o.font);
    run.size = o.size > 0 ? o.size : 3.528;
    run.hScale = o.hscale > 0 ? o.hscale : 1;
    run.weight = std::clamp(o.weight, 100, 900);
    run.italic = o.italic;
    run.readDirection = o.readDirection;
    run.charDirection = o.charDirection;
    run.ctm = Map(o.toPage);
    run.fill = o.doFill;
    run.stroke = o.doStroke;
    pugi::xml_node fc = chain.Child("FillColor");
    run.fillPaint = fc ? Paint(fc, run.ctm, alpha) : NQPaint::Solid(NQColor::Rgb(0, 0, 0, alpha));
    if (run.stroke) {
        pugi::xml_node sc = chain.Child("StrokeColor");
        run.strokePaint = sc ? Paint(sc, run.ctm, alpha) : NQPaint{};
        run.strokeState = StrokeFrom(chain, o.lineWidth);
    }
    // Every code point of the object with its place; glyph transforms count positions across all codes.
    struct Code {
        char32_t cp;
        double x, y;
    };
    std::vector<Code> codes;
    // Places every code point. With x=10 and dx [2], "abc" lands at 10, 12, 14, because the last
    // delta repeats. With no dx and no dy at size 4 and hScale 1, "ab" lands at 10 and 12. Code
    // points below 0x2E80 advance half the size and others advance a full size. When only dy is
    // given, x stays put.
    for (const ofd::TextCode& tc : o.codes) {
        std::u32string chars = ofd::Utf8ToU32(tc.text);
        double x = tc.x, y = tc.y;
        // Caps the object at one million code points in all, across every TextCode.
        for (size_t k = 0; k < chars.size() && codes.size() < 1000000; ++k) {
            if (k > 0) {
                // Too few deltas: the last one repeats. None at all: an estimate of the glyph's advance.
                if (!tc.dx.empty())
                    x += tc.dx[std::min(k - 1, tc.dx.size() - 1)];
                else if (tc.dy.empty())
                    x += (chars[k - 1] < 0x2E80 ? 0.5 : 1.0) * run.size * run.hScale;
                if (!tc.dy.empty()) y += tc.dy[std::min(k - 1, tc.dy.size() - 1)];
            }
            codes.push_back({chars[k], x, y});
        }
    }
    // at[i] holds the transform that starts at code i. A later transform at the same position
    // replaces an earlier one. Transforms out of range, with no count or with no glyphs are
    // ignored.
    std::vector<const ofd::GlyphTransform*> at(codes.size(), nullptr);
    for (const ofd::GlyphTransform& t : o.transforms)
        if (t.codePosition >= 0 && static_cast<size_t>(t.codePosition) < codes.size() && t.codeCount > 0 &&
            !t.glyphs.empty())
            at[static_cast<size_t>(t.codePosition)] = &t;
    // Each step takes one code, or codeCount codes (cut to what remains) when a transform starts
    // there. Their UTF-8 text is appended, and begin and length are its byte span in run.text.
    for (size_t i = 0; i < codes.size();) {
        const ofd::GlyphTransform* t = at[i];
        size_t count = t ? std::min<size_t>(static_cast<size_t>(t->codeCount), codes.size() - i) : 1;
        uint32_t begin = static_cast<uint32_t>(run.text.size());
        for (size_t k = 0; k < count; ++k) run.text += ofd::U32ToUtf8(std::u32string(1, codes[i + k].cp));
        uint32_t length = static_cast<uint32_t>(run.text.size()) - begin;
        if (!t) {
            // Without a transform, the glyph is chosen from the code point (glyph 0, flag false).
            run.glyphs.push_back({0, false, codes[i].cp, codes[i].x, codes[i].y, begin, length});
        } else {
            // Emits min(glyph count, max(1, GlyphCount)) glyphs. The first owns the whole text
            // span and the rest get an empty span at its end. Glyph g sits at code min(g,
            // count-1); e.g. two codes with three glyphs place them at codes i, i+1, i+1.
            size_t n = std::min<size_t>(t->glyphs.size(), static_cast<size_t>(std::max(1, t->glyphCount)));
            for (size_t g = 0; g < n; ++g) {
                const Code& c = codes[i + std::min(g, count - 1)];
                run.glyphs.push_back({t->glyphs[g], true, c.cp, c.x, c.y, g == 0 ? begin : begin + length,
                                      g == 0 ? length : 0});
            }
        }
        i += count;
    }
    if (!run.glyphs.empty()) dev_->DrawText(run);
}

// Reads the image and an optional mask through the byte cache and sniffs each format from its
// bytes. A missing image warns and draws nothing. A missing mask warns, and the image is drawn
// without it. The key hashes the image bytes only.
void Walker::Image(const GraphicObject& o, float alpha) {
    auto picture = [&](uint32_t id, std::string& format) -> std::shared_ptr<const std::vector<uint8_t>> {
        const auto& media = res_.Doc().Res().media;
        auto it = media.find(id);
        if (it == media.end() || it->second.file.empty()) {
            Warn("Image(" + std::to_string(id) + ") is missing");
            return nullptr;
        }
        std::string error;
        auto bytes = res_.Bytes(it->second.file, &error);
        if (!bytes) {
            Warn("Image(" + std::to_string(id) + ") file is missing (" + error + ")");
            return nullptr;
        }
        format = zod::imaging::SniffFormat(bytes->data(), bytes->size());
        return bytes;
    };
    NQImage image;
    image.data = picture(o.resourceId, image.format);
    if (!image.data) return;
    image.key = Fnv1a(image.data->data(), image.data->size());
    if (auto mask = ofd::AttrId(o.node, "ImageMask")) image.mask = picture(*mask, image.maskFormat);
    image.alpha = alpha;
    dev_->DrawImage(image, Map(o.toPage));
}

// Each visible annotation with an appearance is drawn as its own part, tagged with its ID. The
// loop stops between annotations once cancelled, but EndPart still follows a part whose units
// stopped partway.
void Walker::DrawAnnotations(OfdPage& page) {
    for (size_t i = 0; i < page.AnnotTotal() && !stopped_; ++i) {
        OfdAnnot* annot = page.AnnotAt(i);
        if (!annot || !annot->Info().visible) continue;
        auto* ap = static_cast<OfdAppearance*>(annot->Appearance());
        if (!ap) continue;
        std::vector<const GraphicObject*> units;
        for (size_t k = 0; k < ap->ObjectCount(); ++k) units.push_back(&CoreOf(ap->ObjectAt(k)).Obj());
        dev_->BeginPart(NQ_PART_ANNOTATION, annot->Info().id);
        Units(units, ap->ToPage());
        dev_->EndPart(NQ_PART_ANNOTATION);
    }
}

// Draws a stamp of any signature when it is on this page and has a non-empty boundary, until
// cancelled.
void Walker::DrawSeals(OfdDocument& doc, uint32_t pageId) {
    for (const ofd::Signature& sig : doc.Model().Signatures())
        for (const ofd::StampAnnot& stamp : sig.stamps)
            if (stamp.pageRef == pageId && !stamp.boundary.Empty() && !stopped_) DrawSeal(sig, stamp);
}

// Takes the picture from the signed value file first, then from the seal file; the first that
// extracts wins. The error of a failed try is kept for the warning. Part, clip, multiply group,
// drawing, group end, clip pop and part end nest in that order so the device stays balanced.
void Walker::DrawSeal(const ofd::Signature& sig, const ofd::StampAnnot& stamp) {
    const std::string what = "Seal of signature(" + std::to_string(sig.id) + ")";
    zod::seal::SealPicture picture;
    std::string error;
    bool found = false;
    for (const std::string& file : {sig.signedValueFile, sig.sealFile}) {
        if (file.empty() || found) continue;
        auto bytes = res_.Bytes(file, &error);
        if (bytes) found = zod::seal::ExtractSealPicture(bytes->data(), bytes->size(), picture, &error);
    }
    if (!found || picture.data.empty()) {
        Warn(what + " skipped: " + (error.empty() ? "no picture" : error));
        return;
    }
    // The stamp's Clip (relative to its boundary) shows part of the seal, as on a riding seal.
    std::optional<ofd::Box> clip;
    std::string e;
    // The clip is read from the signature's XML again. A StampAnnot matches when both its PageRef
    // and its parsed Boundary equal the stamp's; the first match ends the search.
    if (ofd::XmlPart* part = sig.path.empty() ? nullptr : res_.Doc().Owner().Xml(sig.path, &e))
        for (pugi::xml_node a = ofd::Child(part->Root(), "SignedInfo").first_child(); a; a = a.next_sibling())
            // Stamp IDs are not always numbers ("s002"): the page and the box identify the stamp.
            if (ofd::Is(a, "StampAnnot") && ofd::AttrId(a, "PageRef").value_or(0) == stamp.pageRef &&
                ofd::ParseBox(AttrText(a, "Boundary")) == stamp.boundary) {
                clip = ofd::ParseBox(AttrText(a, "Clip"));
                break;
            }
    const ofd::Box& b = stamp.boundary;
    dev_->BeginPart(NQ_PART_SEAL, sig.id);
    // The clip is relative to the boundary: boundary x 10 with clip x 5 and w 20 shows page x
    // 15..35.
    if (clip && !clip->Empty()) dev_->PushClipRect({b.x + clip->x, b.y + clip->y, clip->w, clip->h}, base_);
    // Multiply blending lets content under the seal show through its light parts.
    dev_->BeginGroup(1, NQ_BLEND_MULTIPLY);
    std::string type = ofd::ToLowerAscii(picture.type);
    if (type == "ofd") {
        // Stops at kMaxSealDepth, with its own message when RunSealPackage left no error.
        if (sealDepth_ >= kMaxSealDepth ||
            !RunSealPackage(picture.data, b, base_, dev_, sealDepth_ + 1, &error))
            Warn(what + " skipped: " + (error.empty() ? "seals nest too deeply" : error));
    } else {
        NQImage image;
        image.data = std::make_shared<const std::vector<uint8_t>>(std::move(picture.data));
        image.format = zod::imaging::SniffFormat(image.data->data(), image.data->size());
        image.key = Fnv1a(image.data->data(), image.data->size());
        // Maps the unit square onto the boundary: box (10,20,40,40) sends (0,0) to (10,20) and
        // (1,1) to (50,60).
        dev_->DrawImage(image, base_.Concat(NQMatrix{b.w, 0, 0, b.h, b.x, b.y}));
    }
    dev_->EndGroup();
    if (clip && !clip->Empty()) dev_->PopClip();
    dev_->EndPart(NQ_PART_SEAL);
}

// Drawing order of a layer: Background, Body, Foreground; at one level a template's layers come first.
int LayerRank(const std::string& order, bool fromTemplate) {
    // Ranks run from 0 to 5. For example, a template Body layer gets 1*2+0 = 2, an own Body layer
    // 3, and an own Foreground layer 5. Any unknown order counts as Body.
    int level = order == "Background" ? 0 : order == "Foreground" ? 2 : 1;
    return level * 2 + (fromTemplate ? 0 : 1);
}

}  // namespace

// Rebuilds only when the number of resource parts changes. elements_ is never cleared, and emplace
// keeps the first element seen for a duplicate ID. Elements are taken two levels below each part's
// root, i.e. the children of its groups. With no parts the check never holds, so the document root
// is read again on every call.
void DrawResources::Index() {
    const ofd::Resources& r = doc_.Res();
    if (indexedParts_ == r.parts.size() && indexedParts_ > 0) return;
    indexedParts_ = r.parts.size();
    std::string error;
    for (const std::string& name : r.parts) {
        ofd::XmlPart* part = doc_.Owner().Xml(name, &error);
        if (!part) continue;
        for (pugi::xml_node group = part->Root().first_child(); group; group = group.next_sibling())
            for (pugi::xml_node e = group.first_child(); e; e = e.next_sibling())
                if (auto id = ofd::AttrId(e, "ID")) elements_.emplace(*id, e);
    }
    if (ofd::XmlPart* docXml = doc_.Owner().Xml(doc_.RootPath(), &error))
        defaultCs_ =
            ofd::ParseId(ofd::ChildText(ofd::Child(docXml->Root(), "CommonData"), "DefaultCS")).value_or(0);
}

uint32_t DrawResources::DefaultColorSpace() {
    Index();
    return defaultCs_;
}

pugi::xml_node DrawResources::Element(uint32_t id) {
    Index();
    auto it = elements_.find(id);
    return it == elements_.end() ? pugi::xml_node() : it->second;
}

// Returns the cached copy when there is one. Failed entries are remembered, so they are not read
// again; later requests get a generic error. A successful read is cached only while the total
// stays within kMaxCachedBytes; otherwise the caller's copy is the only one.
std::shared_ptr<const std::vector<uint8_t>> DrawResources::Bytes(const std::string& entry,
                                                                 std::string* error) {
    auto it = bytes_.find(entry);
    if (it != bytes_.end()) return it->second;
    if (failed_.count(entry)) {
        *error = "cannot read " + entry;
        return nullptr;
    }
    auto data = std::make_shared<std::vector<uint8_t>>();
    if (!doc_.Owner().Read(entry, *data, error)) {
        failed_.insert(entry);
        return nullptr;
    }
    if (cachedBytes_ + data->size() <= kMaxCachedBytes) {
        cachedBytes_ += data->size();
        bytes_[entry] = data;
    }
    return data;
}

// Holds the package lock for the whole run and uses a fresh DrawResources, so nothing is cached
// between calls. Layers are drawn in file order, with no template ranking. A device that declines
// BeginPage still counts as success.
bool RunModelPage(ofd::Document& doc, size_t index, const NQMatrix& base, INQContentDevice* device, int depth,
                  std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(doc.Owner().Mutex());
    std::unique_ptr<ofd::PageContent> pc = doc.ParsePage(index, error);
    if (!pc) return false;
    NQDevicePage info;
    info.pageIndex = static_cast<int>(index);
    info.width = pc->area.w, info.height = pc->area.h;
    info.box = {pc->area.x, pc->area.y, pc->area.w, pc->area.h};
    if (!device->BeginPage(info)) return true;
    DrawResources res(doc);
    Walker walker(res, device, base, depth);
    std::vector<const ofd::Layer*> layers;
    for (const ofd::Layer& l : pc->layers) layers.push_back(&l);
    for (const ofd::Layer* l : layers) {
        std::vector<const GraphicObject*> units;
        for (const GraphicObject& o : l->objects) units.push_back(&o);
        walker.Units(units, ofd::Matrix{});
    }
    device->EndPage();
    return true;
}

namespace {

// Receives a nested run inside the outer one: the outer device already began its page.
class NestedDevice : public INQContentDevice {
public:
    explicit NestedDevice(INQContentDevice* outer) : outer_(outer) {}
    // The outer device already began its page, so a nested page start is always accepted and its
    // end does nothing; all drawing, clips and groups pass straight through.
    bool BeginPage(const NQDevicePage&) override { return true; }
    void EndPage() override {}
    void FillPath(const NQPath& p, const NQMatrix& m, NQFillRule r, const NQPaint& paint) override {
        outer_->FillPath(p, m, r, paint);
    }
    void StrokePath(const NQPath& p, const NQMatrix& m, const NQStrokeState& s,
                    const NQPaint& paint) override {
        outer_->StrokePath(p, m, s, paint);
    }
    void PushClipPath(const NQPath& p, const NQMatrix& m, NQFillRule r) override {
        outer_->PushClipPath(p, m, r);
    }
    void PushClipRect(const NQDeviceRect& r, const NQMatrix& m) override { outer_->PushClipRect(r, m); }
    void PopClip() override { outer_->PopClip(); }
    void BeginGroup(float a, NQBlendMode b) override { outer_->BeginGroup(a, b); }
    void EndGroup() override { outer_->EndGroup(); }
    void DrawText(const NQTextRun& run) override { outer_->DrawText(run); }
    void DrawImage(const NQImage& image, const NQMatrix& m) override { outer_->DrawImage(image, m); }
    void FillShading(const NQShading& s, float a) override { outer_->FillShading(s, a); }
    bool IsCancelled() override { return outer_->IsCancelled(); }
    void Warning(const char* text) override { outer_->Warning(text); }

private:
    INQContentDevice* outer_;
};

}  // namespace

// Fits the first page's box onto target, scaling each axis on its own. Box (0,0,100,50) onto
// target (10,20,40,40) gives scales 0.4 and 0.8 and offset (10,20), so (100,50) lands on (50,60).
bool RunSealPackage(const std::vector<uint8_t>& bytes, const ofd::Box& target, const NQMatrix& toPage,
                    INQContentDevice* device, int depth, std::string* error) {
    std::unique_ptr<ofd::Package> pkg = ofd::Package::Open(bytes, CurrentLimits(), error);
    ofd::Document* doc = pkg ? pkg->Doc(0) : nullptr;
    if (!doc || doc->PageCount() == 0) {
        // Keeps an error that Open already set and supplies one only when it did not.
        if (error->empty()) *error = "the seal's OFD picture has no page";
        return false;
    }
    ofd::Box box;
    if (!doc->PageBox(0, box, error) || box.Empty()) return false;
    NQMatrix fit{target.w / box.w,
                 0,
                 0,
                 target.h / box.h,
                 target.x - box.x * target.w / box.w,
                 target.y - box.y * target.h / box.h};
    NestedDevice nested(device);
    return RunModelPage(*doc, 0, toPage.Concat(fit), &nested, depth, error);
}

// Content parse failures end the run with their code, while annotation load failures are ignored.
// The page box starts at the origin. A device that declines BeginPage gets NQ_OK and nothing is
// drawn.
NQErrorCode RunPage(OfdPage& page, INQContentDevice* device, uint32_t flags) {
    if (!device) return NQ_ERR_INVALID_PARAM;
    if (!page.IsValid()) return NQ_ERR_LOAD_PAGE;
    if (flags & NQ_RUN_CONTENT) {
        NQErrorCode rc = page.ParseContent();
        if (NQFailed(rc)) return rc;
    }
    if (flags & NQ_RUN_ANNOTATIONS) page.LoadAnnot();  // a page whose annotations fail still draws
    OfdDocument& doc = *page.Doc();
    std::lock_guard<std::recursive_mutex> lock(doc.Model().Owner().Mutex());
    NQDevicePage info;
    info.pageIndex = page.PageIndex();
    info.width = page.Width();
    info.height = page.Height();
    info.box = {0, 0, info.width, info.height};
    if (!device->BeginPage(info)) return NQ_OK;
    Walker walker(doc.DrawRes(), device, NQMatrix{}, 0);
    if (flags & NQ_RUN_CONTENT) {
        std::map<uint32_t, std::string> templateOrder;
        for (const auto& [id, order] : page.TemplateOrder()) templateOrder.emplace(id, order);
        std::vector<std::pair<int, OfdLayer*>> layers;
        for (size_t i = 0; i < page.LayerTotal(); ++i) {
            OfdLayer* l = page.LayerAt(i);
            const ofd::Layer& info = l->Info();
            auto t = templateOrder.find(info.templateId);
            // A template layer takes its order from the page's template entry when one exists,
            // else its own type, e.g. a Body layer of a template listed as Foreground gets rank 4.
            std::string order = info.fromTemplate && t != templateOrder.end() ? t->second : info.type;
            layers.emplace_back(LayerRank(order, info.fromTemplate), l);
        }
        // The stable sort keeps the page's layer order within one rank.
        std::stable_sort(layers.begin(), layers.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [rank, layer] : layers) {
            auto* ap = static_cast<OfdAppearance*>(layer->Appearance());
            std::vector<const GraphicObject*> units;
            for (size_t k = 0; k < ap->ObjectCount(); ++k) units.push_back(&CoreOf(ap->ObjectAt(k)).Obj());
            walker.Units(units, ap->ToPage());
        }
    }
    // Seals lie over the content and under the annotations.
    if ((flags & NQ_RUN_SEALS) && !walker.Stopped()) walker.DrawSeals(doc, page.PageID());
    if ((flags & NQ_RUN_ANNOTATIONS) && !walker.Stopped()) walker.DrawAnnotations(page);
    device->EndPage();
    return NQ_OK;
}

NQErrorCode OfdPage::RunContent(INQContentDevice* device, uint32_t flags) {
    return RunPage(*this, device, flags);
}

// Created on first use under the lock and kept with the document, so every run of its pages shares
// one cache.
DrawResources& OfdDocument::DrawRes() {
    std::lock_guard<std::recursive_mutex> lock(model_->Owner().Mutex());
    if (!drawRes_) drawRes_ = std::make_unique<DrawResources>(*model_);
    return *drawRes_;
}

}  // namespace ofdcore
