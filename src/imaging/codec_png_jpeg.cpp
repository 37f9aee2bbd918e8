// PNG through libpng's simplified reader, JPEG through libjpeg(-turbo).
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zaz20/ca_image.h>

#include "imaging/codecs.h"

namespace zod::imaging::codecs {

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size, pos;
};

// Feeds libpng from the buffer. A read past the end raises a libpng error instead of copying,
// which unwinds to the setjmp in Png.
void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

// Keeps libpng's message in the string given at creation, then jumps back to Png's setjmp block,
// which reports it.
void PngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// The full reader rather than the simplified one: it can be told to accept what browsers accept (bad
// checksums in otherwise whole files, which real packages contain).
bool Png(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
         std::string* error) {
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
    png_infop pi = png ? png_create_info_struct(png) : nullptr;
    if (!pi) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "PNG decoder cannot start";
        return false;
    }
    PngSource src{d, n, 0};
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    // Any libpng error after this point resumes here, with message already filled in by PngError.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pi, nullptr);
        *error = "PNG image is damaged: " + message;
        return false;
    }
    png_set_read_fn(png, &src, PngRead);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Bad chunk checksums are ignored and the data is used; when PNG_IGNORE_ADLER32 exists, bad
    // zlib checksums are ignored too.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    // libpng refuses images wider or taller than one million pixels while it reads the header.
    png_set_user_limits(png, 1000000, 1000000);
    png_read_info(png, pi);
    png_uint_32 w = png_get_image_width(png, pi), h = png_get_image_height(png, pi);
    info.format = CA_IMAGE_PNG;
    info.width = static_cast<int>(w), info.height = static_cast<int>(h);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pi, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER)
        info.dpiX = resX * 0.0254, info.dpiY = resY * 0.0254;
    if (!out) {
        png_destroy_read_struct(&png, &pi, nullptr);
        return true;
    }
    if (!Allocate(*out, w, h, maxPixels, "PNG", error)) {
        png_destroy_read_struct(&png, &pi, nullptr);
        return false;
    }
    // Everything becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // A filler of 0xFF after the color bytes gives an image without alpha an opaque channel.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Interlace handling makes png_read_image deliver the final rows of an interlaced file.
    png_set_interlace_handling(png);
    png_read_update_info(png, pi);
    pixels.resize(static_cast<size_t>(w) * h * 4);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &pi, nullptr);
    bool alpha = false;
    // The RGBA buffer holds one four-byte pixel per bitmap entry, and each is premultiplied: (200,
    // 100, 0, 128) becomes alpha 128 with 100, 50, 0.
    for (size_t i = 0; i < out->pixels.size(); ++i) {
        const uint8_t* p = &pixels[i * 4];
        alpha |= p[3] != 255;
        out->pixels[i] = Premultiply(p[0], p[1], p[2], p[3]);
    }
    out->hasAlpha = alpha;
    out->dpiX = info.dpiX, out->dpiY = info.dpiY;
    return true;
}

namespace {

// mgr must be first, because libjpeg hands OnJpegError the mgr pointer, which is cast back to
// JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg expects error_exit not to return, so this formats the message into the struct and jumps
// back to Jpeg.
void OnJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}
// Warnings and trace messages are dropped.
void OnJpegMessage(j_common_ptr, int) {}

}  // namespace

bool Jpeg(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
          std::string* error) {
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
    // density_unit 1 is dots per inch and 2 is dots per cm, multiplied by 2.54. 0 means only an
    // aspect ratio, so no dpi is set.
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
    // CMYK and YCCK come out as four CMYK bytes; everything else comes out as BGRA through
    // libjpeg-turbo's JCS_EXT_BGRA.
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
        // Columns past the bitmap width are not written.
        for (uint32_t x = 0; x < cinfo.output_width && x < static_cast<uint32_t>(out->width); ++x) {
            const uint8_t* p = &row[x * 4];
            if (cmyk) {
                // After the optional flip, each channel holds 255 minus the ink, and red is C'
                // times K' / 255. No cyan with half black gives 255 and 128, so red is 128.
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
