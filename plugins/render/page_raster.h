// Drawing one page with the cairo device: the options a caller gives in `param`, the transform from a page
// area to a target area, and the copy of premultiplied pixels into the library's bitmaps.
#pragma once

#include <cairo.h>
#include <zaz20/zaz20.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_render.h>

#include <string>
#include <vector>

class IG_Page;

namespace zod::render {

struct RenderOptions {
    bool transparent = false;              // "Background": "transparent" (default "white")
    bool antialias = true;                 // "AntiAlias": false for print
    bool annotations = true;               // "Annotations"
    bool seals = true;                     // "Seals"
    double dpi = 96;                       // "DPI": resolution of a bitmap the plugin creates
    std::vector<std::string> fontFolders;  // "FontFolders": extra folders of fonts
};

// Reads the options; false with the context's error set for a member of the wrong type.
bool ReadOptions(INQApiContext* ctx, const NQSharedPtr<NQJson>& param, RenderOptions& out);

// Maps `area` (page millimetres) onto `target` (device units), turned by `quarterTurns` clockwise.
cairo_matrix_t AreaToTarget(const CCA_GRect& area, const CCA_GRect& target, int quarterTurns);

// Runs the page into the context (whose matrix maps page millimetres to the target) with `runFlags`
// (NQ_RUN_*); warnings go to the context. False with the context's error set.
bool DrawPage(INQApiContext* ctx, IG_Page* page, cairo_t* cr, uint32_t runFlags, const RenderOptions& opt);

// Copies a premultiplied ARGB32 surface into rows of the bitmap starting at (x, y) in its format; colours
// are composed over white for formats without alpha.
void CopyToDib(cairo_surface_t* surface, CCA_Dib& dib, int x, int y);

}  // namespace zod::render
