// Pictures handed in for image watermarks: checked by decoding them (PNG and JPEG only), measured, and
// bitmaps encoded as PNG, so that only pictures every reader can show are stored in the package.
#pragma once

#include <zaz20/ca_dib.h>
#include <zaz20/ca_stream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zod::annotplugin {

struct Picture {
    std::vector<uint8_t> bytes;  // the file as stored
    std::string format;          // "PNG" or "JPEG"
    int width = 0, height = 0;   // pixels
    double dpiX = 96, dpiY = 96;
};

// Reads a PNG or JPEG file from `reader` (at most `limit` bytes) and decodes it fully; Fail with a message
// saying why when the data is missing, too large, of another format or does not decode.
Picture ReadPicture(ICA_StreamReader* reader, size_t limit);
// The same for bytes in memory.
Picture CheckPicture(std::vector<uint8_t> bytes);
// A bitmap encoded as PNG; Fail for an empty bitmap or an unknown pixel format.
Picture EncodeBitmap(const CCA_Dib& dib);
// Plain padded base64.
std::string Base64(const std::vector<uint8_t>& bytes);

}  // namespace zod::annotplugin
