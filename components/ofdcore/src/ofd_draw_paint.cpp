/*
 * Turns OFD data into device drawing values: path data into NQPath, DrawParam chains into lookups,
 * stroke attributes into a stroke state, and colour elements into solid, shading or tiling-pattern
 * paints. BuildPath converts quadratic curves and elliptical arcs into cubics. PaintFrom takes the
 * first Pattern or shading child of a colour and otherwise falls back to a plain colour. Plain
 * colours resolve through their colour space, bits per component and palette. A pattern's cell is
 * not drawn here: the caller's CellRunner is stored in the pattern for the device to call.
 */
#include "ofd_draw_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ofd/xml.h"

namespace ofdcore {

using ofd::AttrNumber;
using ofd::AttrText;
using ofd::Is;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Appends the cubic curves of an elliptical arc from the current point (x0, y0) to (x, y), as path data
// describes it: radii, rotation in degrees, large-arc and sweep flags (SVG's endpoint form).
void AppendArc(NQPath& path, double x0, double y0, double rx, double ry, double angle, bool large, bool sweep,
               double x, double y) {
    // Converts the endpoint form to a centre and angles, then splits the sweep into at most four
    // cubics. A zero radius or coincident endpoints give a straight line.
    rx = std::fabs(rx), ry = std::fabs(ry);
    if (rx == 0 || ry == 0 || (x0 == x && y0 == y)) {
        path.LineTo(x, y);
        return;
    }
    double phi = angle * kPi / 180, cp = std::cos(phi), sp = std::sin(phi);
    double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
    double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too small to reach the endpoint are scaled up. From (0,0) to (10,0) with radii 2,
    // lambda is 6.25, so the radii become 5 and the centre is the midpoint (5,0).
    if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Of the two possible centres, the flags pick one through the sign of k.
    if (large == sweep) k = -k;
    double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
    double cx = cp * cxp - sp * cyp + (x0 + x) / 2, cy = sp * cxp + cp * cyp + (y0 + y) / 2;
    auto angleOf = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double t1 = angleOf(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double dt = angleOf((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // dt is moved into the direction the sweep flag asks for.
    if (!sweep && dt > 0) dt -= 2 * kPi;
    if (sweep && dt < 0) dt += 2 * kPi;
    // One segment per quarter turn or part of one, e.g. a half circle of π gives 2.
    int segments = static_cast<int>(std::ceil(std::fabs(dt) / (kPi / 2)));
    segments = std::clamp(segments, 1, 4);
    // Each segment's control points lie along the end tangents at 4/3·tan(step/4), the usual cubic
    // approximation of a circular arc scaled to the ellipse.
    double step = dt / segments, alpha = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t, double& px, double& py, double& tx, double& ty) {
        double ex = rx * std::cos(t), ey = ry * std::sin(t);
        px = cp * ex - sp * ey + cx, py = sp * ex + cp * ey + cy;
        double dxx = -rx * std::sin(t), dyy = ry * std::cos(t);
        tx = cp * dxx - sp * dyy, ty = sp * dxx + cp * dyy;
    };
    double t = t1;
    for (int i = 0; i < segments; ++i) {
        double ax, ay, atx, aty, bx, by, btx, bty;
        point(t, ax, ay, atx, aty);
        point(t + step, bx, by, btx, bty);
        path.CubicTo(ax + alpha * atx, ay + alpha * aty, bx - alpha * btx, by - alpha * bty, bx, by);
        t += step;
    }
}

// Colour values: decimal numbers or "#hex" bytes, separated by spaces.
std::vector<double> ParseValues(const std::string& text) {
    // Reads up to 8 values. A token that is not wholly a number, or is not finite, empties the
    // whole result; "#FF 0 128" gives 255, 0, 128.
    std::vector<double> out;
    size_t i = 0;
    while (i < text.size() && out.size() < 8) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < text.size() && !(text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r'))
            ++j;
        if (j == i) break;
        std::string tok = text.substr(i, j - i);
        char* end = nullptr;
        double v = tok[0] == '#' ? static_cast<double>(std::strtoul(tok.c_str() + 1, &end, 16))
                                 : std::strtod(tok.c_str(), &end);
        if (!end || *end != 0 || !std::isfinite(v)) return {};
        out.push_back(v);
        i = j;
    }
    return out;
}

// Components in 0..1 from values in 0..2^bits-1; false when a value lies outside.
bool Normalise(const std::vector<double>& values, int bits, NQColor& c) {
    // Gray takes 1 component, CMYK 4 and the rest 3. Bits are clamped to 1..16, so with 8 bits the
    // value 128 becomes 128/255, about 0.502.
    size_t n = c.space == NQ_CS_GRAY ? 1 : c.space == NQ_CS_CMYK ? 4 : 3;
    if (values.size() < n) return false;
    double max = std::pow(2.0, std::clamp(bits, 1, 16)) - 1;
    for (size_t i = 0; i < n; ++i) {
        if (values[i] < 0 || values[i] > max) return false;
        c.comps[i] = static_cast<float>(values[i] / max);
    }
    return true;
}

// The colour's own ColorSpace wins over the document default, and a missing space element means
// RGB with 8 bits unless stated. Without a Value, Index picks the zero-based CV entry of the
// space's palette. Values out of range or too few set all components to 0.
NQColor PlainColor(DrawResources& res, pugi::xml_node color, float alpha) {
    NQColor c;  // black, the default colour
    pugi::xml_node cs = res.Element(ofd::AttrId(color, "ColorSpace").value_or(res.DefaultColorSpace()));
    std::string type = cs ? AttrText(cs, "Type") : "RGB";
    c.space = type == "GRAY" ? NQ_CS_GRAY : type == "CMYK" ? NQ_CS_CMYK : NQ_CS_RGB;
    int bits = static_cast<int>(AttrNumber(cs, "BitsPerComponent", 64).value_or(8));
    std::vector<double> values = ParseValues(AttrText(color, "Value"));
    if (values.empty()) {
        // A colour without a value takes an entry of its space's palette.
        int index = static_cast<int>(AttrNumber(color, "Index", 1e9).value_or(0));
        int i = 0;
        for (pugi::xml_node cv = ofd::Child(ofd::Child(cs, "Palette"), "CV"); cv; cv = cv.next_sibling())
            if (Is(cv, "CV") && i++ == index) {
                values = ParseValues(ofd::Text(cv));
                break;
            }
    }
    if (!Normalise(values, bits, c)) c.comps[0] = c.comps[1] = c.comps[2] = c.comps[3] = 0;
    // A CMYK colour with no values at all gets full black ink.
    if (values.empty() && c.space == NQ_CS_CMYK) c.comps[3] = 1;  // no value in CMYK: black, not white
    c.alpha =
        static_cast<float>(std::clamp(AttrNumber(color, "Alpha").value_or(255), 0.0, 255.0) / 255) * alpha;
    return c;
}

// Segments of a shading: positions spread evenly where missing, clamped to 0..1 and non-decreasing.
void ReadStops(DrawResources& res, pugi::xml_node shd, NQShading& s) {
    // Missing (-1) or out-of-range positions are spread evenly as i/(n-1) and then made
    // non-decreasing. For example, three segments with positions missing, 0.2 and 0.1 become 0,
    // 0.2 and 0.2. A single stop is repeated at 1, and zero segments leave no stops.
    std::vector<std::pair<double, NQColor>> raw;
    for (pugi::xml_node seg = shd.first_child(); seg; seg = seg.next_sibling()) {
        if (!Is(seg, "Segment")) continue;
        double pos = AttrNumber(seg, "Position", 1e6).value_or(-1);
        raw.emplace_back(pos, PlainColor(res, ofd::Child(seg, "Color"), 1));
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        double pos = raw[i].first;
        if (pos < 0 || pos > 1) pos = raw.size() > 1 ? static_cast<double>(i) / (raw.size() - 1) : 0;
        if (!s.stops.empty()) pos = std::max(pos, s.stops.back().position);
        s.stops.push_back({pos, raw[i].second});
    }
    if (s.stops.size() == 1) s.stops.push_back({1, s.stops[0].color});
}

bool ReadPoint(pugi::xml_node n, const char* name, double& x, double& y) {
    auto v = ofd::ParseNumbers(AttrText(n, name), 2);
    // Exactly two numbers are required; anything else leaves x and y untouched.
    if (!v || v->size() != 2) return false;
    x = (*v)[0], y = (*v)[1];
    return true;
}

// Extend 1 extends the start, 2 the end and 3 both. Axial and radial shadings need both points and
// at least two stops. A single segment passes because ReadStops repeats it. Gouraud shadings need
// three vertices, keep at most 100000 and never extend. Any other kind gives null.
std::shared_ptr<NQShading> ReadShading(DrawResources& res, pugi::xml_node shd, const NQMatrix& toPage) {
    auto s = std::make_shared<NQShading>();
    s->matrix = toPage;
    std::string_view kind = ofd::LocalName(shd);
    std::string map = AttrText(shd, "MapType");
    s->mapType = map == "Repeat" ? NQ_MAP_REPEAT : map == "Reflect" ? NQ_MAP_REFLECT : NQ_MAP_DIRECT;
    s->mapUnit = std::max(0.0, AttrNumber(shd, "MapUnit").value_or(0));
    int extend = static_cast<int>(AttrNumber(shd, "Extend", 10).value_or(0));
    s->extendStart = extend == 1 || extend == 3;
    s->extendEnd = extend == 2 || extend == 3;
    if (kind == "AxialShd" || kind == "RadialShd") {
        s->kind = kind == "AxialShd" ? NQ_SHADING_AXIAL : NQ_SHADING_RADIAL;
        if (!ReadPoint(shd, "StartPoint", s->x0, s->y0) || !ReadPoint(shd, "EndPoint", s->x1, s->y1))
            return nullptr;
        s->r0 = std::max(0.0, AttrNumber(shd, "StartRadius").value_or(0));
        s->r1 = std::max(0.0, AttrNumber(shd, "EndRadius").value_or(0));
        s->eccentricity = std::clamp(AttrNumber(shd, "Eccentricity").value_or(0), 0.0, 0.999);
        s->angle = AttrNumber(shd, "Angle", 360).value_or(0);
        ReadStops(res, shd, *s);
        if (s->stops.size() < 2) return nullptr;
        return s;
    }
    if (kind == "GouraudShd" || kind == "LaGouraudShd") {
        s->kind = NQ_SHADING_GOURAUD;
        s->verticesPerRow =
            kind == "LaGouraudShd" ? static_cast<int>(AttrNumber(shd, "VerticesPerRow", 1e6).value_or(0)) : 0;
        s->extendStart = s->extendEnd = false;
        for (pugi::xml_node p = shd.first_child(); p; p = p.next_sibling()) {
            if (Is(p, "BackColor")) {
                s->hasBackColor = true;
                s->backColor = PlainColor(res, p, 1);
            }
            if (!Is(p, "Point") || s->vertices.size() >= 100000) continue;
            NQMeshVertex v;
            v.x = AttrNumber(p, "X").value_or(0);
            v.y = AttrNumber(p, "Y").value_or(0);
            v.edgeFlag = static_cast<int>(AttrNumber(p, "EdgeFlag", 10).value_or(0));
            v.color = PlainColor(res, ofd::Child(p, "Color"), 1);
            s->vertices.push_back(v);
        }
        if (s->vertices.size() < 3) return nullptr;
        return s;
    }
    return nullptr;
}

}  // namespace

// Tracks the current point and subpath start. 'S' acts like 'M'. Drawing after a 'C', or before
// any move, first starts a subpath at the current point. 'C' closes and returns to the start, and
// unknown ops are ignored. A quadratic from (0,0) through (3,3) to (6,0) becomes a cubic with
// controls (2,2) and (4,2).
NQPath BuildPath(const std::string& data, double limit) {
    NQPath path;
    double cx = 0, cy = 0, sx = 0, sy = 0;
    bool open = false;
    for (const ofd::PathCommand& c : ofd::ParsePathData(data, 1000000, limit)) {
        const std::vector<double>& a = c.args;
        switch (c.op) {
            case 'M':
            case 'S':
                path.MoveTo(a[0], a[1]);
                cx = sx = a[0], cy = sy = a[1];
                open = true;
                break;
            case 'L':
                if (!open) path.MoveTo(cx, cy), open = true;
                path.LineTo(a[0], a[1]);
                cx = a[0], cy = a[1];
                break;
            case 'Q':
                if (!open) path.MoveTo(cx, cy), open = true;
                path.CubicTo(cx + 2.0 / 3 * (a[0] - cx), cy + 2.0 / 3 * (a[1] - cy),
                             a[2] + 2.0 / 3 * (a[0] - a[2]), a[3] + 2.0 / 3 * (a[1] - a[3]), a[2], a[3]);
                cx = a[2], cy = a[3];
                break;
            case 'B':
                if (!open) path.MoveTo(cx, cy), open = true;
                path.CubicTo(a[0], a[1], a[2], a[3], a[4], a[5]);
                cx = a[4], cy = a[5];
                break;
            case 'A':
                if (!open) path.MoveTo(cx, cy), open = true;
                AppendArc(path, cx, cy, a[0], a[1], a[2], a[3] != 0, a[4] != 0, a[5], a[6]);
                cx = a[5], cy = a[6];
                break;
            case 'C':
                if (open) path.Close();
                cx = sx, cy = sy;
                open = false;
                break;
            default:
                break;
        }
    }
    return path;
}

// The unit's own children win over the chain, and nearer DrawParams win over those they refer to.
pugi::xml_node ParamChain::Child(const char* name) const {
    if (pugi::xml_node c = ofd::Child(unit, name)) return c;
    for (pugi::xml_node p : params)
        if (pugi::xml_node c = ofd::Child(p, name)) return c;
    return {};
}

pugi::xml_attribute ParamChain::Attr(const char* name) const {
    if (pugi::xml_attribute a = ofd::Attr(unit, name)) return a;
    for (pugi::xml_node p : params)
        if (pugi::xml_attribute a = ofd::Attr(p, name)) return a;
    return {};
}

ParamChain MakeChain(DrawResources& res, pugi::xml_node unit, uint32_t drawParam) {
    ParamChain chain;
    chain.unit = unit;
    std::vector<uint32_t> seen;
    // Follows Relative links from the unit's DrawParam. It stops at a repeat, at a missing element
    // or one that is not a DrawParam, or after 16 entries.
    for (uint32_t id = drawParam; id && seen.size() < 16;) {
        if (std::find(seen.begin(), seen.end(), id) != seen.end()) break;
        seen.push_back(id);
        pugi::xml_node p = res.Element(id);
        if (!p || !Is(p, "DrawParam")) break;
        chain.params.push_back(p);
        id = ofd::AttrId(p, "Relative").value_or(0);
    }
    return chain;
}

// Joins default to miter and caps to butt. The miter limit is kept only when it is at least 1.
NQStrokeState StrokeFrom(const ParamChain& chain, double lineWidth) {
    NQStrokeState s;
    s.width = lineWidth;
    std::string join = chain.Attr("Join").as_string();
    s.join = join == "Round" ? NQ_JOIN_ROUND : join == "Bevel" ? NQ_JOIN_BEVEL : NQ_JOIN_MITER;
    std::string cap = chain.Attr("Cap").as_string();
    s.cap = cap == "Round" ? NQ_CAP_ROUND : cap == "Square" ? NQ_CAP_SQUARE : NQ_CAP_BUTT;
    // The format gives the miter limit as a length (3.528 by default); cairo and PDF take a ratio, and
    // producers write the default or a ratio-like number, so the number is taken as the ratio.
    if (auto m = ofd::ParseNumber(chain.Attr("MiterLimit").as_string(), 1e4); m && *m >= 1) s.miterLimit = *m;
    if (auto o = ofd::ParseNumber(chain.Attr("DashOffset").as_string(), 1e6)) s.dashOffset = *o;
    if (auto d = ofd::ParseNumbers(chain.Attr("DashPattern").as_string(), 64, 1e6)) {
        bool positive = false;
        for (double v : *d) {
            // Any negative dash value drops the whole pattern, keeping what was set before; an
            // all-zero pattern is ignored too.
            if (v < 0) return s;
            positive |= v > 0;
        }
        if (positive) s.dash = *d;
    }
    return s;
}

NQPaint PaintFrom(DrawResources& res, pugi::xml_node color, const NQMatrix& toPage, float alpha,
                  const CellRunner& runCell, std::string* warning) {
    NQPaint paint;
    // A null colour gives an empty paint, which callers treat as drawing nothing.
    if (!color) return paint;
    float colorAlpha =
        static_cast<float>(std::clamp(AttrNumber(color, "Alpha").value_or(255), 0.0, 255.0) / 255);
    // The first Pattern or shading child decides the paint; elements of other kinds are passed
    // over.
    for (pugi::xml_node ch = color.first_child(); ch; ch = ch.next_sibling()) {
        if (ch.type() != pugi::node_element) continue;
        std::string_view kind = ofd::LocalName(ch);
        if (kind == "Pattern") {
            pugi::xml_node cell = ofd::Child(ch, "CellContent");
            double w = AttrNumber(ch, "Width").value_or(0), h = AttrNumber(ch, "Height").value_or(0);
            if (!cell || w <= 0 || h <= 0 || !runCell) {
                *warning = "Pattern without a usable cell skipped";
                return paint;
            }
            auto pattern = std::make_shared<NQTilingPattern>();
            pattern->width = w;
            pattern->height = h;
            // Steps are at least the cell size, e.g. Width 10 with XStep 6 steps by 10, so cells
            // never overlap.
            pattern->xStep = std::max(w, AttrNumber(ch, "XStep").value_or(w));
            pattern->yStep = std::max(h, AttrNumber(ch, "YStep").value_or(h));
            std::string reflect = AttrText(ch, "ReflectMethod");
            pattern->reflect = reflect == "Column"         ? NQ_REFLECT_COLUMN
                               : reflect == "Row"          ? NQ_REFLECT_ROW
                               : reflect == "RowAndColumn" ? NQ_REFLECT_ROW_AND_COLUMN
                                                           : NQ_REFLECT_NORMAL;
            NQMatrix base = toPage;
            // RelativeTo Page drops the object's matrix, so the pattern is placed in page space
            // instead.
            if (AttrText(ch, "RelativeTo") == "Page") base = NQMatrix{};
            NQMatrix patternCtm;
            if (auto m = ofd::ParseMatrix(AttrText(ch, "CTM"))) patternCtm = ToDevice(*m);
            // The cell's own placement: Thumbnail-less cells draw from their top-left corner.
            pattern->matrix = base.Concat(patternCtm);
            CellRunner run = runCell;
            // The runner is copied into the pattern so the device can draw the cell after this
            // call returns.
            pattern->drawCell = [run, cell](INQContentDevice* device) { run(cell, device); };
            paint.kind = NQ_PAINT_PATTERN;
            paint.color.alpha = colorAlpha * alpha;
            paint.pattern = std::move(pattern);
            return paint;
        }
        if (kind == "AxialShd" || kind == "RadialShd" || kind == "GouraudShd" || kind == "LaGouraudShd") {
            auto shading = ReadShading(res, ch, toPage);
            if (!shading) {
                *warning = "Shading " + std::string(kind) + " without usable geometry skipped";
                return paint;
            }
            paint.kind = NQ_PAINT_SHADING;
            paint.color.alpha = colorAlpha * alpha;
            paint.shading = std::move(shading);
            return paint;
        }
    }
    // Without a pattern or shading child the colour is a plain one.
    return NQPaint::Solid(PlainColor(res, color, alpha));
}

}  // namespace ofdcore
