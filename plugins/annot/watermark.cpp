/*
 * Adds, redraws and removes the plugin's watermark annotations and redraws highlights. An add
 * first reads and checks every parameter (TextSpec, Layout, sizes), then loads all chosen pages,
 * so bad input fails before anything changes. For each page, NewWatermark inserts an annotation
 * that carries its parameters as strings. LayOut then turns the content box with Rotate, places
 * the boxes with Place and calls a DrawMark to fill the appearance. AddedAnnots removes the
 * annotations added so far when any step throws, and the redraw functions read the stored
 * parameters back through ParametersJson, so names written by StoreLayout and TextParameters must
 * match what ReadLayout and ReadTextSpec read.
 */
#include "watermark.h"

#include <zodedado/ig_annot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

#include "plugin_common.h"

namespace zod::annotplugin {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Cap on the marks one tiled page may get, checked in Place before any box is made.
constexpr int kMaxTiles = 400;
constexpr double kAscent = 0.88;     // baseline below the top of a line, in font sizes
constexpr double kLineHeight = 1.2;  // distance of baselines, in font sizes

// Where and how a mark goes on a page.
struct Layout {
    // The defaults used when the parameters omit a member: opacity 0.3, no turn, centred, 10 mm
    // margin, 20 mm gaps between tiles.
    double opacity = 0.3;
    double angle = 0;
    std::string position = "Center";
    double margin = 10;
    // Set when either X or Y is given; the other one then defaults to 0.
    bool hasXY = false;
    double x = 0, y = 0;
    bool tile = false;
    double gapX = 20, gapY = 20;
};

// Maps a w x h content box, turned by the layout's angle about its centre, into its upright bounding
// box of W x H (origin at that box's top-left corner).
struct Rotation {
    // The affine matrix a..f maps content coordinates into the bounding box, and W, H are that
    // box's size.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    double W = 0, H = 0;
};

const char* const kPositions[] = {"Center",  "Top",      "Bottom",     "Left",       "Right",
                                  "TopLeft", "TopRight", "BottomLeft", "BottomRight"};

// Four significant digits, e.g. 12.345 is stored as "12.35" and 123456 as "1.235e+05". A redraw
// reads back the rounded value.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

Layout ReadLayout(const NQJson& p) {
    Layout l;
    l.opacity = OptNumber(p, "Opacity", l.opacity);
    // Each value is checked just after it is read, so the first bad member named in the message is
    // the one that failed.
    if (l.opacity < 0 || l.opacity > 1) Fail("\"Opacity\" must be between 0 and 1");
    l.angle = OptNumber(p, "Angle", l.angle);
    if (std::fabs(l.angle) > 36000) Fail("\"Angle\" is out of range");
    l.position = OptString(p, "Position", l.position);
    // Matching is exact and case-sensitive against kPositions, e.g. "topleft" is refused.
    if (std::none_of(std::begin(kPositions), std::end(kPositions),
                     [&](const char* k) { return l.position == k; }))
        Fail("Unknown \"Position\" \"" + l.position + "\"");
    l.margin = OptNumber(p, "Margin", l.margin);
    l.hasXY = p.HasMember("X") || p.HasMember("Y");
    l.x = OptNumber(p, "X", 0);
    l.y = OptNumber(p, "Y", 0);
    l.tile = OptBool(p, "Tile", false);
    l.gapX = OptNumber(p, "GapX", l.gapX);
    l.gapY = OptNumber(p, "GapY", l.gapY);
    // X and Y are bounded by their absolute value, so they may be negative, while margin and gaps
    // may not.
    for (double v : {l.margin, l.gapX, l.gapY, std::fabs(l.x), std::fabs(l.y)})
        if (v < 0 || v > 1e5) Fail("A watermark distance is out of range");
    return l;
}

void StoreLayout(const Layout& l, std::vector<std::pair<std::string, std::string>>& out) {
    out.emplace_back("Opacity", Number(l.opacity));
    out.emplace_back("Angle", Number(l.angle));
    out.emplace_back("Position", l.position);
    out.emplace_back("Margin", Number(l.margin));
    if (l.hasXY) {
        out.emplace_back("X", Number(l.x));
        out.emplace_back("Y", Number(l.y));
    }
    // "true" and "false" are the exact texts ParametersJson turns back into a boolean.
    out.emplace_back("Tile", l.tile ? "true" : "false");
    out.emplace_back("GapX", Number(l.gapX));
    out.emplace_back("GapY", Number(l.gapY));
}

// Worked example: w 100, h 20, 90 degrees gives W 20, H 100, a 0, b -1, c 1, d 0, e 0, f 100. The
// content corner (100, 0) lands at (0, 0) and (0, 20) at (20, 100), so the turned box fills 20 x
// 100 exactly.
Rotation Rotate(double w, double h, double degrees) {
    double t = degrees * kPi / 180.0, cs = std::cos(t), sn = std::sin(t);
    // y grows downwards: a counter-clockwise turn on the page.
    Rotation r{cs, -sn, sn, cs, 0, 0, 0, 0};
    r.W = w * std::fabs(cs) + h * std::fabs(sn);
    r.H = w * std::fabs(sn) + h * std::fabs(cs);
    r.e = r.W / 2 - (r.a * w / 2 + r.c * h / 2);
    r.f = r.H / 2 - (r.b * w / 2 + r.d * h / 2);
    return r;
}

// Boxes (page space) of the marks of one page.
std::vector<CCA_GRect> Place(const Layout& l, const Rotation& r, double pageW, double pageH) {
    std::vector<CCA_GRect> boxes;
    auto box = [&](double cx, double cy) {
        boxes.emplace_back(float(cx - r.W / 2), float(cy - r.H / 2), float(cx + r.W / 2),
                           float(cy + r.H / 2));
    };
    if (l.tile) {
        // Tiling takes precedence over X/Y and Position. The grid is centred on the page with gaps
        // only between marks.
        double stepX = r.W + l.gapX, stepY = r.H + l.gapY;
        if (stepX <= 0.5 || stepY <= 0.5) Fail("The watermark is too small to tile");
        // At least one column and one row even when a mark is larger than the page. E.g. page 210
        // wide, W 60, gap 20: step 80, cols int(230 / 80) = 2, x0 = (210 - 140) / 2 + 30 = 65,
        // centres 65 and 145.
        int cols = std::max(1, int((pageW + l.gapX) / stepX)),
            rows = std::max(1, int((pageH + l.gapY) / stepY));
        // The product is taken in double so the check holds before the count is used.
        if (double(cols) * rows > kMaxTiles)
            Fail("Tiling would place " + std::to_string(cols * rows) + " marks on a page (at most " +
                 std::to_string(kMaxTiles) + "); use larger gaps");
        double x0 = (pageW - (cols * stepX - l.gapX)) / 2 + r.W / 2,
               y0 = (pageH - (rows * stepY - l.gapY)) / 2 + r.H / 2;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) box(x0 + i * stepX, y0 + j * stepY);
        return boxes;
    }
    if (l.hasXY) {
        // X and Y give the centre of the turned mark's bounding box in page coordinates, not its
        // corner.
        box(l.x, l.y);
        return boxes;
    }
    const std::string& p = l.position;
    double cx = pageW / 2, cy = pageH / 2;
    // The parts of the name decide each axis separately. E.g. A4 210 x 297, W 60, H 30, margin 10,
    // "BottomRight" gives the centre (170, 272).
    if (p.find("Left") != std::string::npos) cx = l.margin + r.W / 2;
    if (p.find("Right") != std::string::npos) cx = pageW - l.margin - r.W / 2;
    if (p.rfind("Top", 0) == 0) cy = l.margin + r.H / 2;
    if (p.rfind("Bottom", 0) == 0) cy = pageH - l.margin - r.H / 2;
    box(cx, cy);
    return boxes;
}

NQSharedPtr<NQJson> Array(std::initializer_list<double> values) {
    NQSharedPtr<NQJson> a = NQJsonFactory::CreateArray();
    for (double v : values) a->AppendDouble(v);
    return a;
}

NQSharedPtr<NQJson> ColorArray(const std::vector<double>& rgb) {
    NQSharedPtr<NQJson> a = NQJsonFactory::CreateArray();
    for (double v : rgb) a->AppendDouble(v);
    return a;
}

std::string ColorText(const std::vector<double>& rgb) {
    char buf[8];
    // Eight bytes fit "#RRGGBB" and its terminator; OptColor keeps components in 0..255, and
    // fractions are cut to int.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(rgb[0]), int(rgb[1]), int(rgb[2]));
    return buf;
}

// Draws one mark into `ap` inside `box` (relative to the annotation) with rotation r.
using DrawMark = std::function<void(IG_Appearance* ap, const CCA_GRect& box, const Rotation& r)>;

void ClearAppearance(IG_Appearance* ap) {
    while (ap->PageObjectCount() > 0) ap->RemovePageObject(ap->PageObjectCount() - 1);
}

// Sets the annotation's boundary and appearance: the marks of a w x h content box laid out on its page.
void LayOut(IG_Annot* annot, const Layout& l, double w, double h, const DrawMark& draw) {
    IG_Page* page = annot->Page();
    if (!page) Fail("The annotation has no page");
    Rotation r = Rotate(w, h, l.angle);
    std::vector<CCA_GRect> boxes = Place(l, r, page->Width(), page->Height());
    // A tiled watermark spans the whole page with one annotation. A single mark's annotation is
    // exactly its box, so that box is drawn at (0, 0).
    CCA_GRect boundary = l.tile ? CCA_GRect(0, 0, page->Width(), page->Height()) : boxes.front();
    annot->SetBoundary(boundary);
    IG_Appearance* ap = annot->Appearance();
    if (!ap) Fail("The annotation cannot hold an appearance");
    ClearAppearance(ap);
    for (CCA_GRect b : boxes) {
        // The boxes come in page space and the appearance works relative to the annotation, hence
        // the shift by the boundary's corner.
        b.Offset(-boundary.left, -boundary.top);
        draw(ap, b, r);
    }
}

IG_PageObject* NewObject(IG_Appearance* ap, G_PageObjType type, const CCA_GRect& box,
                         NQSharedPtr<NQJson> json) {
    IG_PageObject* o = ap->InsertPageObject(type, -1, false);
    if (!o) Fail("The annotation's appearance cannot take a page object");
    // The box is written into the object's JSON before FromJson, so the object takes its place
    // from there.
    json->SetMember("Boundary", NQJsonHelper::FromRectF(box));
    o->FromJson(json);
    return o;
}

// E.g. opacity 0.3 gives 76.5, rounded to 77, and 1 gives 255.
int AlphaOf(double opacity) { return int(std::lround(opacity * 255)); }

// The text mark: its lines, font and colour, and its content box.
struct TextSpec {
    std::vector<std::u32string> lines;
    std::string text, font = "SimSun";
    bool fontGiven = false;
    // Zero means none was found, and TextDrawer then names the font by FontName instead.
    unsigned fontId = 0;  // a font resource of the document to use instead of adding one
    double size = 12;
    std::vector<double> color{128, 128, 128};
    double width = 0, height = 0;
};

TextSpec ReadTextSpec(const std::string& text, const NQJson& p) {
    TextSpec s;
    if (!IsValidUtf8(text)) Fail("The watermark text is not valid UTF-8");
    std::u32string all = ToU32(text);
    // A text of only spaces, tabs and line breaks is refused, and the length limit counts code
    // points, not bytes.
    if (all.find_first_not_of(U" \t\r\n") == std::u32string::npos) Fail("The watermark text is empty");
    if (all.size() > kMaxWatermarkText)
        Fail("The watermark text is too long (" + std::to_string(all.size()) + " characters, at most " +
             std::to_string(kMaxWatermarkText) + ")");
    s.text = text;
    s.fontGiven = p.HasMember("FontName");
    s.font = OptString(p, "FontName", s.font);
    // The 200-byte limit bounds the name stored in the annotation's parameters.
    if (s.font.empty() || s.font.size() > 200) Fail("\"FontName\" must name a font");
    s.size = OptNumber(p, "FontSize", s.size);
    if (s.size < 0.5 || s.size > 500) Fail("\"FontSize\" must be between 0.5 and 500 mm");
    s.color = OptColor(p, "Color", s.color);
    std::u32string line;
    for (char32_t c : all) {
        // CR is dropped and LF splits lines, so "A\r\nB" gives the lines "A" and "B".
        if (c == U'\r') continue;
        if (c == U'\n') {
            s.lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    s.lines.push_back(line);
    for (const auto& l : s.lines) s.width = std::max(s.width, TextWidth(l, s.size));
    // Lines after the first add 1.2 sizes each, e.g. two lines at size 12 give 12 * 2.2 = 26.4.
    s.height = s.size * (1 + kLineHeight * double(s.lines.size() - 1));
    return s;
}

DrawMark TextDrawer(const TextSpec& s, const Layout& l) {
    // The spec is copied into the drawer, so the font id chosen for this page is fixed for all its
    // marks.
    return [s, alpha = AlphaOf(l.opacity)](IG_Appearance* ap, const CCA_GRect& box, const Rotation& r) {
        NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
        j->SetMember("CTM", Array({r.a, r.b, r.c, r.d, r.e, r.f}));
        if (s.fontId)
            j->SetUInt("Font", s.fontId);
        else
            j->SetString("FontName", s.font.c_str());
        j->SetDouble("Size", s.size);
        j->SetBool("Fill", true);
        j->SetMember("FillColor", ColorArray(s.color));
        j->SetInt("Alpha", alpha);
        NQSharedPtr<NQJson> codes = j->AddArray("TextCodes");
        for (size_t i = 0; i < s.lines.size(); ++i) {
            NQSharedPtr<NQJson> c = codes->AppendObject();
            // Each line is centred in the widest line's width, and its baseline sits 0.88 sizes
            // below the line's top.
            c->SetDouble("X", (s.width - TextWidth(s.lines[i], s.size)) / 2);
            c->SetDouble("Y", s.size * (kAscent + kLineHeight * double(i)));
            c->SetString("Text", ToUtf8(s.lines[i]).c_str());
            NQSharedPtr<NQJson> dx = c->AddArray("DeltaX");
            // Explicit advances match the widths used for centring, so the drawn line keeps the
            // measured size.
            for (double d : Advances(s.lines[i], s.size)) dx->AppendDouble(d);
        }
        NewObject(ap, G_PageObjText, box, j);
    };
}

// A font resource the page's text already uses under the wanted name (any Song face when the caller
// named none), so that a watermark adds no resource when the document has a fitting font: resource parts
// are often covered by signatures.
unsigned ReuseFont(IG_Page* page, const TextSpec& s) {
    for (const NQSharedPtr<NQJson>& j : TextObjects(page)) {
        std::string name = j->GetString("FontName", "").str();
        // Without a FontName from the caller, the first text object in any of these Song faces is
        // reused. A named font must match exactly. The first match in layer and object order wins.
        bool song = name == "SimSun" || name == "宋体" || name == "STSong" || name == "Songti SC";
        if (name == s.font || (!s.fontGiven && song)) return j->GetUInt("Font", 0);
    }
    return 0;
}

// Bounding box of OFD abbreviated path data (control points included); Fail when it has no point.
CCA_GRect PathExtent(const std::string& data) {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    std::vector<double> args;
    char op = 0;
    size_t commands = 0;
    auto flush = [&] {
        if (!op) return;
        size_t from = 0;
        // An arc's arguments end with its end point, and only that point is counted, since its
        // radii and flags are not coordinates. An arc with fewer than seven arguments adds no
        // point.
        if (op == 'A') from = args.size() >= 7 ? args.size() - 2 : args.size();
        // Other commands count every (x, y) pair. E.g. "M 0 0 L 10 5 Q 20 -3 30 0" spans (0, -3)
        // to (30, 5). An odd last argument is ignored.
        for (size_t i = from; i + 1 < args.size(); i += 2) {
            minX = std::min(minX, args[i]);
            maxX = std::max(maxX, args[i]);
            minY = std::min(minY, args[i + 1]);
            maxY = std::max(maxY, args[i + 1]);
        }
        args.clear();
    };
    size_t i = 0;
    while (i < data.size()) {
        char c = data[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
        } else if (std::string_view("MLQBACS").find(c) != std::string_view::npos) {
            flush();
            op = c;
            ++i;
            // The cap bounds the work on huge inputs. 'C' counts as a command even though it takes
            // no arguments.
            if (++commands > 100000) Fail("The path has too many commands");
        } else {
            char* end = nullptr;
            double v = std::strtod(data.c_str() + i, &end);
            // A number before any command letter, or a magnitude over 1e5, is refused.
            if (end == data.c_str() + i || !std::isfinite(v) || std::fabs(v) > 1e5 || !op)
                Fail("The path data is not OFD path data");
            args.push_back(v);
            i = size_t(end - data.c_str());
        }
    }
    flush();
    if (minX > maxX) Fail("The path data has no point");
    return CCA_GRect(float(minX), float(minY), float(maxX), float(maxY));
}

// Loads the chosen pages up front so that a page that cannot be loaded fails before anything changes.
std::vector<std::unique_ptr<PageUse>> LoadPages(IG_Document* doc, const NQJson& param) {
    // Each page's annotations are loaded too. The PageUse objects stay in the vector, and so stay
    // loaded, until the caller returns.
    std::vector<std::unique_ptr<PageUse>> pages;
    for (int index : SelectPages(param, doc->PageCount())) {
        pages.push_back(std::make_unique<PageUse>(doc, index));
        NQErrorCode rc = pages.back()->Get()->LoadAnnot();
        if (NQFailed(rc)) Fail("Load page(" + std::to_string(index) + ") annot error", rc);
    }
    if (pages.empty()) Fail("No page chosen for the watermark");
    return pages;
}

// Takes back the annotations added so far when an operation fails half way, so that a failure leaves the
// document as it was.
class AddedAnnots {
public:
    ~AddedAnnots() {
        // Removal runs in reverse order of adding and goes by ID, so indexes shifted by earlier
        // removals do not matter. After Commit nothing is removed.
        for (auto it = added_.rbegin(); it != added_.rend(); ++it) it->first->RemoveAnnot(it->second, false);
    }
    IG_Annot* Keep(IG_Page* page, IG_Annot* annot) {
        added_.emplace_back(page, annot->ID());
        return annot;
    }
    int Commit() {
        int n = int(added_.size());
        added_.clear();
        return n;
    }

private:
    std::vector<std::pair<IG_Page*, unsigned>> added_;
};

IG_Annot* NewWatermark(IG_Page* page, const std::string& kind,
                       const std::vector<std::pair<std::string, std::string>>& params) {
    NQSharedPtr<NQJson> options = NQJsonFactory::CreateObject();
    // The kind member is what IsOurWatermark looks for, so it separates this plugin's marks from
    // other watermark annotations.
    options->SetString("Creator", kWatermarkCreator);
    options->SetString("ModDate", NowText().c_str());
    options->SetBool("Visible", true);
    options->SetBool("Print", true);
    options->SetBool("ReadOnly", true);
    NQSharedPtr<NQJson> p = options->AddObject("Parameters");
    p->SetString(kWatermarkKind, kind.c_str());
    for (const auto& [k, v] : params) p->SetString(k.c_str(), v.c_str());
    IG_Annot* annot = page->InsertAnnot(G_AnnotWatermark, CCA_String(), -1, false, options);
    if (!annot) Fail("The page cannot take a watermark annotation");
    return annot;
}

// The annotation's parameters as a JSON object, numbers and flags typed, with `overrides` applied.
NQSharedPtr<NQJson> ParametersJson(IG_Annot* annot, const NQJson& overrides) {
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    CCA_MapStringToString map = annot->Parameters();
    CA_POSITION pos = map.GetStartPosition();
    while (pos) {
        CCA_String key, value;
        map.GetNextAssoc(pos, key, value);
        const std::string k = key.str();
        // Only these keys go back to numbers, and only when the text parses. Any other stored key
        // stays a string, so a new numeric parameter must be added here or OptNumber will refuse
        // it on redraw.
        if (k == "FontSize" || k == "Opacity" || k == "Angle" || k == "Margin" || k == "X" || k == "Y" ||
            k == "GapX" || k == "GapY") {
            char* end = nullptr;
            double d = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && std::isfinite(d)) j->SetDouble(k.c_str(), d);
        } else if (k == "Tile") {
            j->SetBool("Tile", value.str() == "true");
        } else {
            j->SetString(k.c_str(), value.c_str());
        }
    }
    for (const CCA_String& key : overrides.MemberNames()) {
        NQSharedPtr<NQJson> v = overrides.GetMember(key.c_str());
        // Objects and nulls among the overrides are ignored, and the values are deep-copied so the
        // result owns them.
        if (v && (v->IsString() || v->IsNumber() || v->IsBool() || v->IsArray()))
            j->SetMember(key.c_str(), v->DeepCopy());
    }
    return j;
}

void StoreParameters(IG_Annot* annot, const std::vector<std::pair<std::string, std::string>>& params) {
    for (const auto& [k, v] : params) annot->SetParameter(k.c_str(), v.c_str());
}

std::vector<std::pair<std::string, std::string>> TextParameters(const TextSpec& s, const Layout& l) {
    std::vector<std::pair<std::string, std::string>> out{
        {"Text", s.text}, {"FontName", s.font}, {"FontSize", Number(s.size)}, {"Color", ColorText(s.color)}};
    StoreLayout(l, out);
    return out;
}

}  // namespace

bool IsOurWatermark(IG_Annot* annot) {
    CCA_String kind;
    // Needs both the watermark type and the kind parameter that NewWatermark writes.
    return annot && annot->Type() == G_AnnotWatermark && annot->Parameters().Lookup(kWatermarkKind, kind);
}

int AddTextWatermark(INQApiContext* ctx, const char* text, const NQJson& param) {
    if (!text) Fail("The watermark text is null");
    // All parameters are read before the document is touched, so a bad parameter fails with
    // nothing changed.
    TextSpec spec = ReadTextSpec(text, param);
    Layout layout = ReadLayout(param);
    IG_Document* doc = DocumentOf(ctx);
    auto pages = LoadPages(doc, param);
    auto params = TextParameters(spec, layout);
    // Declared after pages, it is destroyed first, so a failed add removes its annotations while
    // their pages are still loaded.
    AddedAnnots added;
    for (auto& page : pages) {
        IG_Annot* annot = added.Keep(page->Get(), NewWatermark(page->Get(), "Text", params));
        // The font is looked up on each page, so the same call may reuse different font resources
        // on different pages.
        spec.fontId = ReuseFont(page->Get(), spec);
        LayOut(annot, layout, spec.width, spec.height, TextDrawer(spec, layout));
    }
    return added.Commit();
}

int AddImageWatermark(INQApiContext* ctx, const Picture& picture, const NQJson& param) {
    Layout layout = ReadLayout(param);
    // Zero or a missing member means the size is derived: both zero gives 40% of the page width,
    // and a single given side sets the other through the picture's aspect.
    double width = OptNumber(param, "Width", 0), height = OptNumber(param, "Height", 0);
    if (width < 0 || height < 0 || width > 1e4 || height > 1e4)
        Fail("\"Width\" and \"Height\" must be 0..10000 mm");
    IG_Document* doc = DocumentOf(ctx);
    auto pages = LoadPages(doc, param);
    // E.g. a 400 x 200 picture on a page 210 wide with neither size given gives aspect 0.5, w 84
    // and h 42.
    const double aspect = double(picture.height) / picture.width;
    unsigned resource = 0;
    const std::string data = Base64(picture.bytes);
    int alpha = AlphaOf(layout.opacity);
    AddedAnnots added;
    for (auto& page : pages) {
        double w = width, h = height;
        if (w <= 0 && h <= 0) w = page->Get()->Width() * 0.4;
        if (w <= 0) w = h / aspect;
        if (h <= 0) h = w * aspect;
        // The sizes can differ by page width, so each page's parameters are built inside the loop.
        std::vector<std::pair<std::string, std::string>> params{
            {"Format", picture.format}, {"Width", Number(w)}, {"Height", Number(h)}};
        StoreLayout(layout, params);
        IG_Annot* annot = added.Keep(page->Get(), NewWatermark(page->Get(), "Image", params));
        LayOut(annot, layout, w, h, [&](IG_Appearance* ap, const CCA_GRect& box, const Rotation& r) {
            NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
            // An OFD image fills its unit square, so the rotation's columns are scaled by w and h
            // to fill the w x h content box.
            j->SetMember("CTM", Array({r.a * w, r.b * w, r.c * h, r.d * h, r.e, r.f}));
            j->SetInt("Alpha", alpha);
            // The picture is stored once; every other mark refers to that resource.
            if (resource) {
                j->SetUInt("ResourceID", resource);
            } else {
                j->SetString("Data", data.c_str());
                j->SetString("Format", picture.format.c_str());
            }
            IG_PageObject* o = NewObject(ap, G_PageObjImage, box, j);
            // The resource id is read back from the first image object made. It persists across
            // pages, so every later mark on every page refers to that one stored picture.
            if (!resource) {
                NQSharedPtr<NQJson> made = o->ToJson();
                resource = made ? made->GetUInt("ResourceID", 0) : 0;
                if (!resource) Fail("The image could not be stored in the document");
            }
        });
    }
    return added.Commit();
}

int AddPathWatermark(INQApiContext* ctx, const char* pathData, const NQJson& param) {
    if (!pathData || !*pathData) Fail("The path data is empty");
    std::string data = pathData;
    if (data.size() > 4 * 1024 * 1024) Fail("The path data is too long");
    CCA_GRect extent = PathExtent(data);
    Layout layout = ReadLayout(param);
    // A floor of 0.01 keeps a straight horizontal or vertical path from having a zero side.
    double pw = std::max(extent.Width(), 0.01f), ph = std::max(extent.Height(), 0.01f);
    double scale = OptNumber(param, "Scale", 1);
    double width = OptNumber(param, "Width", 0), height = OptNumber(param, "Height", 0);
    // Width beats Height, which beats Scale. E.g. an extent 50 x 20 with Width 100 gives scale 2
    // and a 100 x 40 content box.
    if (width > 0)
        scale = width / pw;
    else if (height > 0)
        scale = height / ph;
    if (!(scale > 0 && scale <= 1e4)) Fail("\"Scale\" must be positive");
    std::vector<double> fill = OptColor(param, "FillColor", {128, 128, 128});
    // Stroking is on only when the caller gives StrokeColor; the default black is then unused.
    bool stroke = param.HasMember("StrokeColor");
    std::vector<double> strokeColor = OptColor(param, "StrokeColor", {0, 0, 0});
    double lineWidth = OptNumber(param, "LineWidth", 0.353);
    if (lineWidth < 0 || lineWidth > 100) Fail("\"LineWidth\" must be between 0 and 100 mm");
    IG_Document* doc = DocumentOf(ctx);
    auto pages = LoadPages(doc, param);
    std::vector<std::pair<std::string, std::string>> params{{"Scale", Number(scale)}};
    StoreLayout(layout, params);
    int alpha = AlphaOf(layout.opacity);
    AddedAnnots added;
    for (auto& page : pages) {
        IG_Annot* annot = added.Keep(page->Get(), NewWatermark(page->Get(), "Path", params));
        LayOut(annot, layout, pw * scale, ph * scale,
               [&](IG_Appearance* ap, const CCA_GRect& box, const Rotation& r) {
                   NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
                   double s = scale, px = extent.left, py = extent.top;
                   // The matrix moves the extent's top-left corner to the origin, scales by s and
                   // then applies the rotation, so the path's points land in the content box.
                   j->SetMember("CTM",
                                Array({s * r.a, s * r.b, s * r.c, s * r.d, r.e - s * (r.a * px + r.c * py),
                                       r.f - s * (r.b * px + r.d * py)}));
                   j->SetString("AbbreviatedData", data.c_str());
                   j->SetBool("Fill", true);
                   j->SetMember("FillColor", ColorArray(fill));
                   j->SetBool("Stroke", stroke);
                   if (stroke) j->SetMember("StrokeColor", ColorArray(strokeColor));
                   // Dividing by the scale keeps the drawn stroke at lineWidth mm after the CTM
                   // scales it.
                   j->SetDouble("LineWidth", lineWidth / s);
                   j->SetInt("Alpha", alpha);
                   NewObject(ap, G_PageObjPath, box, j);
               });
    }
    return added.Commit();
}

int RemoveWatermarks(INQApiContext* ctx, const NQJson& param) {
    // With "All", every watermark annotation on the chosen pages goes, not only those carrying
    // this plugin's kind parameter.
    bool all = OptBool(param, "All", false);
    IG_Document* doc = DocumentOf(ctx);
    int removed = 0;
    for (int index : SelectPages(param, doc->PageCount())) {
        PageUse page(doc, index);
        NQErrorCode rc = page->LoadAnnot();
        if (NQFailed(rc)) Fail("Load page(" + std::to_string(index) + ") annot error", rc);
        // Walking down from the last index keeps the indexes not yet visited valid after each
        // removal.
        for (int i = page->AnnotCount() - 1; i >= 0; --i) {
            IG_Annot* a = page->Annot(i);
            if (!a || a->Type() != G_AnnotWatermark || !(all || IsOurWatermark(a))) continue;
            if (page->RemoveAnnot(i, false)) ++removed;
        }
    }
    return removed;
}

void RedrawTextAnnot(IG_Annot* annot, const NQJson& overrides) {
    NQSharedPtr<NQJson> p = ParametersJson(annot, overrides);
    // A stored text that is missing reads as "", which ReadTextSpec refuses as empty.
    std::string text = OptString(*p, "Text", "");
    TextSpec spec = ReadTextSpec(text, *p);
    Layout layout = ReadLayout(*p);
    // The checked and normalised parameters are written back before drawing, so the stored values
    // match the appearance.
    StoreParameters(annot, TextParameters(spec, layout));
    // An annotation without a page keeps fontId 0 and names its font. LayOut then fails on the
    // missing page.
    if (annot->Page()) spec.fontId = ReuseFont(annot->Page(), spec);
    LayOut(annot, layout, spec.width, spec.height, TextDrawer(spec, layout));
}

void RedrawHighlight(IG_Annot* annot, const NQJson& overrides) {
    NQSharedPtr<NQJson> p = ParametersJson(annot, overrides);
    // Defaults when neither the stored parameters nor the overrides give them: yellow at opacity
    // 0.35.
    std::vector<double> color = OptColor(*p, "Color", {255, 255, 0});
    double opacity = OptNumber(*p, "Opacity", 0.35);
    if (opacity < 0 || opacity > 1) Fail("\"Opacity\" must be between 0 and 1");
    CCA_GRect b = annot->Boundary();
    if (b.Width() <= 0 || b.Height() <= 0) Fail("The highlight has an empty boundary");
    annot->SetBoundary(b);
    IG_Appearance* ap = annot->Appearance();
    if (!ap) Fail("The annotation cannot hold an appearance");
    ClearAppearance(ap);
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    char data[128];
    // The rectangle path covers the boundary in annotation coordinates, and the final "C" closes
    // it.
    std::snprintf(data, sizeof data, "M 0 0 L %.3f 0 L %.3f %.3f L 0 %.3f C", b.Width(), b.Width(),
                  b.Height(), b.Height());
    j->SetString("AbbreviatedData", data);
    j->SetBool("Fill", true);
    j->SetBool("Stroke", false);
    j->SetMember("FillColor", ColorArray(color));
    j->SetInt("Alpha", AlphaOf(opacity));
    NewObject(ap, G_PageObjPath, CCA_GRect(0, 0, b.Width(), b.Height()), j);
    annot->SetParameter("Color", ColorText(color).c_str());
    annot->SetParameter("Opacity", Number(opacity).c_str());
}

}  // namespace zod::annotplugin
