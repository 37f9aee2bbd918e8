// Placeholder until the codecs are wired: nothing decodes.
#include "imaging/image_decode.h"

namespace zod::imaging {

bool ReadInfo(const uint8_t*, size_t, ImageInfo&, std::string* error) {
    if (error) *error = "image decoding is not available yet";
    return false;
}

bool Decode(const uint8_t*, size_t, Bitmap&, std::string* error, int, uint64_t) {
    if (error) *error = "image decoding is not available yet";
    return false;
}

}  // namespace zod::imaging
