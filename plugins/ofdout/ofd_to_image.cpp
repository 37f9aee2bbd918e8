/*
 * Renders OFD pages to cairo raster surfaces and passes them to the encoders. WriteDocumentAsImage
 * checks the page count and the resolution. It then renders either every page (TIFF) or the one
 * chosen page, encodes the result and writes it to the stream in one block. RenderPage loads a
 * page, sizes a white RGB24 surface from the page's size in millimetres, and runs the content
 * through the cairo device. It closes the page again on every path after a successful load.
 */
#include "ofd_to_image.h"

#include <cmath>
#include <memory>

#include <zaz20/ca_stream.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/ig_taskmonitor.h>

#include "cairodev/cairo_device.h"
#include "image_encode.h"

namespace zod::ofdout {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)>;

// Renders one page on white; null with *error.
SurfacePtr RenderPage(IG_Document* doc, int index, double dpi,
                      const std::function<void(const std::string&)>& warn, std::string* error) {
    SurfacePtr none(nullptr, cairo_surface_destroy);
    IG_Page* page = doc->LoadPage(index);
    if (!page) {
        *error = "page " + std::to_string(index + 1) + " does not load";
        return none;
    }
    double w = page->Width(), h = page->Height();
    // Millimetres go to inches and then to pixels, rounded up: A4, 210 x 297 mm at 96 dpi, gives
    // 794 x 1123.
    double pw = std::ceil(w / 25.4 * dpi), ph = std::ceil(h / 25.4 * dpi);
    // The negated test also rejects NaN and pages of zero size. Anything above kMaxPagePixels
    // (2^28, about 268 million pixels) is refused before the surface is allocated.
    if (!(pw >= 1 && ph >= 1) || pw * ph > double(kMaxPagePixels)) {
        doc->ClosePage(index);
        *error = "page " + std::to_string(index + 1) + " at " + std::to_string(int(dpi)) + " dpi would be " +
                 std::to_string(int64_t(pw)) + " x " + std::to_string(int64_t(ph)) +
                 " pixels, beyond the limit";
        return none;
    }
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(pw), int(ph)),
                       cairo_surface_destroy);
    cairo_t* cr = cairo_create(surface.get());
    // RGB24 has no alpha, so the page starts painted white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // After this scale, drawing is in millimetres, the page's own unit.
    cairo_scale(cr, dpi / 25.4, dpi / 25.4);
    cairodev::CairoDeviceOptions options;
    options.warn = warn;
    NQErrorCode rc;
    {
        // The device sits in its own scope so that it is destroyed before its cairo context.
        cairodev::CairoDevice device(cr, options);
        rc = page->RunContent(&device, NQ_RUN_ALL);
    }
    cairo_destroy(cr);
    // The page is closed whether or not drawing succeeded, and rc is checked afterwards.
    doc->ClosePage(index);
    if (rc != 0) {
        *error = "page " + std::to_string(index + 1) + " cannot be drawn (error " + std::to_string(rc) + ")";
        return none;
    }
    // The flush lets encoders that read the pixel data see everything drawn.
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

bool WriteDocumentAsImage(IG_Document* doc, ICA_StreamWriter* out, const ImageOptions& options,
                          IG_TaskMonitor* monitor, const std::function<void(const std::string&)>& warn,
                          std::string* error) {
    int pages = doc->PageCount();
    if (pages < 1) {
        *error = "the document has no page";
        return false;
    }
    // The negated range also rejects NaN.
    if (!(options.dpi >= 1 && options.dpi <= 2400)) {
        *error = "the resolution must be between 1 and 2400 dpi";
        return false;
    }
    std::vector<uint8_t> bytes;
    // "TIFF" takes all pages and "JPEG" takes one. Any other format string is written as PNG.
    if (options.format == "TIFF") {
        std::vector<SurfacePtr> rendered;
        // `rendered` owns the surfaces and keeps them alive until EncodeTiff has read them, and
        // `raw` is the pointer list that EncodeTiff takes. Every page sits in memory at once.
        std::vector<cairo_surface_t*> raw;
        for (int i = 0; i < pages; ++i) {
            if (monitor && monitor->IsCancelled()) {
                *error = "the conversion was cancelled";
                return false;
            }
            // Progress is the share of pages started: index 2 of 4 reports 50.
            if (monitor) monitor->SetPos(i * 100 / pages, CCA_String(), 100);
            SurfacePtr s = RenderPage(doc, i, options.dpi, warn, error);
            if (!s) return false;
            // The pages wait for the TIFF writer as compact RGB rows would, but cairo's layout is kept.
            raw.push_back(s.get());
            rendered.push_back(std::move(s));
        }
        if (!EncodeTiff(raw, options.dpi, bytes, error)) return false;
    } else {
        // pageIndex counts from zero, and the message shows it counted from one.
        if (options.pageIndex < 0 || options.pageIndex >= pages) {
            *error = "page " + std::to_string(options.pageIndex + 1) + " does not exist (the document has " +
                     std::to_string(pages) + ")";
            return false;
        }
        SurfacePtr s = RenderPage(doc, options.pageIndex, options.dpi, warn, error);
        if (!s) return false;
        bool ok = options.format == "JPEG" ? EncodeJpeg(s.get(), options.quality, options.dpi, bytes, error)
                                           : EncodePng(s.get(), bytes, error);
        if (!ok) return false;
    }
    // Nothing is written until the whole picture is encoded, so this function adds nothing to the
    // stream when an earlier step fails.
    if (!out->WriteBlock(bytes.data(), bytes.size())) {
        *error = "cannot write the picture";
        return false;
    }
    return true;
}

}  // namespace zod::ofdout
