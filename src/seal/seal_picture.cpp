// Placeholder until the seal structures are decoded: every value is reported as unreadable.
#include "seal/seal_picture.h"

namespace zod::seal {

bool ExtractSealPicture(const uint8_t*, size_t, SealPicture&, std::string* error) {
    if (error) *error = "seal structures are not decoded yet";
    return false;
}

}  // namespace zod::seal
