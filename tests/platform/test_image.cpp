/*
 * Tests image format detection on signature bytes, both directly from a buffer and through a
 * stream reader. Each row is checked both ways, and the stream check also confirms the reader's
 * position is left where it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zaz20/ca_image.h>
#include <zaz20/ca_stream.h>

#include "platform/fault_stream.h"

namespace {

// Builds 38 bytes: "BM", 12 zero bytes, a 4-byte header-size field and 20 zero bytes; the "bm
// text" row has the same first two letters but no such field and is rejected.
std::string Bmp() {
    std::string b = "BM" + std::string(12, '\0');
    b += std::string("\x28\0\0\0", 4);  // BITMAPINFOHEADER
    return b + std::string(20, '\0');
}

TEST(ImageFormat, SignatureTable) {
    struct Row {
        const char* name;
        std::string head;
        int format;
    } rows[] = {
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", CA_IMAGE_PNG},
        {"jpeg", "\xFF\xD8\xFF\xE0rest", CA_IMAGE_JPEG},
        {"gif87", "GIF87a....", CA_IMAGE_GIF},
        {"gif89", "GIF89a....", CA_IMAGE_GIF},
        {"tiff little", std::string("II*\0", 4) + "rest", CA_IMAGE_TIFF},
        {"tiff big", std::string("MM\0*", 4) + "rest", CA_IMAGE_TIFF},
        {"jp2 box", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12) + "rest", CA_IMAGE_JPEG2000},
        {"j2k codestream", "\xFF\x4F\xFF\x51rest", CA_IMAGE_JPEG2000},
        {"jbig2", "\x97JB2\r\n\x1a\nrest", CA_IMAGE_JBIG2},
        {"bmp", Bmp(), CA_IMAGE_BMP},
        {"bm text", "BM is not enough for a bitmap header", CA_IMAGE_NONE},
        {"pdf", "%PDF-1.7", CA_IMAGE_NONE},
        {"zip", "PK\x03\x04rest", CA_IMAGE_NONE},
        {"png cut", "\x89PNG", CA_IMAGE_NONE},
        {"jpeg two bytes", "\xFF\xD8", CA_IMAGE_NONE},
        {"empty", "", CA_IMAGE_NONE},
    };
    // Short or truncated signatures, and formats that are not images, must give none.
    for (const Row& r : rows) {
        EXPECT_EQ(
            CA_GetImageFormatFromBytes(reinterpret_cast<const unsigned char*>(r.head.data()), r.head.size()),
            r.format)
            << r.name;
        std::unique_ptr<ICA_StreamReader> reader(platform_test::ReaderOver(r.head.data(), r.head.size()));
        ASSERT_TRUE(reader);
        // The reader is first moved to 2, yet detection still gives the row's format, so it reads
        // from the start regardless of the current position.
        if (r.head.size() > 2) reader->SetPosition(2);
        EXPECT_EQ(CA_GetImageFormat(reader.get()), r.format) << r.name;
        // Detection puts the reader back where it found it.
        EXPECT_EQ(reader->GetPosition(), r.head.size() > 2 ? 2 : 0) << r.name;
    }
    // A null reader and a null buffer both give none.
    EXPECT_EQ(CA_GetImageFormat(nullptr), CA_IMAGE_NONE);
    EXPECT_EQ(CA_GetImageFormatFromBytes(nullptr, 10), CA_IMAGE_NONE);
}

TEST(ImageFormat, FailingReaderGivesNone) {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    // With failAt 1 the very first block read returns 0, so detection sees no bytes, gives none
    // and leaves the position at 0.
    platform_test::FaultyReader reader(platform_test::ReaderOver(png.data(), png.size()), 1);
    EXPECT_EQ(CA_GetImageFormat(&reader), CA_IMAGE_NONE);
    EXPECT_EQ(reader.GetPosition(), 0);
}

}  // namespace
