// Signed-data envelopes: the SM2 form (content types under 1.2.156.10197.6.1.4.2) and plain PKCS#7/CMS
// (1.2.840.113549.1.7), with one signer. Read by walking the DER, since OpenSSL's CMS code does not know the
// SM2 content types.
#pragma once

#include <string>
#include <vector>

#include "seal/der.h"

namespace zod::seal {

struct SignedData {
    std::string contentType;   // outer content type (signed data)
    std::string eContentType;  // inner content type
    Bytes eContent;            // empty when the content is detached
    bool hasContent = false;
    std::vector<Bytes> certificates;  // DER
    // The first signer.
    Bytes issuerAndSerial;  // DER of the signer identifier
    std::string digestAlgorithm;
    bool hasSignedAttributes = false;
    Bytes signedAttributesForSigning;  // the attributes re-tagged as a SET: the bytes the signer signed
    Bytes messageDigest;               // the messageDigest attribute
    std::string signingTime;           // the signingTime attribute as stored
    std::string signatureAlgorithm;
    Bytes signature;
};

// True when the bytes start like a ContentInfo holding signed data (either family).
bool LooksLikeSignedData(const uint8_t* data, size_t size);
bool ParseSignedData(const uint8_t* data, size_t size, SignedData& out, std::string* error);

// Writes an SM2 signed data: detached when `content` is empty, with signed attributes (content type,
// signing time, message digest) over `messageDigest`. `signature` is computed by the caller over
// SignedAttributesToSign(...).
Bytes Sm2SignedAttributes(const Bytes& messageDigest, const std::string& utcTime);
Bytes EncodeSm2SignedData(const Bytes& signerCert, const Bytes& signedAttributes, const Bytes& signature);

}  // namespace zod::seal
