// libFuzzer target: decode a value as a seal signature, a seal, a signed-data envelope and a bare SM2
// signature, and run the checks a verifier would on whatever decodes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "seal/crypto.h"
#include "seal/seal_picture.h"
#include "seal/ses.h"
#include "seal/signed_data.h"

using namespace zod::seal;

// Every decoder runs on the same input bytes, independently of the others. Results are discarded,
// and one error string is shared, so only crashes, hangs and leaks show.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    SealPicture picture;
    ExtractSealPicture(data, size, picture, &error);
    SesSignature sig;
    if (ParseSesSignature(data, size, sig, &error)) {
        // Both certificates come from the decoded signature itself, so verification runs against
        // whatever certificate bytes the input carried. The digest name is empty here, while the
        // signed-data check passes its own.
        CertPtr signer = ParseCert(sig.signerCert);
        VerifyWithCert(signer.get(), sig.signatureAlgorithm, "", sig.toSign.data(), sig.toSign.size(),
                       sig.signature, &error);
        CertPtr maker = ParseCert(sig.seal.makerCert);
        VerifyWithCert(maker.get(), sig.seal.makerAlgorithm, "", sig.seal.makerSignedBytes.data(),
                       sig.seal.makerSignedBytes.size(), sig.seal.makerSignature, &error);
        // t is only an output. Both time texts go through the same parser.
        time_t t;
        ParseTimeText(sig.timeInfo, t);
        ParseTimeText(sig.seal.validEnd, t);
    }
    Seal seal;
    ParseSeal(data, size, seal, &error);
    SignedData sd;
    // Verification needs a certificate, so only the first one is used, and an envelope without
    // certificates is not verified.
    if (ParseSignedData(data, size, sd, &error) && !sd.certificates.empty()) {
        CertPtr c = ParseCert(sd.certificates[0]);
        VerifyWithCert(c.get(), sd.signatureAlgorithm, sd.digestAlgorithm, sd.eContent.data(),
                       sd.eContent.size(), sd.signature, &error);
    }
    Bytes der;
    // The raw input is also handed directly to the SM2 signature normaliser, as a Bytes copy.
    NormalizeSm2Signature(Bytes(data, data + size), der, nullptr, &error);
    return 0;
}
