// PNG through libpng's simplified reader, JPEG through libjpeg(-turbo).
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zaz20/ca_image.h>

#include "imaging/codecs.h"

namespace zod::imaging::codecs {

bool Png(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, d, n)) {
        *error = std::string("PNG image is damaged: ") + image.message;
        return false;
    }
    info.format = CA_IMAGE_PNG;
    info.width = static_cast<int>(image.width), info.height = static_cast<int>(image.height);
    if (!out) {
        png_image_free(&image);
        return true;
    }
    if (!Allocate(*out, image.width, image.height, maxPixels, "PNG", error)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> rows(static_cast<size_t>(image.width) * image.height * 4);
    if (!png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr)) {
        *error = std::string("PNG image is damaged: ") + image.message;
        png_image_free(&image);
        return false;
    }
    bool alpha = false;
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        const uint8_t* p = &rows[i * 4];
        alpha |= p[3] != 255;
        out->pixels[i] = Premultiply(p[2], p[1], p[0], p[3]);
    }
    out->hasAlpha = alpha;
    return true;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}
void OnJpegMessage(j_common_ptr, int) {}

}  // namespace

bool Jpeg(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out, std::string* error) {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage;
    std::vector<uint8_t> row;
    if (setjmp(err.jump)) {
        *error = std::string("JPEG image is damaged: ") + err.message;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(n));
    jpeg_read_header(&cinfo, TRUE);
    info.format = CA_IMAGE_JPEG;
    info.width = static_cast<int>(cinfo.image_width), info.height = static_cast<int>(cinfo.image_height);
    if (cinfo.density_unit == 1) info.dpiX = cinfo.X_density, info.dpiY = cinfo.Y_density;
    if (cinfo.density_unit == 2) info.dpiX = cinfo.X_density * 2.54, info.dpiY = cinfo.Y_density * 2.54;
    if (!out) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    if (!Allocate(*out, cinfo.image_width, cinfo.image_height, maxPixels, "JPEG", error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    row.resize(static_cast<size_t>(cinfo.output_width) * 4);
    // Adobe writes CMYK JPEGs inverted, which is what nearly every CMYK JPEG in the wild is.
    bool inverted = cmyk && cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        uint32_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, rows, 1);
        uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * out->width;
        for (uint32_t x = 0; x < cinfo.output_width && x < static_cast<uint32_t>(out->width); ++x) {
            const uint8_t* p = &row[x * 4];
            if (cmyk) {
                uint32_t c = p[0], m = p[1], yy = p[2], k = p[3];
                if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                dst[x] = Premultiply(c * k / 255, m * k / 255, yy * k / 255, 255);
            } else {
                dst[x] = Premultiply(p[2], p[1], p[0], 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->dpiX = info.dpiX, out->dpiY = info.dpiY;
    return true;
}

}  // namespace zod::imaging::codecs
