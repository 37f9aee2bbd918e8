// Image format sniffing from the first bytes of a stream.
#pragma once

#include <cstddef>

#include <zaz20/zaz20_export.h>

class ICA_StreamReader;

enum CA_ImageFormat : int {
    CA_IMAGE_NONE = 0,
    CA_IMAGE_BMP = 1,
    CA_IMAGE_JPEG = 2,
    CA_IMAGE_JPEG2000 = 3,  // JP2 box file or raw codestream
    CA_IMAGE_PNG = 4,
    CA_IMAGE_TIFF = 5,  // either byte order
    CA_IMAGE_GIF = 6,
    CA_IMAGE_JBIG2 = 7,  // JBIG2 file header
};

// The image format of the stream's first bytes (read from offset 0); CA_IMAGE_NONE for null or
// unrecognised data. The stream's position is restored.
ZAZ20_API int CA_GetImageFormat(ICA_StreamReader* reader);
// Same for bytes in memory.
ZAZ20_API int CA_GetImageFormatFromBytes(const unsigned char* data, size_t size);
