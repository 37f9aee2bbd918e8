/*
 * Carries out the two RENDER calls for OFD pages: one draws into a library bitmap, the other into
 * a cairo context owned by the host. Both read the options, turn the render flags into run flags
 * and pass the page to DrawPage inside Guarded. The bitmap path first settles a target rectangle
 * in pixels. It then draws on a private ARGB32 surface of that size and copies the pixels in at
 * the target's corner.
 */
#include "render_dev.h"

#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_device.h>

#include <cmath>
#include <exception>

#include "page_raster.h"

namespace zod::render {

namespace {

// Bitmaps above this many pixels are refused before anything is allocated (config "render/MaxBitmapPixels").
constexpr uint64_t kDefaultMaxBitmapPixels = uint64_t(1) << 26;

// Content brings in seals only when the Seals option is on. Annotations need both a bit of
// NQ_RENDER_ANNOTS_MASK and the option. Example: NQ_RENDER_CONTENT with Seals false gives
// NQ_RUN_CONTENT alone, and flags with neither bit give 0.
uint32_t RunFlags(uint32_t renderFlags, const RenderOptions& opt) {
    uint32_t run = 0;
    if (renderFlags & NQ_RENDER_CONTENT) run |= NQ_RUN_CONTENT | (opt.seals ? static_cast<int>(NQ_RUN_SEALS) : 0);
    if ((renderFlags & NQ_RENDER_ANNOTS_MASK) && opt.annotations) run |= NQ_RUN_ANNOTATIONS;
    return run;
}

// Returns body's result. Any exception it throws becomes NQ_ERR_INVALID_PARAM on ctx, with the
// exception's text when it has one, and the call returns false. ctx must not be null.
template <class F>
bool Guarded(INQApiContext* ctx, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Render failed: %s", e.what());
    } catch (...) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Render failed");
    }
    return false;
}

}  // namespace

OfdRenderDev::OfdRenderDev(INQApi_Dev* api) : INQApiRender_Dev(NQDOC_OFD), api_(api) {
    SetSupportMethod(NQ_RENDER_TO_DIB);
    SetSupportMethod(NQ_RENDER_TO_DEVICE);
}

bool OfdRenderDev::RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                              uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                              NQSharedPtr<NQJson> param) {
    return Guarded(ctx, [&] {
        RenderOptions opt;
        if (!page || !dib) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "Render needs a page and a bitmap");
            return false;
        }
        if (!ReadOptions(ctx, param, opt)) return false;
        // An empty page area means the whole page, from (0, 0) to the page's width and height in
        // millimetres.
        CCA_GRect area = pageArea.IsEmpty() ? CCA_GRect(0, 0, page->Width(), page->Height()) : pageArea;
        if (area.IsEmpty() || !std::isfinite(area.Width()) || !std::isfinite(area.Height())) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Page(%d) has no area to draw", page->PageIndex());
            return false;
        }
        // Brings rotate into 0..3 quarter turns, negatives included: -1 gives (-1 + 4) % 4 = 3,
        // which is odd and so sideways; 2 stays upright.
        bool sideways = ((rotate % 4) + 4) % 4 % 2 == 1;
        double target[4];  // left, top, width, height in pixels
        // An explicit bitmap area wins over the bitmap's own size, which wins over a size worked
        // out from DPI. Edges widen outward: left 10.4 and width 99.2 become left 10 and width
        // 100.
        if (!dibArea.IsEmpty()) {
            target[0] = std::floor(dibArea.left), target[1] = std::floor(dibArea.top);
            target[2] = std::ceil(dibArea.Width()), target[3] = std::ceil(dibArea.Height());
        } else if (dib->GetFormat() != CA_DIB_NONE) {
            target[0] = target[1] = 0, target[2] = dib->GetWidth(), target[3] = dib->GetHeight();
        } else {
            // A hair of tolerance: 60 mm at 254 dpi is 600 pixels, not 601 by a rounding error.
            double w = std::ceil(area.Width() / 25.4 * opt.dpi - 1e-3),
                   h = std::ceil(area.Height() / 25.4 * opt.dpi - 1e-3);
            // Example: A4, 210 x 297 mm at 96 dpi, gives 793.7 and 1122.5, so 794 x 1123 pixels.
            // Sideways swaps these to 1123 x 794.
            target[0] = target[1] = 0, target[2] = sideways ? h : w, target[3] = sideways ? w : h;
        }
        // The default, 1 << 26, is 67,108,864 pixels (8192 x 8192); a config value of 0 keeps it.
        uint64_t limit = kDefaultMaxBitmapPixels;
        if (INQApiConfig* config = api_ ? api_->GetConfig() : nullptr)
            if (unsigned v = config->GetUInt("render/MaxBitmapPixels")) limit = v;
        // The negated test also refuses NaN sizes. The product is taken in double, so large sides
        // cannot overflow before the compare.
        if (!(target[2] >= 1 && target[3] >= 1) || target[2] * target[3] > static_cast<double>(limit)) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM,
                                "Bitmap of %.0f x %.0f pixels is larger than the limit of %llu pixels "
                                "(render/MaxBitmapPixels)",
                                target[2], target[3], static_cast<unsigned long long>(limit));
            return false;
        }
        int w = static_cast<int>(target[2]), h = static_cast<int>(target[3]);
        // A bitmap without a format is created big enough to hold the target at its offset, in
        // BGRA. Example: target (10, 20, 100, 50) needs 110 x 70.
        if (dib->GetFormat() == CA_DIB_NONE) {
            int needW = static_cast<int>(target[0]) + w, needH = static_cast<int>(target[1]) + h;
            if (!dib->Create(needW, needH, CA_DIB_32BPP_BGRA)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Cannot create a bitmap of %d x %d pixels", needW,
                                    needH);
                return false;
            }
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Cannot create a bitmap of %d x %d pixels", w, h);
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        // Transparency is kept only in a BGRA bitmap, which includes one just created. In any
        // other bitmap the surface, which starts fully transparent, is painted white first.
        bool transparent = opt.transparent && dib->GetFormat() == CA_DIB_32BPP_BGRA;
        if (!transparent) {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
        }
        // The matrix maps onto the surface's own origin; the bitmap offset is applied by the copy.
        cairo_matrix_t m = AreaToTarget(area, CCA_GRect(0, 0, w, h), rotate);
        cairo_set_matrix(cr, &m);
        bool ok = DrawPage(ctx, page, cr, RunFlags(flags, opt), opt);
        cairo_destroy(cr);
        // Pixels are copied only when drawing succeeded, so a failed draw leaves the bitmap's
        // earlier content, or a blank new one.
        if (ok) CopyToDib(surface, *dib, static_cast<int>(target[0]), static_cast<int>(target[1]));
        cairo_surface_destroy(surface);
        return ok;
    });
}

bool OfdRenderDev::RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                              const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) {
    return Guarded(ctx, [&] {
        RenderOptions opt;
        if (!page || !device) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "Render needs a page and a cairo_t* device");
            return false;
        }
        if (!ReadOptions(ctx, param, opt)) return false;
        auto* cr = static_cast<cairo_t*>(device);
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            ctx->SetError(NQ_ERR_INVALID_PARAM, "The cairo_t* device is in an error state");
            return false;
        }
        // Save and restore bracket the call, so the added transform does not stay in the host's
        // context. With an empty device area, the host's current matrix must already map page
        // millimetres, and no rotation is applied.
        cairo_save(cr);
        if (!deviceArea.IsEmpty()) {
            cairo_matrix_t m = AreaToTarget(CCA_GRect(0, 0, page->Width(), page->Height()), deviceArea, 0);
            cairo_transform(cr, &m);
        }
        bool ok = DrawPage(ctx, page, cr, RunFlags(flags, opt), opt);
        cairo_restore(cr);
        return ok;
    });
}

}  // namespace zod::render
