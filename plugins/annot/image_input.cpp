/*
 * Checks pictures by fully decoding them with libpng's simplified API or libjpeg, so damaged or
 * unsupported data is rejected before it is kept, and records format, pixel size and, for JPEG,
 * density in dots per inch. ReadPicture loads a stream into memory and hands the bytes to
 * CheckPicture, which picks a decoder from the format detected in the bytes themselves.
 * EncodeBitmap goes the other way and writes a bitmap as PNG. Every failure ends in Fail with a
 * message, and Base64 turns stored bytes into text.
 */
#include "image_input.h"

#include <jpeglib.h>
#include <openssl/evp.h>
#include <png.h>
#include <zaz20/ca_image.h>

#include <csetjmp>
#include <cstring>

#include "plugin_common.h"

namespace zod::annotplugin {

namespace {

// Cap of 2^26 = 67,108,864 pixels (8192x8192, for example), checked from the header before any
// pixel buffer is allocated; the product is formed in 64 bits so it cannot overflow.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// The rows are decoded into a scratch RGBA buffer that is then dropped; only the dimensions are
// kept, and the complete decode shows the data is whole.
void CheckPng(Picture& p) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, p.bytes.data(), p.bytes.size()))
        Fail(std::string("The PNG image does not decode: ") + image.message);
    if (uint64_t(image.width) * image.height > kMaxPixels) {
        png_image_free(&image);
        Fail("The image is too large (" + std::to_string(image.width) + "x" + std::to_string(image.height) +
             ")");
    }
    // Asking for RGBA fixes the buffer at 4 bytes per pixel whatever the stored colour type, e.g.
    // 100x50 needs 20,000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        Fail(std::string("The PNG image does not decode: ") + image.message);
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
}

// mgr must stay the first member so that the library's err pointer can be cast back to the whole
// struct in OnJpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which ends the process: the message is formatted into the
// struct and control jumps back to the setjmp in CheckJpeg.
void OnJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    longjmp(err->jump, 1);
}

void CheckJpeg(Picture& p) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.output_message = [](j_common_ptr) {};
    std::string failure;
    // Nothing with a destructor lives between setjmp and the decoder calls.
    if (setjmp(err.jump)) {
        failure = err.message;
    } else {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, p.bytes.data(), static_cast<unsigned long>(p.bytes.size()));
        jpeg_read_header(&info, TRUE);
        // Reuses the error path: the message is set and the jump lands in the setjmp branch, so
        // the decompressor is destroyed exactly once, below.
        if (uint64_t(info.image_width) * info.image_height > kMaxPixels) {
            std::strcpy(err.message, "image too large");
            longjmp(err.jump, 1);
        }
        jpeg_start_decompress(&info);
        p.width = static_cast<int>(info.output_width);
        p.height = static_cast<int>(info.output_height);
        // Unit 1 means dots per inch; other units or zero densities leave Picture's default of 96.
        if (info.density_unit == 1 && info.X_density > 0 && info.Y_density > 0) {
            p.dpiX = info.X_density;
            p.dpiY = info.Y_density;
        }
        // One row buffer from the image pool; every scanline is read so that damage anywhere in
        // the data raises an error.
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * info.output_components, 1);
        while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    if (!failure.empty()) Fail("The JPEG image does not decode: " + failure);
}

}  // namespace

// The bytes are moved into the result, not copied; the format comes from the content, not from a
// file name.
Picture CheckPicture(std::vector<uint8_t> bytes) {
    Picture p;
    p.bytes = std::move(bytes);
    if (p.bytes.empty()) Fail("The image is empty");
    int format = CA_GetImageFormatFromBytes(p.bytes.data(), p.bytes.size());
    if (format == CA_IMAGE_PNG) {
        p.format = "PNG";
        CheckPng(p);
    } else if (format == CA_IMAGE_JPEG) {
        p.format = "JPEG";
        CheckJpeg(p);
    } else {
        Fail("The image is neither PNG nor JPEG");
    }
    if (p.width <= 0 || p.height <= 0) Fail("The image has no pixels");
    return p;
}

// The size is checked against limit before the buffer is allocated; zero or negative sizes fail as
// empty.
Picture ReadPicture(ICA_StreamReader* reader, size_t limit) {
    if (!reader) Fail("The image cannot be opened");
    int64_t size = reader->GetSize();
    if (size <= 0) Fail("The image is empty");
    if (static_cast<uint64_t>(size) > limit)
        Fail("The image is larger than " + std::to_string(limit) + " bytes");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!reader->ReadBlockAt(0, bytes.data(), bytes.size())) Fail("The image cannot be read");
    return CheckPicture(std::move(bytes));
}

// A libpng format matching the bitmap's byte layout lets its rows be passed as they are, with the
// bitmap's stride.
Picture EncodeBitmap(const CCA_Dib& dib) {
    int w = dib.GetWidth(), h = dib.GetHeight();
    if (!dib.GetBuffer() || w <= 0 || h <= 0) Fail("The bitmap is empty");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    const uint8_t* rows = dib.GetBuffer();
    int stride = dib.GetStride();
    std::vector<uint8_t> gray;
    switch (dib.GetFormat()) {
        case CA_DIB_32BPP_BGRA:
            image.format = PNG_FORMAT_BGRA;
            break;
        case CA_DIB_24BPP_BGR:
            image.format = PNG_FORMAT_BGR;
            break;
        case CA_DIB_8BPP_GRAY:
            image.format = PNG_FORMAT_GRAY;
            break;
        // Each bit, most significant first, becomes 0 or 255: byte 0xA0 gives 255,0,255,0,0,0,0,0
        // for x = 0..7. The expanded buffer is packed, so the stride becomes w.
        case CA_DIB_1BPP:
            image.format = PNG_FORMAT_GRAY;
            gray.resize(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    gray[size_t(y) * w + x] = (dib.GetScanline(y)[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            rows = gray.data();
            stride = w;
            break;
        default:
            Fail("The bitmap has an unknown pixel format");
    }
    // The first call asks libpng for the encoded size, the second writes into a buffer of that
    // size, and the last resize keeps only the bytes written.
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, rows, stride, nullptr))
        Fail(std::string("The bitmap cannot be encoded: ") + image.message);
    Picture p;
    p.bytes.resize(size);
    if (!png_image_write_to_memory(&image, p.bytes.data(), &size, 0, rows, stride, nullptr))
        Fail(std::string("The bitmap cannot be encoded: ") + image.message);
    p.bytes.resize(size);
    p.format = "PNG";
    p.width = w;
    p.height = h;
    return p;
}

// Four characters per started group of three bytes, plus one for the NUL EVP_EncodeBlock writes: 5
// bytes give 8 characters in a 9-byte buffer; the resize drops the NUL.
std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace zod::annotplugin
