/*
 * Turns one picture file into an OFD package. It first reads the header to refuse unreadable
 * pictures, empty or oversized dimensions and too many pages. Each page then gets one image: a
 * single-page PNG, JPEG, JBIG2 or JPEG 2000 file is embedded unchanged, while every other case is
 * decoded and re-encoded as PNG. Place sizes the page and the image, and the image is drawn
 * through an OfdWriterDevice into an OfdPackageBuilder. The package is built in memory and copied
 * to the output only after it is complete.
 */
#include "image_to_ofd.h"

#include <algorithm>
#include <memory>

#include <cairo.h>

#include <zaz20/ca_image.h>
#include <zaz20/ca_stream.h>

#include "imaging/image_decode.h"
#include "ofdwriter/ofd_package_builder.h"
#include "ofdwriter/ofd_writer_device.h"

namespace zod::imagein {

namespace {

constexpr double kMmPerInch = 25.4;

// Cairo's PNG write callback: each chunk is appended to the vector passed as closure, and it never
// reports an error.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// PNG bytes of decoded pixels (cairo's layout: premultiplied ARGB words).
std::shared_ptr<std::vector<uint8_t>> EncodePng(const imaging::Bitmap& bitmap) {
    // Stride is width * 4 because each pixel is one 32-bit word with no row padding; RGB24 makes
    // cairo ignore the alpha byte of opaque pictures.
    cairo_format_t format = bitmap.hasAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(bitmap.pixels.data())), format, bitmap.width,
        bitmap.height, bitmap.width * 4);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // A failed create_for_data gives back an error surface, not null, so its status is checked
    // before writing; any failure yields nullptr, which the caller reports.
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, AppendBytes, bytes.get());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? bytes : nullptr;
}

// Names the formats the device is given as the original file bytes; nullptr (BMP, GIF, TIFF and
// others) sends the page through decoding and PNG.
const char* KeptFormat(int format) {
    switch (format) {
        case CA_IMAGE_PNG:
            return "PNG";
        case CA_IMAGE_JPEG:
            return "JPEG";
        case CA_IMAGE_JBIG2:
            return "JBIG2";
        case CA_IMAGE_JPEG2000:
            return "JP2";
        default:
            return nullptr;
    }
}

// Page size and the picture's place on it, in millimetres.
struct Placement {
    double pageW, pageH, x, y, w, h;
};

// Example: 800 x 600 pixels at 96 dpi is 211.67 x 158.75 mm. Without "A4" that is the page, with
// the picture at 0, 0. With "A4" the page turns landscape (297 x 210), scale = min(277 / 211.67,
// 190 / 158.75) = 1.197, and the picture is 253.3 x 190 mm at x 21.8, y 10. Small pictures are
// enlarged too.
Placement Place(int width, int height, double dpiX, double dpiY, const ImageToOfdOptions& options) {
    double w = width * kMmPerInch / dpiX, h = height * kMmPerInch / dpiY;
    if (options.pageSize != "A4") return {w, h, 0, 0, w, h};
    bool landscape = w > h;
    double pw = landscape ? 297 : 210, ph = landscape ? 210 : 297, margin = 10;
    double scale = std::min((pw - 2 * margin) / w, (ph - 2 * margin) / h);
    return {pw, ph, (pw - w * scale) / 2, (ph - h * scale) / 2, w * scale, h * scale};
}

}  // namespace

bool ConvertImageToOfd(const std::vector<uint8_t>& image, ICA_StreamWriter* out,
                       const ImageToOfdOptions& options, std::string* error) {
    imaging::ImageInfo info;
    std::string why;
    if (!imaging::ReadInfo(image.data(), image.size(), info, &why)) {
        *error = "not a picture this library reads (PNG, JPEG, BMP, GIF, TIFF, JBIG2, JPEG 2000): " + why;
        return false;
    }
    // The product is taken in 64 bits so large dimensions cannot overflow int before the limit
    // check.
    if (info.width <= 0 || info.height <= 0 || uint64_t(info.width) * uint64_t(info.height) > kMaxPixels) {
        *error = "the picture's size " + std::to_string(info.width) + " x " + std::to_string(info.height) +
                 " pixels is beyond the limit of " + std::to_string(kMaxPixels) + " pixels";
        return false;
    }
    // Only TIFF pages become pages; the later frames of a GIF are an animation.
    int pages = info.format == CA_IMAGE_TIFF ? std::max(1, info.frames) : 1;
    if (pages > options.maxPages) {
        *error = "the picture has " + std::to_string(pages) + " pages, more than the limit of " +
                 std::to_string(options.maxPages);
        return false;
    }
    ofdwriter::OfdPackageBuilder builder;
    ofdwriter::OfdWriterDevice device(builder);
    // One copy of the file, shared by the embedded image.
    auto original = std::make_shared<std::vector<uint8_t>>(image);
    const char* kept = pages == 1 ? KeptFormat(info.format) : nullptr;
    for (int page = 0; page < pages; ++page) {
        NQImage picture;
        int width = info.width, height = info.height;
        double dpiX = info.dpiX, dpiY = info.dpiY;
        if (kept) {
            picture.data = original;
            picture.format = kept;
        } else {
            imaging::Bitmap bitmap;
            // Dimensions and resolution from the decoded page replace the header's values.
            if (!imaging::Decode(image.data(), image.size(), bitmap, &why, page, kMaxPixels)) {
                *error = "cannot decode page " + std::to_string(page + 1) + " of the picture: " + why;
                return false;
            }
            width = bitmap.width, height = bitmap.height, dpiX = bitmap.dpiX, dpiY = bitmap.dpiY;
            picture.data = EncodePng(bitmap);
            picture.format = "PNG";
            if (!picture.data) {
                *error = "cannot store page " + std::to_string(page + 1) + " of the picture as PNG";
                return false;
            }
        }
        // The negated range test also catches NaN, so a missing or absurd resolution falls back.
        if (!(dpiX > 1 && dpiX < 100000)) dpiX = options.fallbackDpi;
        if (!(dpiY > 1 && dpiY < 100000)) dpiY = options.fallbackDpi;
        Placement p = Place(width, height, dpiX, dpiY, options);
        NQDevicePage devicePage;
        devicePage.pageIndex = page;
        devicePage.width = p.pageW, devicePage.height = p.pageH;
        devicePage.box = {0, 0, p.pageW, p.pageH};
        device.BeginPage(devicePage);
        // A distinct, 1-based key for each page's picture.
        picture.key = uint64_t(page) + 1;
        // Scales the image to the placed width and height and moves it to x, y.
        device.DrawImage(picture, NQMatrix{p.w, 0, 0, p.h, p.x, p.y});
        device.EndPage();
    }
    // Writing to memory first keeps out untouched if building the package fails.
    std::unique_ptr<ICA_StreamWriter> memory(ICA_StreamWriter::CreateMemoryStreamWriter());
    if (!builder.Write(memory.get(), error)) return false;
    if (!out->WriteBlock(memory->GetBuffer(), size_t(memory->GetLength()))) {
        *error = "cannot write the OFD package";
        return false;
    }
    return true;
}

}  // namespace zod::imagein
