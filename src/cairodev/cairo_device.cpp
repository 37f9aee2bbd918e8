/*
 * Draws pages onto a cairo context through the NQ device calls. Fill, stroke, image and shading
 * calls save the cairo state, apply the call's transform, draw and restore. Clip and group calls
 * instead leave a save or push open that PopClip or EndGroup closes, so those calls must be
 * paired. Shadings and tiling patterns become cairo patterns, and text runs are split by chosen
 * font and shown as glyphs, with text clusters on targets that keep text. Transforms are screened
 * by Usable first, because a cairo error state ends all later drawing.
 */
#include "cairodev/cairo_device.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "cairodev/font_cache.h"
#include "cairodev/glyph_choice.h"
#include "cairodev/image_cache.h"

namespace zod::cairodev {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Slant of synthesised italics (about 12 degrees) and the outline added to synthesised bold, per em.
constexpr double kItalicShear = 0.21;
constexpr double kBoldStroke = 0.03;
// Upper bound, in pixels, on the longer side of a raster tiling cell.
constexpr int kMaxCellPixels = 2048;

// Maps a, b, c, d, e, f in order onto cairo's xx, yx, xy, yy, x0, y0.
cairo_matrix_t ToCairo(const NQMatrix& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

// A transform cairo can use: finite and invertible. Anything else would put the context into an error
// state that stops all later drawing.
bool Usable(const NQMatrix& m) {
    // The determinant must lie strictly between 1e-12 and 1e12. For example, a uniform scale of
    // 1e-7 gives a determinant of 1e-14 and is rejected.
    double det = m.a * m.d - m.b * m.c;
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.e) && std::isfinite(m.f) && std::fabs(det) > 1e-12 && std::fabs(det) < 1e12;
}

// Clears any current path first. The coordinates are taken in the current user space, so callers
// apply their transform before calling this. Op kinds not listed add nothing.
void AppendPath(cairo_t* cr, const NQPath& path) {
    cairo_new_path(cr);
    for (const NQPathOp& op : path.ops) {
        switch (op.kind) {
            case NQ_PATH_MOVE:
                cairo_move_to(cr, op.pts[0], op.pts[1]);
                break;
            case NQ_PATH_LINE:
                cairo_line_to(cr, op.pts[0], op.pts[1]);
                break;
            case NQ_PATH_CUBIC:
                cairo_curve_to(cr, op.pts[0], op.pts[1], op.pts[2], op.pts[3], op.pts[4], op.pts[5]);
                break;
            case NQ_PATH_CLOSE:
                cairo_close_path(cr);
                break;
        }
    }
}

// RGB comes from the colour's ToRgb and opacity from its alpha, so each stop can be partly
// transparent.
void ColorStop(cairo_pattern_t* p, double offset, const NQColor& c) {
    float rgb[3];
    c.ToRgb(rgb);
    cairo_pattern_add_color_stop_rgba(p, offset, rgb[0], rgb[1], rgb[2], c.alpha);
}

void MeshColor(cairo_pattern_t* p, int corner, const NQColor& c) {
    float rgb[3];
    c.ToRgb(rgb);
    cairo_mesh_pattern_set_corner_color_rgba(p, corner, rgb[0], rgb[1], rgb[2], c.alpha);
}

// One triangle becomes a three-sided mesh patch, with each vertex colour on its own corner.
void MeshTriangle(cairo_pattern_t* p, const NQMeshVertex& a, const NQMeshVertex& b, const NQMeshVertex& c) {
    cairo_mesh_pattern_begin_patch(p);
    cairo_mesh_pattern_move_to(p, a.x, a.y);
    cairo_mesh_pattern_line_to(p, b.x, b.y);
    cairo_mesh_pattern_line_to(p, c.x, c.y);
    MeshColor(p, 0, a.color);
    MeshColor(p, 1, b.color);
    MeshColor(p, 2, c.color);
    cairo_mesh_pattern_end_patch(p);
}

// The shading as a cairo pattern in page space; null when it paints nothing.
cairo_pattern_t* ShadingPattern(const NQShading& s) {
    // A shading whose matrix cairo could not use paints nothing; callers see null and skip
    // drawing.
    if (!Usable(s.matrix)) return nullptr;
    cairo_pattern_t* p = nullptr;
    if (s.kind == NQ_SHADING_GOURAUD) {
        p = cairo_pattern_create_mesh();
        const auto& v = s.vertices;
        // Lattice form: consecutive rows of verticesPerRow vertices, each cell split into two
        // triangles. For example, 6 vertices at 3 per row give 2 rows, 2 cells and 4 triangles. An
        // incomplete last row is dropped by the integer division, so 7 vertices still give 2 rows.
        if (s.verticesPerRow >= 2) {
            size_t row = static_cast<size_t>(s.verticesPerRow);
            for (size_t r = 0; r + 1 < v.size() / row; ++r)
                for (size_t c = 0; c + 1 < row; ++c) {
                    const auto &a = v[r * row + c], &b = v[r * row + c + 1], &d = v[(r + 1) * row + c],
                               &e = v[(r + 1) * row + c + 1];
                    MeshTriangle(p, a, b, d);
                    MeshTriangle(p, b, e, d);
                }
        } else {
            // Free-form triangles: flag 0 starts a triangle from three new vertices; 1 continues with the
            // last two vertices, 2 with the first and the last of the previous triangle.
            size_t i = 0;
            const NQMeshVertex *ta = nullptr, *tb = nullptr, *tc = nullptr;
            while (i < v.size()) {
                // A continuation flag before any triangle exists is treated as a start. Flags
                // 0,0,0,1,2 give the triangles (v0,v1,v2), (v1,v2,v3) and (v1,v3,v4).
                if (v[i].edgeFlag == 0 || !ta) {
                    // Fewer than three vertices left for a new triangle ends the mesh; leftover
                    // vertices are ignored.
                    if (i + 2 >= v.size()) break;
                    ta = &v[i], tb = &v[i + 1], tc = &v[i + 2];
                    i += 3;
                } else if (v[i].edgeFlag == 1) {
                    ta = tb, tb = tc, tc = &v[i++];
                } else {
                    tb = tc, tc = &v[i++];
                }
                MeshTriangle(p, *ta, *tb, *tc);
            }
        }
    } else {
        double x0 = s.x0, y0 = s.y0, x1 = s.x1, y1 = s.y1;
        double len = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        // Padding starts on when either end is extended; the single-end axial case below turns it
        // off again.
        cairo_extend_t extend = s.extendStart || s.extendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE;
        // Stop positions are remapped when the gradient's geometry is stretched below.
        double scale = 1, offset = 0;
        // For example, with an axis 100 long and a mapUnit of 25, the end point moves 25 units
        // from the start, and REPEAT or REFLECT tiles that span.
        if (s.mapType != NQ_MAP_DIRECT && s.mapUnit > 0 && len > 0 && s.kind == NQ_SHADING_AXIAL) {
            // One repetition spans MapUnit along the axis.
            x1 = s.x0 + (s.x1 - s.x0) * s.mapUnit / len, y1 = s.y0 + (s.y1 - s.y0) * s.mapUnit / len;
            extend = s.mapType == NQ_MAP_REPEAT ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT;
        } else if (s.kind == NQ_SHADING_AXIAL && s.extendStart != s.extendEnd && len > 0) {
            // Painting beyond one end only: cairo pads both ends or none, so the axis is stretched far
            // past the extended end, whose colour fills the stretch, and nothing is padded.
            constexpr double kFar = 1000;
            // With only the end extended, stops are squeezed into [0, 0.001] of an axis 1000 times
            // longer. The stop at 1 added below carries the last colour over the stretch.
            if (s.extendEnd) {
                x1 = s.x0 + (s.x1 - s.x0) * kFar, y1 = s.y0 + (s.y1 - s.y0) * kFar;
                scale = 1 / kFar;
            } else {
                // With only the start extended, the start moves back 999 axis lengths and stops
                // fall in [0.999, 1]. For example, a stop at 0.5 lands at 0.999 + 0.5·0.001 =
                // 0.9995, and the stop at 0 added below carries the first colour.
                x0 = s.x1 - (s.x1 - s.x0) * kFar, y0 = s.y1 - (s.y1 - s.y0) * kFar;
                scale = 1 / kFar, offset = 1 - 1 / kFar;
            }
            extend = CAIRO_EXTEND_NONE;
        }
        // The radial branch uses the original centres and radii; the axis adjustments above affect
        // only linear patterns.
        p = s.kind == NQ_SHADING_AXIAL ? cairo_pattern_create_linear(x0, y0, x1, y1)
                                       : cairo_pattern_create_radial(s.x0, s.y0, s.r0, s.x1, s.y1, s.r1);
        if (offset > 0) ColorStop(p, 0, s.stops.front().color);
        for (const NQShadingStop& stop : s.stops)
            ColorStop(p, offset + std::clamp(stop.position, 0.0, 1.0) * scale, stop.color);
        if (scale < 1 && offset == 0) ColorStop(p, 1, s.stops.back().color);
        cairo_pattern_set_extend(p, extend);
    }
    // A cairo pattern matrix maps user space to pattern space, so the shading's pattern-to-page
    // matrix is inverted.
    cairo_matrix_t m = ToCairo(s.matrix);
    cairo_matrix_invert(&m);
    if (s.kind == NQ_SHADING_RADIAL && s.eccentricity > 0) {
        // An ellipse: its major axis at `angle`, the minor axis shortened by the eccentricity; mapped onto
        // the circle the pattern draws, about the start centre.
        double k = std::sqrt(1 - s.eccentricity * s.eccentricity), a = s.angle * kPi / 180;
        cairo_matrix_t e, step;
        cairo_matrix_init_translate(&e, -s.x0, -s.y0);
        cairo_matrix_init_rotate(&step, -a);
        cairo_matrix_multiply(&e, &e, &step);
        cairo_matrix_init_scale(&step, 1, 1 / k);
        cairo_matrix_multiply(&e, &e, &step);
        cairo_matrix_init_rotate(&step, a);
        cairo_matrix_multiply(&e, &e, &step);
        cairo_matrix_init_translate(&step, s.x0, s.y0);
        cairo_matrix_multiply(&e, &e, &step);
        // The ellipse mapping is applied after the inverted shading matrix, so it works in page
        // space about the start centre.
        cairo_matrix_multiply(&m, &m, &e);
    }
    cairo_pattern_set_matrix(p, &m);
    return p;
}

// Transform scale (geometric mean of the axes) of the context's current matrix.
double DeviceScale(cairo_t* cr) {
    // Returns the square root of the absolute determinant. For example, scales of 2 in x and 8 in
    // y give 4.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
}

}  // namespace

struct CairoDevice::Impl {
    cairo_t* cr;
    CairoDeviceOptions opt;
    // Identical warning texts are reported only once. After 50 distinct texts no further warning
    // reaches opt.warn.
    std::set<std::string> warned;
    // A stack of alpha and blend pairs: BeginGroup pushes one and EndGroup pops it when
    // compositing.
    std::vector<std::pair<float, NQBlendMode>> groups;
    // Whether the target keeps text alongside glyphs; read once from the target in the
    // constructor.
    bool textGlyphs = false;

    void Warn(const std::string& text) {
        if (warned.size() < 50 && warned.insert(text).second && opt.warn) opt.warn(text);
    }

    // Sets the paint as the source in the current user space (page space); false when nothing paints.
    bool SetSource(const NQPaint& paint, float extraAlpha = 1) {
        switch (paint.kind) {
            case NQ_PAINT_COLOR: {
                float rgb[3];
                paint.color.ToRgb(rgb);
                float a = paint.color.alpha * extraAlpha;
                if (a <= 0) return false;
                cairo_set_source_rgba(cr, rgb[0], rgb[1], rgb[2], a);
                return true;
            }
            case NQ_PAINT_SHADING: {
                if (!paint.shading) return false;
                cairo_pattern_t* p = ShadingPattern(*paint.shading);
                if (!p) return false;
                cairo_set_source(cr, p);
                cairo_pattern_destroy(p);
                return true;
            }
            case NQ_PAINT_PATTERN: {
                cairo_pattern_t* p = paint.pattern ? TilingPattern(*paint.pattern) : nullptr;
                if (!p) return false;
                cairo_set_source(cr, p);
                cairo_pattern_destroy(p);
                return true;
            }
            default:
                return false;
        }
    }

    // A pattern's cell drawn once and repeated; raster targets get a cell at their own resolution.
    cairo_pattern_t* TilingPattern(const NQTilingPattern& t) {
        if (!t.drawCell || t.xStep <= 0 || t.yStep <= 0 || !Usable(t.matrix)) return nullptr;
        cairo_surface_t* target = cairo_get_target(cr);
        double scale = 1;
        cairo_surface_t* cell;
        // Raster cells use the combined pattern-to-device scale. For example, a 10×5 step at scale
        // 3 gives a 30×15 pixel cell. A 100×50 step at scale 40 would exceed the cap, so the scale
        // drops to 20.48 and the cell becomes 2048×1024 pixels.
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
            cairo_matrix_t m = ToCairo(t.matrix), cur;
            cairo_get_matrix(cr, &cur);
            cairo_matrix_multiply(&m, &m, &cur);
            scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
            scale = std::min(scale, kMaxCellPixels / std::max(t.xStep, t.yStep));
            int w = std::max(1, static_cast<int>(std::ceil(t.xStep * scale)));
            int h = std::max(1, static_cast<int>(std::ceil(t.yStep * scale)));
            cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        } else {
            cairo_rectangle_t extents{0, 0, t.xStep, t.yStep};
            // Vector targets record the cell in pattern units; the scale stays 1.
            cell = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        }
        cairo_t* cellCr = cairo_create(cell);
        cairo_scale(cellCr, scale, scale);
        {
            // The nested device gets its own copy of the options and is destroyed at the end of
            // this block, before its context.
            CairoDeviceOptions o = opt;
            CairoDevice nested(cellCr, o);
            t.drawCell(&nested);
        }
        cairo_destroy(cellCr);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
        // The pattern keeps its own reference to the cell surface, so the local reference can be
        // dropped.
        cairo_surface_destroy(cell);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m = ToCairo(t.matrix);
        cairo_matrix_t s;
        cairo_matrix_init_scale(&s, 1 / scale, 1 / scale);
        // Cell pixels are first scaled back to pattern units by 1/scale and then mapped by the
        // pattern matrix. The product is inverted because cairo wants user-to-pattern space.
        cairo_matrix_multiply(&m, &s, &m);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(p, &m);
        return p;
    }

    void ApplyStroke(const NQStrokeState& s) {
        double w = s.width;
        double scale = DeviceScale(cr);
        // Widths are raised to opt.minLineWidth in device units. For example, width 0.1 at device
        // scale 2 is 0.2 pixels; with a minimum of 1 it becomes 0.5 user units.
        if (scale > 0 && w * scale < opt.minLineWidth) w = opt.minLineWidth / scale;
        cairo_set_line_width(cr, w);
        cairo_set_line_join(cr, s.join == NQ_JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                : s.join == NQ_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
        cairo_set_line_cap(cr, s.cap == NQ_CAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                               : s.cap == NQ_CAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
        cairo_set_miter_limit(cr, std::max(1.0, s.miterLimit));
        // An empty dash array, or one of 1000 or more entries, gives a solid line.
        if (!s.dash.empty() && s.dash.size() < 1000)
            cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), s.dashOffset);
        else
            cairo_set_dash(cr, nullptr, 0, 0);
    }

    void DrawGlyphs(const NQTextRun& run, const LoadedFont& font, const std::vector<cairo_glyph_t>& glyphs,
                    const std::vector<cairo_text_cluster_t>& clusters, const std::string& text,
                    bool synthBold, bool synthItalic);
    void SetFont(const NQTextRun& run, const LoadedFont& font, bool synthItalic);
    void Text(const NQTextRun& run);
};

CairoDevice::CairoDevice(cairo_t* cr, CairoDeviceOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->cr = cr;
    impl_->opt = std::move(options);
    impl_->textGlyphs = cairo_surface_has_show_text_glyphs(cairo_get_target(cr));
}

CairoDevice::~CairoDevice() = default;

bool CairoDevice::BeginPage(const NQDevicePage&) {
    // The page's cairo_save is undone by EndPage. Antialiasing is set inside that save, so it
    // reverts at page end.
    if (cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) return false;  // no EndPage follows
    cairo_save(impl_->cr);
    cairo_set_antialias(impl_->cr, impl_->opt.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    return true;
}

void CairoDevice::EndPage() { cairo_restore(impl_->cr); }

void CairoDevice::FillPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule, const NQPaint& paint) {
    cairo_t* cr = impl_->cr;
    if (!Usable(ctm) || path.ops.empty()) return;
    cairo_save(cr);
    // The source is set before the ctm transform, so paint geometry stays in page space while the
    // path uses the ctm.
    if (impl_->SetSource(paint)) {
        cairo_matrix_t m = ToCairo(ctm);
        cairo_transform(cr, &m);
        AppendPath(cr, path);
        cairo_set_fill_rule(cr, rule == NQ_FILL_EVENODD ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // A pattern or shading source has no alpha of its own, so the path is used as a clip and
        // painted with the paint's colour alpha. A colour paint already carries its alpha in the
        // RGBA source.
        if (paint.kind != NQ_PAINT_COLOR && paint.color.alpha < 1) {
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, paint.color.alpha);
        } else {
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

void CairoDevice::StrokePath(const NQPath& path, const NQMatrix& ctm, const NQStrokeState& stroke,
                             const NQPaint& paint) {
    cairo_t* cr = impl_->cr;
    if (!Usable(ctm) || path.ops.empty()) return;
    cairo_save(cr);
    if (impl_->SetSource(paint)) {
        cairo_matrix_t m = ToCairo(ctm);
        cairo_transform(cr, &m);
        AppendPath(cr, path);
        // ApplyStroke runs after the transform, so line width and dashes are in the ctm's user
        // space, while the minimum width is still checked in device units.
        impl_->ApplyStroke(stroke);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void CairoDevice::PushClipPath(const NQPath& path, const NQMatrix& ctm, NQFillRule rule) {
    cairo_t* cr = impl_->cr;
    // Both branches leave exactly one extra saved state, which PopClip restores.
    cairo_save(cr);
    if (!Usable(ctm) || path.ops.empty()) {
        // A clip that cannot be built hides what it would have clipped.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    // cairo stores the path in device space, so restoring drops the ctm from the context while the
    // path keeps its transformed shape for the clip.
    cairo_save(cr);
    cairo_matrix_t m = ToCairo(ctm);
    cairo_transform(cr, &m);
    AppendPath(cr, path);
    cairo_restore(cr);
    cairo_set_fill_rule(cr, rule == NQ_FILL_EVENODD ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
}

void CairoDevice::PushClipRect(const NQDeviceRect& rect, const NQMatrix& ctm) {
    NQPath path;
    path.Rect(rect.x, rect.y, rect.w, rect.h);
    // The rectangle is clipped with the nonzero rule and needs a matching PopClip like any other
    // clip.
    PushClipPath(path, ctm, NQ_FILL_NONZERO);
}

void CairoDevice::PopClip() { cairo_restore(impl_->cr); }

void CairoDevice::BeginGroup(float alpha, NQBlendMode blend) {
    impl_->groups.emplace_back(alpha, blend);
    // Later drawing goes into an intermediate group until EndGroup composites it.
    cairo_push_group(impl_->cr);
}

void CairoDevice::EndGroup() {
    // An EndGroup without an open group does nothing.
    if (impl_->groups.empty()) return;
    auto [alpha, blend] = impl_->groups.back();
    impl_->groups.pop_back();
    cairo_t* cr = impl_->cr;
    cairo_pop_group_to_source(cr);
    cairo_save(cr);
    // Only multiply is mapped; every other blend mode paints with the context's current operator.
    if (blend == NQ_BLEND_MULTIPLY) cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void CairoDevice::DrawImage(const NQImage& image, const NQMatrix& ctm) {
    cairo_t* cr = impl_->cr;
    if (!Usable(ctm)) return;
    std::string error;
    // The surface comes from the shared image cache, within opt.maxImagePixels. On failure the
    // cache's error text goes into one deduplicated warning.
    SurfaceRef surface = ImageCache::Instance().Get(image, impl_->opt.maxImagePixels, &error);
    if (!surface) {
        impl_->Warn("Picture (" + (image.format.empty() ? std::string("unknown format") : image.format) +
                    ") skipped: " + error);
        return;
    }
    int w = cairo_image_surface_get_width(surface.get()), h = cairo_image_surface_get_height(surface.get());
    cairo_save(cr);
    cairo_matrix_t m = ToCairo(ctm);
    cairo_transform(cr, &m);
    // The image fills the unit square of the ctm, and the scale maps pixels onto it. For example,
    // a 200×100 picture has pixel (200,100) at (1,1). The clip keeps the PAD extension from
    // spilling outside that square.
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_clip(cr);
    cairo_scale(cr, 1.0 / w, 1.0 / h);
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    // Edge pixels continue outwards so that a scaled picture has no faded border.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             impl_->opt.antialias ? CAIRO_FILTER_GOOD : CAIRO_FILTER_FAST);
    cairo_paint_with_alpha(cr, image.alpha);
    cairo_restore(cr);
}

void CairoDevice::FillShading(const NQShading& shading, float alpha) {
    cairo_t* cr = impl_->cr;
    // The pattern is in page space and painted over the whole current clip with the given alpha.
    cairo_pattern_t* p = ShadingPattern(shading);
    if (!p) return;
    cairo_save(cr);
    cairo_set_source(cr, p);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
}

void CairoDevice::Warning(const char* text) {
    if (text) impl_->Warn(text);
}

void CairoDevice::DrawText(const NQTextRun& run) { impl_->Text(run); }

void CairoDevice::Impl::Text(const NQTextRun& run) {
    if (!Usable(run.ctm) || !(run.size > 0) || !std::isfinite(run.size) || run.glyphs.empty()) return;
    ChosenGlyphs choice = ChooseGlyphs(run, [this](const std::string& text) { Warn(text); });
    const auto& chosen = choice.glyphs;
    cairo_save(cr);
    // Paints are set in page space before the run's transform, as their geometry is in page space.
    bool fill = run.fill && SetSource(run.fillPaint);
    cairo_pattern_t* fillSource = fill ? cairo_pattern_reference(cairo_get_source(cr)) : nullptr;
    cairo_pattern_t* strokeSource = nullptr;
    if (run.stroke && SetSource(run.strokePaint))
        strokeSource = cairo_pattern_reference(cairo_get_source(cr));
    cairo_matrix_t m = ToCairo(run.ctm);
    cairo_transform(cr, &m);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, opt.antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
    // Consecutive glyphs of one face go out together, with the clusters of their text.
    size_t i = 0;
    // Runs of the same chosen face form one group. For example, faces A,A,null,B give the groups
    // [A,A], [null] and [B]. A null group draws nothing, but its glyphs are consumed.
    while (i < run.glyphs.size()) {
        LoadedFont* face = chosen[i].first;
        size_t j = i;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        uint32_t textBegin = run.glyphs[i].textBegin, textEnd = textBegin;
        while (j < run.glyphs.size() && chosen[j].first == face) {
            const NQGlyph& g = run.glyphs[j];
            if (face) glyphs.push_back({chosen[j].second, g.x, g.y});
            // A glyph with text bytes opens a new cluster. A glyph with no text of its own joins
            // the previous cluster, so several glyphs can share one cluster.
            if (g.textLength > 0 || clusters.empty()) clusters.push_back({static_cast<int>(g.textLength), 0});
            if (face) clusters.back().num_glyphs++;
            textEnd = std::max(textEnd, g.textBegin + g.textLength);
            ++j;
        }
        if (face && !glyphs.empty()) {
            // Bold and italic are synthesised only when the run asks for them and the face lacks
            // them; bold is requested at weight 600 or more.
            bool synthBold = run.weight >= 600 && !face->bold;
            bool synthItalic = run.italic && !face->italic;
            const LoadedFont* drawFace = opt.substitutes ? opt.substitutes->Substitute(face, glyphs) : face;
            // An out-of-range text span gives empty text, which then fails the byte check in
            // DrawGlyphs, so the glyphs are shown without text.
            std::string text = textEnd <= run.text.size() && textBegin <= textEnd
                                   ? run.text.substr(textBegin, textEnd - textBegin)
                                   : std::string();
            // Clusters without glyphs (skipped spaces) join the cluster before them.
            std::vector<cairo_text_cluster_t> merged;
            // For example, clusters (1 byte, 1 glyph), (1 byte, 0 glyphs), (2 bytes, 1 glyph)
            // merge into (2, 1) and (2, 1).
            for (const auto& c : clusters) {
                if (c.num_glyphs == 0 && !merged.empty())
                    merged.back().num_bytes += c.num_bytes;
                else
                    merged.push_back(c);
            }
            // A leading cluster without glyphs has nothing to merge into, so the clusters are
            // dropped and the glyphs are shown without text.
            if (!merged.empty() && merged.front().num_glyphs == 0) merged.clear();
            if (fillSource) {
                cairo_set_source(cr, fillSource);
                DrawGlyphs(run, *drawFace, glyphs, merged, text, synthBold, synthItalic);
            }
            if (strokeSource) {
                cairo_set_source(cr, strokeSource);
                // Stroked text uses the glyph outlines with the run's stroke state, in the run's
                // transformed space.
                SetFont(run, *drawFace, synthItalic);
                cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
                ApplyStroke(run.strokeState);
                cairo_stroke(cr);
            }
        }
        i = j;
    }
    if (fillSource) cairo_pattern_destroy(fillSource);
    if (strokeSource) cairo_pattern_destroy(strokeSource);
    cairo_restore(cr);
}

void CairoDevice::Impl::SetFont(const NQTextRun& run, const LoadedFont& font, bool synthItalic) {
    cairo_set_font_face(cr, font.face);
    // A zero or absurd width factor would make the font matrix singular (an error state for cairo).
    const double hScale = std::isfinite(run.hScale) && run.hScale > 0.01 && run.hScale < 100 ? run.hScale : 1;
    cairo_matrix_t fm;
    // For example, size 12 with hScale 0.5 and synthesised italic gives xx 6, xy −2.52 and yy 12.
    cairo_matrix_init(&fm, run.size * hScale, 0, synthItalic ? -kItalicShear * run.size : 0, run.size, 0, 0);
    // A direction that is a multiple of 360 degrees skips the rotation.
    if (run.charDirection % 360 != 0) {
        cairo_matrix_t rot;
        cairo_matrix_init_rotate(&rot, run.charDirection * kPi / 180);
        cairo_matrix_multiply(&fm, &fm, &rot);
    }
    cairo_set_font_matrix(cr, &fm);
}

void CairoDevice::Impl::DrawGlyphs(const NQTextRun& run, const LoadedFont& font,
                                   const std::vector<cairo_glyph_t>& glyphs,
                                   const std::vector<cairo_text_cluster_t>& clusters, const std::string& text,
                                   bool synthBold, bool synthItalic) {
    SetFont(run, font, synthItalic);
    const int n = static_cast<int>(glyphs.size());
    // Show text with its clusters where the target keeps text (PDF), only when they add up exactly:
    // a mismatch would put the context into an error state.
    bool withText = textGlyphs && !clusters.empty();
    if (withText) {
        int bytes = 0, count = 0;
        for (const auto& c : clusters) bytes += c.num_bytes, count += c.num_glyphs;
        withText = bytes == static_cast<int>(text.size()) && count == n;
    }
    // A solid source shows glyphs directly. Other sources, when clusters cannot be used, fill the
    // glyph outlines instead.
    bool plain =
        cairo_get_source(cr) && cairo_pattern_get_type(cairo_get_source(cr)) == CAIRO_PATTERN_TYPE_SOLID;
    if (plain || withText) {
        if (withText)
            cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(), n,
                                   clusters.data(), static_cast<int>(clusters.size()),
                                   static_cast<cairo_text_cluster_flags_t>(0));
        else
            cairo_show_glyphs(cr, glyphs.data(), n);
    } else {
        cairo_glyph_path(cr, glyphs.data(), n);
        cairo_fill(cr);
    }
    // If the context has fallen into an error state, the synthesised bold is skipped.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    if (synthBold) {
        cairo_save(cr);
        cairo_glyph_path(cr, glyphs.data(), n);
        // The outline is stroked in the current source. For example, size 12 gives a line width of
        // 0.36, with round joins.
        cairo_set_line_width(cr, run.size * kBoldStroke);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Adds the folder to the process-wide font cache that the device's font lookups share.
void AddFontFolder(const std::string& dir) { FontCache::Instance().AddFolder(dir); }

}  // namespace zod::cairodev
