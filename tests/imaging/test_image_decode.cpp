// Decoding pictures of every format the decoder reads from small files the test makes itself.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/image_decode.h"

using zod::imaging::Bitmap;
using zod::imaging::Decode;
using zod::imaging::ImageInfo;
using zod::imaging::ReadInfo;

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const char* name) { return "/tmp/zod_imaging_" + std::to_string(getpid()) + "_" + name; }

Bytes Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return out;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 2 x 2 bottom-up 24-bit BMP: red, green on the top row; blue, white below.
Bytes Bmp(int32_t width = 2, int32_t height = 2) {
    Bytes b(54 + 16, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1, b[28] = 24;
    const uint8_t rows[16] = {255, 0, 0,   255, 255, 255, 0, 0,   // bottom row: blue, white (BGR), padding
                              0,   0, 255, 0,   255, 0,   0, 0};  // top row: red, green
    std::copy(rows, rows + 16, b.begin() + 54);
    return b;
}

// A TIFF of `pages` pages of 3 x 2 RGB pixels; page p is filled with grey level 100 * p.
Bytes Tiff(int pages) {
    std::string path = TempPath("t.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
        uint8_t row[9];
        std::fill(row, row + 9, static_cast<uint8_t>(100 * p));
        row[0] = 255;  // the first pixel red
        row[1] = row[2] = 0;
        for (uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, row, y, 0);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return Slurp(path);
}

// A 2 x 1 GIF: a red pixel and a transparent one.
Bytes Gif() {
    std::string path = TempPath("t.gif");
    int error = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
    GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(g, 2, 1, 1, 0, map);
    GraphicsControlBlock gcb{0, false, 0, 1};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(g, 0, 0, 2, 1, false, nullptr);
    GifPixelType line[2] = {0, 1};
    EGifPutLine(g, line, 2);
    EGifCloseFile(g, &error);
    GifFreeMapObject(map);
    return Slurp(path);
}

uint32_t Px(const Bitmap& b, int x, int y) { return b.pixels[static_cast<size_t>(y) * b.width + x]; }

TEST(ImageDecode, EachFormatDecodesToPremultipliedArgb) {
    Bitmap bmp;
    std::string error;
    ASSERT_TRUE(Decode(Bmp().data(), Bmp().size(), bmp, &error)) << error;
    EXPECT_EQ(Px(bmp, 0, 0), 0xFFFF0000u);  // top row first
    EXPECT_EQ(Px(bmp, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(Px(bmp, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(Px(bmp, 1, 1), 0xFFFFFFFFu);

    Bytes tiff = Tiff(2);
    ImageInfo info;
    ASSERT_TRUE(ReadInfo(tiff.data(), tiff.size(), info, &error)) << error;
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.frames, 2);
    Bitmap page;
    ASSERT_TRUE(Decode(tiff.data(), tiff.size(), page, &error, 1)) << error;
    EXPECT_EQ(Px(page, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(page, 2, 1), 0xFF646464u);  // grey 100 on the second page
    EXPECT_FALSE(Decode(tiff.data(), tiff.size(), page, &error, 5));

    Bytes gif = Gif();
    Bitmap g;
    ASSERT_TRUE(Decode(gif.data(), gif.size(), g, &error)) << error;
    EXPECT_EQ(Px(g, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(g, 1, 0), 0u);  // the transparent index
    EXPECT_TRUE(g.hasAlpha);
}

TEST(ImageDecode, HostileAndDamagedDataIsRefusedCleanly) {
    std::string error;
    Bitmap out;
    // A header claiming 100000 x 100000 pixels is refused before any allocation.
    Bytes huge = Bmp(100000, 100000);
    EXPECT_FALSE(Decode(huge.data(), huge.size(), out, &error, 0, 1 << 20));
    EXPECT_TRUE(out.pixels.empty());
    Bytes big = Bmp(2000, 2000);
    Bytes limited = Bmp();
    EXPECT_FALSE(Decode(limited.data(), limited.size(), out, &error, 0, 3)) << "4 pixels over a limit of 3";
    EXPECT_NE(error.find("larger than the limit"), std::string::npos) << error;
    // Truncations of every format, and bytes no format claims.
    for (const Bytes& whole : {Bmp(), Tiff(1), Gif(), big}) {
        for (size_t cut : {size_t(3), whole.size() / 2, whole.size() - 1}) {
            Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            Decode(part.data(), part.size(), out, &error);  // may fail; must not crash
        }
    }
    Bytes junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(Decode(junk.data(), junk.size(), out, &error));
    EXPECT_FALSE(Decode(nullptr, 0, out, &error));
    EXPECT_STREQ(zod::imaging::SniffFormat(junk.data(), junk.size()), "");
}

}  // namespace
