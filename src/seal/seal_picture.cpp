// The seal picture of a signature value or seal file, through the one decoder of the seal structures.
#include "seal/seal_picture.h"

#include "seal/ses.h"
#include "seal/signed_data.h"

namespace zod::seal {
namespace {

// Envelopes inside envelopes are followed this deep, no further: a hostile value nests them by the
// thousand to exhaust the stack.
constexpr int kMaxEnvelopeDepth = 4;

bool Extract(const uint8_t* data, size_t size, SealPicture& out, std::string* error, int depth) {
    out = SealPicture{};
    if (!data || size == 0) {
        if (error) *error = "empty seal value";
        return false;
    }
    std::string sigError, sealError;
    SesSignature sig;
    if (ParseSesSignature(data, size, sig, &sigError)) {
        out = sig.seal.picture;
        return true;
    }
    Seal seal;
    if (ParseSeal(data, size, seal, &sealError)) {
        out = seal.picture;
        return true;
    }
    // A signed-data envelope may carry a seal or seal signature as its content.
    SignedData sd;
    if (depth < kMaxEnvelopeDepth && LooksLikeSignedData(data, size) &&
        ParseSignedData(data, size, sd, nullptr) && !sd.eContent.empty() && sd.eContent.size() < size) {
        std::string inner;
        if (Extract(sd.eContent.data(), sd.eContent.size(), out, &inner, depth + 1)) return true;
        if (error) *error = "signed data carries no seal picture";
        return false;
    }
    if (error) *error = "no seal picture: " + sigError;
    return false;
}

}  // namespace

bool ExtractSealPicture(const uint8_t* data, size_t size, SealPicture& out, std::string* error) {
    return Extract(data, size, out, error, 0);
}

}  // namespace zod::seal
