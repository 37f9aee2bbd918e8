/*
 * Encodes cairo image surfaces into picture bytes. PNG goes through cairo's own stream writer. For
 * JPEG and TIFF, each surface row is copied into packed RGB by RowRgb and fed to libjpeg or
 * libtiff. JPEG output lands in a memory buffer that libjpeg allocates, while TIFF goes through an
 * anonymous temporary file that is read back whole once libtiff closes it. Failures return false
 * with a short message in *error.
 */
#include "image_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>
#include <memory>

#include <jpeglib.h>
#include <tiffio.h>

namespace zod::ofdout {

namespace {

// This is cairo's write callback: each chunk is appended to the vector passed as closure, and
// success is always reported.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// One row of the surface as packed RGB bytes.
void RowRgb(cairo_surface_t* s, int y, std::vector<uint8_t>& row) {
    // RGB24 pixels are native 32-bit words with the top byte unused, so shifting them, rather than
    // reading bytes, works on either byte order. Each row starts at the stride, which may exceed
    // width times 4.
    int w = cairo_image_surface_get_width(s);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                       size_t(y) * cairo_image_surface_get_stride(s));
    row.resize(size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        // For example, 0x00FF8000 becomes the bytes FF 80 00.
        row[x * 3] = (px[x] >> 16) & 0xFF;
        row[x * 3 + 1] = (px[x] >> 8) & 0xFF;
        row[x * 3 + 2] = px[x] & 0xFF;
    }
}

// The libjpeg error manager must stay the first member. libjpeg hands back a pointer to it, and
// the handler casts that pointer to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

}  // namespace

bool EncodePng(cairo_surface_t* page, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    if (cairo_surface_write_to_png_stream(page, Append, &out) == CAIRO_STATUS_SUCCESS) return true;
    *error = "cannot encode the page as PNG";
    return false;
}

bool EncodeJpeg(cairo_surface_t* page, int quality, double dpi, std::vector<uint8_t>& out,
                std::string* error) {
    // The flush lets pending drawing reach the pixel data that RowRgb reads directly.
    cairo_surface_flush(page);
    jpeg_compress_struct c{};
    JpegError err{};
    c.err = jpeg_std_error(&err.mgr);
    // libjpeg's default error_exit ends the process; this one jumps back to the setjmp below
    // instead. A lambda without captures converts to the plain function pointer that libjpeg
    // needs.
    err.mgr.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
    // Any libjpeg error after this point lands here, and the compressor and any buffer
    // jpeg_mem_dest allocated are released. free() on a buffer that is still null does nothing.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        free(buffer);
        *error = "cannot encode the page as JPEG";
        return false;
    }
    jpeg_create_compress(&c);
    // libjpeg allocates and grows the output buffer itself, and it sets `size` when compression
    // finishes.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(cairo_image_surface_get_width(page));
    c.image_height = JDIMENSION(cairo_image_surface_get_height(page));
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&c, quality, TRUE);
    // Density unit 1 means dots per inch in the JFIF header. The dpi is truncated to an integer,
    // so 96.7 becomes 96.
    c.density_unit = 1;
    c.X_density = c.Y_density = UINT16(dpi);
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < int(c.image_height); ++y) {
        RowRgb(page, y, row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    // Finishing flushes the last data into the buffer and fixes its size; only then are the bytes
    // copied out.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(buffer, buffer + size);
    free(buffer);
    return true;
}

bool EncodeTiff(const std::vector<cairo_surface_t*>& pages, double dpi, std::vector<uint8_t>& out,
                std::string* error) {
    // libtiff writes to a file: an anonymous temporary one, read back whole.
    std::unique_ptr<FILE, int (*)(FILE*)> file(tmpfile(), fclose);
    if (!file) {
        *error = "cannot create a temporary file for the TIFF";
        return false;
    }
    // Null handlers stop libtiff from printing messages. The setting applies to the whole process.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // libtiff gets a duplicate descriptor, so TIFFClose can close its own while `file` stays open
    // for the read-back.
    TIFF* tif = TIFFFdOpen(dup(fileno(file.get())), "pages.tif", "w");
    if (!tif) {
        *error = "cannot start the TIFF";
        return false;
    }
    std::vector<uint8_t> row;
    bool ok = true;
    for (size_t p = 0; p < pages.size() && ok; ++p) {
        cairo_surface_t* s = pages[p];
        cairo_surface_flush(s);
        uint32_t w = uint32_t(cairo_image_surface_get_width(s)),
                 h = uint32_t(cairo_image_surface_get_height(s));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // Passing 0 lets libtiff choose how many rows go in each strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Page numbers count from 0, so the second of three pages is tagged 1 of 3.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pages.size()));
        for (uint32_t y = 0; y < h && ok; ++y) {
            RowRgb(s, int(y), row);
            // A failed scanline stops this page and the loop over the remaining pages.
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
        // Writing the directory ends this page, and the tags set next describe a new one.
        ok = ok && TIFFWriteDirectory(tif);
    }
    // Closing flushes everything into the file before its size is taken, and it runs on failure
    // too.
    TIFFClose(tif);
    if (!ok) {
        *error = "cannot write the TIFF";
        return false;
    }
    std::fseek(file.get(), 0, SEEK_END);
    long size = std::ftell(file.get());
    std::rewind(file.get());
    out.resize(size_t(size > 0 ? size : 0));
    // An empty file counts as a failure.
    if (size <= 0 || std::fread(out.data(), 1, out.size(), file.get()) != out.size()) {
        *error = "cannot read the TIFF back";
        return false;
    }
    return true;
}

}  // namespace zod::ofdout
