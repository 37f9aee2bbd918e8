/*
 * Draws PDF pages through the cairo device, but takes JPEG pictures aside. Each one is decoded to
 * pixels for cairo, and its original JPEG bytes are attached to the surface as mime data, so the
 * PDF surface can store them unchanged. Every other call goes to the wrapped CairoDevice, which
 * draws on the same context cr_, and so does any picture this path cannot take.
 */
#include "pdf_page_device.h"

#include <cmath>
#include <map>
#include <string>

#include "imaging/image_decode.h"

namespace zod::ofdout {

PdfPageDevice::PdfPageDevice(cairo_t* cr, cairodev::CairoDeviceOptions options)
    : cr_(cr), inner_(cr, options), maxPixels_(options.maxImagePixels) {}

void PdfPageDevice::DrawImage(const NQImage& image, const NQMatrix& ctm) {
    // Only unmasked JPEG data with an invertible matrix takes the pass-through path. A mask,
    // another format, a non-finite or near-zero determinant, or a picture that does not decode
    // within maxPixels_ goes to the inner device.
    bool jpeg = image.data && image.format == "JPEG" && !image.mask;
    double det = ctm.a * ctm.d - ctm.b * ctm.c;
    if (!jpeg || !std::isfinite(det) || std::fabs(det) < 1e-12) return inner_.DrawImage(image, ctm);
    imaging::Bitmap bitmap;
    std::string error;
    if (!imaging::Decode(image.data->data(), image.data->size(), bitmap, &error, 0, maxPixels_) ||
        bitmap.width <= 0 || bitmap.height <= 0)
        return inner_.DrawImage(image, ctm);
    // The surface owns a copy of the pixels (for cairo's own use) and the JPEG bytes (for the PDF).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.width, bitmap.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return inner_.DrawImage(image, ctm);
    }
    // The pixels are written straight into the surface's buffer, so cairo is flushed before and
    // told of the change afterwards.
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height; ++y)
        std::copy_n(&bitmap.pixels[size_t(y) * bitmap.width], bitmap.width,
                    reinterpret_cast<uint32_t*>(dst + size_t(y) * stride));
    cairo_surface_mark_dirty(surface);
    // cairo deletes this heap-held shared pointer through the callback when the surface drops the
    // mime data, which keeps the bytes alive as long as the surface needs them.
    auto* keep = new std::shared_ptr<const std::vector<uint8_t>>(image.data);
    cairo_surface_set_mime_data(
        surface, CAIRO_MIME_TYPE_JPEG, (*keep)->data(), (*keep)->size(),
        [](void* p) { delete static_cast<std::shared_ptr<const std::vector<uint8_t>>*>(p); }, keep);
    // The same picture drawn again (on this or another page) is stored once in the PDF.
    if (image.key != 0) {
        auto* id = new std::string("zodedado-picture-" + std::to_string(image.key));
        cairo_surface_set_mime_data(
            surface, CAIRO_MIME_TYPE_UNIQUE_ID, reinterpret_cast<const unsigned char*>(id->data()),
            id->size(), [](void* p) { delete static_cast<std::string*>(p); }, id);
    }
    cairo_save(cr_);
    cairo_matrix_t m = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f};
    cairo_transform(cr_, &m);
    // The ctm maps the unit square onto the page, so scaling by 1/width and 1/height lets the
    // surface be placed and clipped in pixel units.
    cairo_scale(cr_, 1.0 / bitmap.width, 1.0 / bitmap.height);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_rectangle(cr_, 0, 0, bitmap.width, bitmap.height);
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, image.alpha);
    cairo_restore(cr_);
    cairo_surface_destroy(surface);
}

}  // namespace zod::ofdout
