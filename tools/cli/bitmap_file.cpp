/*
 * Writes a 32-bit BGRA bitmap as PNG through libpng's simplified API, or as JPEG through libjpeg.
 * WriteBitmap has either writer fill a temporary sibling of the target, then hands that file to
 * ReplaceWith. A writer that throws skips the replacement, so the target is left as it was. The
 * JPEG writer turns libjpeg's fatal errors into a longjmp back to its own setjmp, where it
 * releases the compressor and file and throws Failure.
 */
#include "bitmap_file.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "errors.h"
#include "host.h"

namespace zcli {

namespace {

void WritePng(const CCA_Dib& dib, const std::string& path) {
    // The simplified API requires a zeroed png_image, including a null opaque pointer.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(dib.GetWidth());
    image.height = static_cast<png_uint_32>(dib.GetHeight());
    // The buffer is passed as is with the bitmap's stride, so its bytes must be in BGRA order.
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&image, path.c_str(), 0, dib.GetBuffer(), dib.GetStride(), nullptr))
        throw Failure("Cannot write " + path + ": " + image.message);
}

// mgr comes first, so the error pointer libjpeg hands to error_exit can be cast back to the whole
// struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void WriteJpeg(const CCA_Dib& dib, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw Failure("Cannot write " + path);
    jpeg_compress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    // libjpeg's default error_exit ends the process. Jumping back instead lets a failure become an
    // exception.
    err.mgr.error_exit = [](j_common_ptr ci) { longjmp(reinterpret_cast<JpegError*>(ci->err)->jump, 1); };
    std::vector<uint8_t> row(static_cast<size_t>(dib.GetWidth()) * 3);
    // setjmp returns nonzero only when error_exit jumps here.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        std::fclose(file);
        throw Failure("Cannot write " + path);
    }
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = static_cast<JDIMENSION>(dib.GetWidth());
    c.image_height = static_cast<JDIMENSION>(dib.GetHeight());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 90, with TRUE forcing baseline-compatible quantisation tables.
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < dib.GetHeight(); ++y) {
        const uint8_t* s = dib.GetScanline(y);
        for (int x = 0; x < dib.GetWidth(); ++x) {
            // Alpha is straight, and k walks BGRA's R, G, B in reverse. Mixing over white with a =
            // 128 turns R = 0 into (0·128 + 255·127)/255 = 127. a = 255 keeps the colour, and a =
            // 0 gives white.
            unsigned a = s[4 * x + 3];
            // Over white.
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = static_cast<uint8_t>((s[4 * x + 2 - k] * a + 255 * (255 - a)) / 255);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // fclose flushes the last buffered bytes, so a failure here is still a failed write.
    if (std::fclose(file) != 0) throw Failure("Cannot write " + path);
}

}  // namespace

void WriteBitmap(const CCA_Dib& dib, BitmapFormat format, const std::string& path) {
    std::filesystem::path target(path);
    std::filesystem::path temp = TempSibling(target);
    RemoveOnExit guard{temp};
    if (format == BitmapFormat::Png)
        WritePng(dib, temp.string());
    else
        WriteJpeg(dib, temp.string());
    ReplaceWith(temp, target);
}

}  // namespace zcli
