// GIF through giflib, TIFF through libtiff (any page), JPEG 2000 through openjpeg, JBIG2 through jbig2dec.
#include <gif_lib.h>
#include <openjpeg.h>
#include <tiffio.h>
#include <zaz20/ca_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <jbig2.h>
}

#include "imaging/codecs.h"

namespace zod::imaging::codecs {

namespace {

// Read cursor over the caller's buffer, shared by the GIF, TIFF and JPEG 2000 callbacks; pos never
// exceeds size, because every callback clamps to the bytes left.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

// ---- GIF ----

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* m = static_cast<Memory*>(gif->UserData);
    // A negative request reads nothing, and a request past the end gets only the bytes left: with
    // size 100, pos 90 and len 16, 10 bytes are copied.
    size_t n = std::min(static_cast<size_t>(len > 0 ? len : 0), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

}  // namespace

bool Gif(const uint8_t* d, size_t n, int frame, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
         std::string* error) {
    Memory mem{d, n};
    int code = 0;
    GifFileType* gif = DGifOpen(&mem, GifRead, &code);
    if (!gif) {
        *error = std::string("GIF image is damaged: ") + GifErrorString(code);
        return false;
    }
    std::unique_ptr<GifFileType, void (*)(GifFileType*)> guard(
        gif, [](GifFileType* g) { DGifCloseFile(g, nullptr); });
    info.format = CA_IMAGE_GIF;
    info.width = gif->SWidth, info.height = gif->SHeight;
    // When no bitmap is asked for, only the logical screen size is reported and no frame is read.
    if (!out) return true;
    if (!Allocate(*out, gif->SWidth, gif->SHeight, maxPixels, "GIF", error)) return false;
    int transparent = -1, index = 0;
    std::vector<GifPixelType> line;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int ext = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &ext, &block) == GIF_ERROR) break;
            // A graphics control block holds at least four bytes, and bit 0 of its first byte says
            // whether its fourth byte is the transparent color index. The value applies to the
            // next image and is reset after it.
            if (ext == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            // The remaining sub-blocks are skipped, so the next record type is read from the right
            // place.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        const GifImageDesc& desc = gif->Image;
        // Each frame is checked on its own, because a frame's size need not match the screen size
        // that Allocate checked.
        if (desc.Width <= 0 || desc.Height <= 0 ||
            static_cast<uint64_t>(desc.Width) * static_cast<uint64_t>(desc.Height) > maxPixels) {
            *error = "GIF frame is larger than the limit";
            return false;
        }
        ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        line.assign(static_cast<size_t>(desc.Width), 0);
        // Interlaced rows arrive in four passes: rows 0, 8, 16..., then 4, 12..., then 2, 6...,
        // then 1, 3, 5.... For a height of 5 the order is 0, 4, 2, 1, 3.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        int passes = desc.Interlace ? 4 : 1;
        // Frames are counted from 0. Lines of the other frames are still read, to move the decoder
        // forward, but they are not drawn.
        bool wanted = index == frame;
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = desc.Interlace ? kStart[pass] : 0; y < desc.Height;
                 y += desc.Interlace ? kStep[pass] : 1) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    *error = std::string("GIF image is damaged: ") + GifErrorString(gif->Error);
                    return wanted && y > 0;  // a truncated frame shows what was read
                }
                int py = desc.Top + y;
                // Using the frame's Left and Top offsets, rows and columns that fall outside the
                // screen are clipped.
                if (!wanted || py < 0 || py >= out->height) continue;
                for (int x = 0; x < desc.Width; ++x) {
                    int px = desc.Left + x;
                    if (px < 0 || px >= out->width || line[x] == transparent) continue;
                    // Indices outside the color map, or with no map at all, leave the pixel
                    // untouched.
                    if (!map || line[x] >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[line[x]];
                    out->pixels[static_cast<size_t>(py) * out->width + px] =
                        Premultiply(c.Red, c.Green, c.Blue, 255);
                }
            }
        }
        if (wanted) {
            // Pixels the frame does not cover keep whatever Allocate put there. A frame smaller
            // than the screen, or one with a transparent index, is therefore marked as having
            // alpha.
            out->hasAlpha = transparent >= 0 || desc.Width < out->width || desc.Height < out->height;
            return true;
        }
        ++index;
        transparent = -1;
    }
    *error =
        index <= frame && index > 0 ? "GIF has no frame " + std::to_string(frame) : "GIF image is damaged";
    // The loop reaches here on a terminator or a read error. With 3 frames read and frame 5 asked
    // for, index is 3 and the message names the missing frame; with no frame read at all, the
    // image counts as damaged.
    return false;
}

// ---- TIFF ----

namespace {

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<Memory*>(h);
    size_t n = std::min(static_cast<size_t>(size), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}
// The file is opened read-only, so writes are refused by reporting zero bytes.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<Memory*>(h);
    // The offset is taken from the start, the current position or the end, as whence says. A
    // target past the end fails with -1 and leaves pos unchanged: with size 100 and pos 90,
    // SEEK_CUR 20 fails.
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    uint64_t to = base + off;
    if (to > m->size) return static_cast<toff_t>(-1);
    m->pos = static_cast<size_t>(to);
    return m->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<Memory*>(h)->size; }
// Reporting no mapping keeps libtiff reading through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

}  // namespace

bool Tiff(const uint8_t* d, size_t n, int frame, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
          std::string* error) {
    // Null handlers silence libtiff's own error and warning output, process-wide. Failures are
    // reported through return values instead.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    Memory mem{d, n};
    TIFF* tif = TIFFClientOpen("image", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                               TiffMap, TiffUnmap);
    if (!tif) {
        *error = "TIFF image is damaged";
        return false;
    }
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(tif, TIFFClose);
    info.format = CA_IMAGE_TIFF;
    // The page count is held between 1 and 100000 before it is narrowed to int.
    info.frames = std::max(1, static_cast<int>(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 100000)));
    if (frame > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(frame))) {
        *error = "TIFF has no page " + std::to_string(frame);
        return false;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    info.width = static_cast<int>(std::min<uint32_t>(w, 0x7FFFFFFF));
    info.height = static_cast<int>(std::min<uint32_t>(h, 0x7FFFFFFF));
    float rx = 0, ry = 0;
    // A file without a resolution unit is read as inches. With centimeters, 100 pixels per cm
    // becomes 254 dpi.
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &ry)) {
        double f = unit == RESUNIT_CENTIMETER ? 2.54 : 1;
        info.dpiX = rx * f, info.dpiY = ry * f;
    }
    // A header-only call succeeds only when both dimensions are present and non-zero.
    if (!out) return w > 0 && h > 0;
    if (!Allocate(*out, w, h, maxPixels, "TIFF", error)) return false;
    if (!TIFFReadRGBAImageOriented(tif, w, h, out->pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        *error = "TIFF image is damaged";
        return false;
    }
    // libtiff gives A B G R from the high byte (premultiplied); the bitmap wants A R G B.
    bool alpha = false;
    for (uint32_t& p : out->pixels) {
        uint32_t a = TIFFGetA(p), r = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        alpha |= a != 255;
        // Only the byte order changes: ABGR 0xFF0000FF (opaque red) becomes ARGB 0xFFFF0000. Alpha
        // is already premultiplied, so Premultiply is not applied.
        p = (a << 24) | (r << 16) | (g << 8) | b;
    }
    out->hasAlpha = alpha;
    out->dpiX = info.dpiX, out->dpiY = info.dpiY;
    return true;
}

// ---- JPEG 2000 ----

namespace {

OPJ_SIZE_T Jp2Read(void* buf, OPJ_SIZE_T size, void* user) {
    auto* m = static_cast<Memory*>(user);
    size_t n = std::min(static_cast<size_t>(size), m->size - m->pos);
    // End of data is signalled to openjpeg with (OPJ_SIZE_T)-1 rather than 0.
    if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return n;
}
OPJ_OFF_T Jp2Skip(OPJ_OFF_T off, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (off < 0) return -1;
    // A skip is clamped to the bytes left, and the count actually skipped is returned; backward
    // skips fail.
    size_t n = std::min(static_cast<size_t>(off), m->size - m->pos);
    m->pos += n;
    return static_cast<OPJ_OFF_T>(n);
}
OPJ_BOOL Jp2Seek(OPJ_OFF_T off, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (off < 0 || static_cast<uint64_t>(off) > m->size) return OPJ_FALSE;
    m->pos = static_cast<size_t>(off);
    return OPJ_TRUE;
}

}  // namespace

bool Jp2(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
         std::string* error) {
    // A raw codestream begins with FF 4F; anything else is opened as the JP2 box format.
    bool codestream = n >= 4 && d[0] == 0xFF && d[1] == 0x4F;
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2), opj_destroy_codec);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!codec || !opj_setup_decoder(codec.get(), &params)) {
        *error = "JPEG 2000 decoder cannot start";
        return false;
    }
    Memory mem{d, n};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_TRUE),
                                                                  opj_stream_destroy);
    opj_stream_set_user_data(stream.get(), &mem, nullptr);
    opj_stream_set_user_data_length(stream.get(), n);
    opj_stream_set_read_function(stream.get(), Jp2Read);
    opj_stream_set_skip_function(stream.get(), Jp2Skip);
    opj_stream_set_seek_function(stream.get(), Jp2Seek);
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw) || !raw) {
        *error = "JPEG 2000 image is damaged";
        return false;
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(raw, opj_image_destroy);
    // The size comes from the image area x0..x1, y0..y1 in 64 bits, so a bad header cannot
    // overflow it; info then clamps each side to 0..INT_MAX.
    int64_t w = static_cast<int64_t>(raw->x1) - raw->x0, h = static_cast<int64_t>(raw->y1) - raw->y0;
    info.format = CA_IMAGE_JPEG2000;
    info.width = static_cast<int>(std::clamp<int64_t>(w, 0, 0x7FFFFFFF));
    info.height = static_cast<int>(std::clamp<int64_t>(h, 0, 0x7FFFFFFF));
    if (!out) return w > 0 && h > 0;
    // The bitmap is sized and checked before opj_decode, so an image over the limit is refused
    // before any decoding.
    if (!Allocate(*out, w, h, maxPixels, "JPEG 2000", error)) return false;
    if (!opj_decode(codec.get(), stream.get(), raw) || !opj_end_decompress(codec.get(), stream.get()) ||
        raw->numcomps == 0) {
        *error = "JPEG 2000 image is damaged";
        return false;
    }
    uint32_t nc = raw->numcomps;
    // Reads component c at image pixel (x, y). It divides by the component's subsampling, clamps
    // to its last row and column, shifts signed samples up by half their range, and scales the
    // precision to 8 bits. For example, 12-bit 4095 >> 4 gives 255, 1-bit 1 << 7 gives 128, and
    // signed 8-bit -128 becomes 0.
    auto sample = [&](uint32_t c, int64_t x, int64_t y) -> uint32_t {
        const opj_image_comp_t& comp = raw->comps[c];
        if (!comp.data || comp.dx == 0 || comp.dy == 0) return 0;
        int64_t cx = std::min<int64_t>(x / comp.dx, static_cast<int64_t>(comp.w) - 1);
        int64_t cy = std::min<int64_t>(y / comp.dy, static_cast<int64_t>(comp.h) - 1);
        if (cx < 0 || cy < 0) return 0;
        int64_t v = comp.data[cy * comp.w + cx] + (comp.sgnd ? (1ll << (comp.prec - 1)) : 0);
        int shift = static_cast<int>(comp.prec) - 8;
        v = shift > 0 ? v >> shift : v << -shift;
        return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
    };
    // One component is gray, two are gray plus alpha, three are RGB, and four or more are RGB with
    // component 3 as alpha.
    bool alpha = nc == 2 || nc >= 4;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            uint32_t r = sample(0, x, y), g = nc >= 3 ? sample(1, x, y) : r,
                     b = nc >= 3 ? sample(2, x, y) : r;
            uint32_t a = nc == 2 ? sample(1, x, y) : nc >= 4 ? sample(3, x, y) : 255;
            out->pixels[static_cast<size_t>(y * w + x)] = Premultiply(r, g, b, a);
        }
    out->hasAlpha = alpha;
    return true;
}

// ---- JBIG2 ----

namespace {

// An allocator with a budget, so that a stream claiming a huge page is refused instead of exhausting memory.
struct BudgetAllocator {
    // This must stay the first member, because the callbacks cast the Jbig2Allocator pointer back
    // to BudgetAllocator.
    Jbig2Allocator base;
    uint64_t budget;
    uint64_t used = 0;
};

void* JbAlloc(Jbig2Allocator* a, size_t size) {
    auto* b = reinterpret_cast<BudgetAllocator*>(a);
    // A request larger than what is left of the budget fails, and used above budget counts as
    // nothing left. Each block carries a 16-byte header holding its size, so JbFree can credit the
    // budget back.
    if (size > b->budget - std::min(b->used, b->budget)) return nullptr;
    auto* p = static_cast<uint64_t*>(std::malloc(size + 16));
    if (!p) return nullptr;
    p[0] = size;
    b->used += size;
    return reinterpret_cast<uint8_t*>(p) + 16;
}
void JbFree(Jbig2Allocator* a, void* ptr) {
    if (!ptr) return;
    auto* b = reinterpret_cast<BudgetAllocator*>(a);
    auto* p = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(ptr) - 16);
    b->used -= std::min(b->used, p[0]);
    std::free(p);
}
void* JbRealloc(Jbig2Allocator* a, void* ptr, size_t size) {
    if (!ptr) return JbAlloc(a, size);
    auto* p = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(ptr) - 16);
    // The new block is taken before the old one is freed, so both count against the budget during
    // the copy; on failure the old block stays valid.
    void* fresh = JbAlloc(a, size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, ptr, std::min<uint64_t>(p[0], size));
    JbFree(a, ptr);
    return fresh;
}
void JbError(void*, const char*, Jbig2Severity, uint32_t) {}

}  // namespace

bool Jbig2(const uint8_t* d, size_t n, int, uint64_t maxPixels, ImageInfo& info, Bitmap* out,
           std::string* error) {
    // The budget is maxPixels / 4 bytes plus 64 MiB. With maxPixels 100000000, that is 25000000 +
    // 67108864 bytes.
    BudgetAllocator alloc{{JbAlloc, JbFree, JbRealloc}, maxPixels / 4 + (64ull << 20)};
    Jbig2Ctx* ctx = jbig2_ctx_new(&alloc.base, static_cast<Jbig2Options>(0), nullptr, JbError, nullptr);
    if (!ctx) {
        *error = "JBIG2 decoder cannot start";
        return false;
    }
    std::unique_ptr<Jbig2Ctx, Jbig2Allocator* (*)(Jbig2Ctx*)> guard(ctx, jbig2_ctx_free);
    // The whole buffer is fed in one call, then jbig2_complete_page finishes the current page so
    // that jbig2_page_out can return it.
    jbig2_data_in(ctx, d, n);
    jbig2_complete_page(ctx);
    Jbig2Image* page = jbig2_page_out(ctx);
    if (!page) {
        *error = "JBIG2 image is damaged or larger than the limit";
        return false;
    }
    info.format = CA_IMAGE_JBIG2;
    info.width = static_cast<int>(page->width), info.height = static_cast<int>(page->height);
    bool ok = true;
    if (out) {
        ok = Allocate(*out, page->width, page->height, maxPixels, "JBIG2", error);
        for (uint32_t y = 0; ok && y < page->height; ++y)
            for (uint32_t x = 0; x < page->width; ++x) {
                // Rows are stride bytes apart, with the leftmost pixel in the top bit, so x = 10
                // reads byte 1, bit 5. A set bit is opaque black and a clear one opaque white.
                bool black = (page->data[y * page->stride + x / 8] >> (7 - x % 8)) & 1;
                out->pixels[static_cast<size_t>(y) * page->width + x] = black ? 0xFF000000u : 0xFFFFFFFFu;
            }
    }
    // The page is released before guard frees the context, whether or not Allocate succeeded.
    jbig2_release_page(ctx, page);
    return ok;
}

}  // namespace zod::imaging::codecs
