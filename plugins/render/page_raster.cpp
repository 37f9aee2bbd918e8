/*
 * Renders page content with cairo and copies the pixels into a bitmap. ReadOptions validates the
 * JSON render parameters into RenderOptions. AreaToTarget builds the cairo matrix that maps a page
 * area onto a target rectangle with quarter-turn rotation. DrawPage runs the page content through
 * a CairoDevice. CopyToDib then converts the surface's pixels, read as premultiplied 32-bit ARGB,
 * into the bitmap's format.
 */
#include "page_raster.h"

#include <zodedado/ig_page.h>
#include <zodedado/nq_device.h>

#include <algorithm>

#include "cairodev/cairo_device.h"

namespace zod::render {

namespace {
// Device warnings are reported with this code, marked by NQ_WARNING_BIT, and drawing still
// succeeds.
constexpr NQErrorCode kRenderWarning = NQ_WARNING_BIT | 0x12;
}

bool ReadOptions(INQApiContext* ctx, const NQSharedPtr<NQJson>& param, RenderOptions& out) {
    // An absent or null parameter keeps every default in out and succeeds.
    if (!param || param->IsNull()) return true;
    if (!param->IsObject()) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Render param is not a JSON object");
        return false;
    }
    // Returns null both when the key is absent and when it has the wrong type; only the wrong type
    // records an error, so callers test HasMember first.
    auto member = [&](const char* key, bool (NQJson::*is)() const, const char* type) -> NQSharedPtr<NQJson> {
        if (!param->HasMember(key)) return nullptr;
        NQSharedPtr<NQJson> v = param->GetMember(key);
        if (!v || !((*v).*is)()) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Render param %s is not a %s", key, type);
            return nullptr;
        }
        return v;
    };
    bool ok = true;
    // A wrong-typed flag clears ok but lets parsing go on, while the checks below return false at
    // once.
    auto flag = [&](const char* key, bool& field) {
        if (!param->HasMember(key)) return;
        if (auto v = member(key, &NQJson::IsBool, "boolean"))
            field = v->AsBool();
        else
            ok = false;
    };
    flag("AntiAlias", out.antialias);
    flag("Annotations", out.annotations);
    flag("Seals", out.seals);
    if (param->HasMember("Background")) {
        auto v = member("Background", &NQJson::IsString, "string");
        std::string bg = v ? std::string(v->AsString().c_str()) : "";
        // A missing value yields "" and fails here; the error is set only when v exists, because
        // member has already set one otherwise.
        if (bg != "white" && bg != "transparent") {
            if (v)
                ctx->SetError(NQ_ERR_INVALID_PARAM,
                              "Render param Background is neither white nor transparent");
            return false;
        }
        out.transparent = bg == "transparent";
    }
    if (param->HasMember("DPI")) {
        auto v = member("DPI", &NQJson::IsNumber, "number");
        double dpi = v ? v->AsDouble() : 0;
        // The negated range test also rejects NaN.
        if (!(dpi >= 1 && dpi <= 4800)) {
            if (v) ctx->SetError(NQ_ERR_INVALID_PARAM, "Render param DPI is outside 1..4800");
            return false;
        }
        out.dpi = dpi;
    }
    if (param->HasMember("FontFolders")) {
        auto v = member("FontFolders", &NQJson::IsArray, "array");
        if (!v) return false;
        // Entries are appended, so folders already in out stay.
        for (int i = 0; i < v->Size(); ++i) {
            NQSharedPtr<NQJson> e = v->At(i);
            if (!e || !e->IsString()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "Render param FontFolders holds a non-string");
                return false;
            }
            out.fontFolders.emplace_back(e->AsString().c_str());
        }
    }
    return ok;
}

cairo_matrix_t AreaToTarget(const CCA_GRect& a, const CCA_GRect& t, int quarterTurns) {
    double pw = a.Width(), ph = a.Height(), dx = t.left, dy = t.top, dw = t.Width(), dh = t.Height();
    double px = a.left, py = a.top;
    switch (((quarterTurns % 4) + 4) % 4) {
        case 1:  // x' = dx + dw - v dw/ph, y' = dy + u dh/pw
            return {0, dh / pw, -dw / ph, 0, dx + dw + py * dw / ph, dy - px * dh / pw};
        case 2:
            return {-dw / pw, 0, 0, -dh / ph, dx + dw + px * dw / pw, dy + dh + py * dh / ph};
        case 3:  // x' = dx + v dw/ph, y' = dy + dh - u dh/pw
            return {0, -dh / pw, dw / ph, 0, dx - py * dw / ph, dy + dh + px * dh / pw};
        default:
            return {dw / pw, 0, 0, dh / ph, dx - px * dw / pw, dy - py * dh / ph};
    }
}

bool DrawPage(INQApiContext* ctx, IG_Page* page, cairo_t* cr, uint32_t runFlags, const RenderOptions& opt) {
    // Font folders are added on each call, before the device is built.
    for (const std::string& dir : opt.fontFolders) cairodev::AddFontFolder(dir);
    cairodev::CairoDeviceOptions dopt;
    dopt.antialias = opt.antialias;
    dopt.warn = [ctx](const std::string& text) { ctx->SetError(kRenderWarning, text.c_str()); };
    cairodev::CairoDevice device(cr, dopt);
    NQErrorCode rc = page->RunContent(&device, runFlags);
    if (NQFailed(rc)) {
        ctx->SetErrorFormat(rc, "Run page(%d) content error", page->PageIndex());
        return false;
    }
    // Checked after drawing because a failed cairo operation leaves its status on the context
    // rather than failing RunContent.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Drawing page(%d) failed: %s", page->PageIndex(),
                            cairo_status_to_string(cairo_status(cr)));
        return false;
    }
    return true;
}

void CopyToDib(cairo_surface_t* surface, CCA_Dib& dib, int x0, int y0) {
    // Pending drawing must be flushed before the pixel data is read directly.
    cairo_surface_flush(surface);
    const uint8_t* src = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int format = dib.GetFormat();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = dib.GetScanline(y0 + y);
        // Scanlines or columns outside the bitmap are skipped, so the surface may overhang it at
        // x0, y0.
        if (!row) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            int dx = x0 + x;
            if (dx < 0 || dx >= dib.GetWidth()) continue;
            uint32_t p = s[x], a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (format == CA_DIB_32BPP_BGRA) {
                // Straight alpha in the bitmap.
                if (a && a != 255) r = r * 255 / a, g = g * 255 / a, b = b * 255 / a;
                uint8_t* d = row + dx * 4;
                d[0] = static_cast<uint8_t>(b), d[1] = static_cast<uint8_t>(g),
                d[2] = static_cast<uint8_t>(r);
                d[3] = static_cast<uint8_t>(a);
                continue;
            }
            // Over white for formats without alpha.
            r += 255 - a, g += 255 - a, b += 255 - a;
            if (format == CA_DIB_24BPP_BGR) {
                uint8_t* d = row + dx * 3;
                d[0] = static_cast<uint8_t>(b), d[1] = static_cast<uint8_t>(g),
                d[2] = static_cast<uint8_t>(r);
            } else if (format == CA_DIB_8BPP_GRAY) {
                // Luma weights 0.299, 0.587 and 0.114, scaled by 1000.
                row[dx] = static_cast<uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
            } else if (format == CA_DIB_1BPP) {
                // Pixels with luma 128 or above set their bit, most significant bit first; other
                // formats are left unwritten.
                bool white = (r * 299 + g * 587 + b * 114) / 1000 >= 128;
                uint8_t bit = static_cast<uint8_t>(0x80 >> (dx % 8));
                row[dx / 8] = white ? (row[dx / 8] | bit) : (row[dx / 8] & ~bit);
            }
        }
    }
}

}  // namespace zod::render
