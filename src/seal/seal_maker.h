// Making seals and seal signatures (2020-era form) with keys the caller holds.
#pragma once

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "seal/der.h"

namespace zod::seal {

struct SealRequest {
    std::string esId;  // the seal's code
    std::string vendorId = "zodedado";
    std::string name;         // UTF-8
    long type = 1;            // 1 unit seal, 2 personal seal
    std::string pictureType;  // png, jpg, gif, bmp, ofd
    Bytes picture;
    double widthMm = 40, heightMm = 40;
    std::vector<Bytes> signerCerts;    // DER
    std::string validStart, validEnd;  // GeneralizedTime text ("20240101000000Z"); empty: now / +5 years
};

// Encodes the seal and signs it with the maker's key. False with *error.
bool MakeSeal(const SealRequest& request, EVP_PKEY* makerKey, X509* makerCert, Bytes& seal,
              std::string* error);

// A seal signature over `signedPart` (the signature description's bytes) by the signer. `timeStamp` may be
// empty. False with *error.
bool MakeSesSignature(const Bytes& seal, const Bytes& signedPart, const std::string& propertyInfo,
                      EVP_PKEY* signerKey, X509* signerCert, const Bytes& timeStamp, Bytes& value,
                      std::string* error);
// An SM2 signed data over `signedPart` (detached, signed attributes).
bool MakeSignedData(const Bytes& signedPart, EVP_PKEY* signerKey, X509* signerCert, Bytes& value,
                    std::string* error);
// The same from the SM3 digest of the signed part, for parts the caller hashed itself.
bool MakeSignedDataFromDigest(const Bytes& sm3Digest, EVP_PKEY* signerKey, X509* signerCert, Bytes& value,
                              std::string* error);

// Current UTC time as GeneralizedTime text, `years` years from now.
std::string GeneralizedTimeNow(int years = 0);

}  // namespace zod::seal

namespace zod::seal {

// Adds (or replaces) the time-stamp token of a 2020-era seal signature value; the signed parts keep their
// bytes. False with *error for a 2012-era value or one that does not decode.
bool AttachTimeStamp(const Bytes& value, const Bytes& token, Bytes& out, std::string* error);
// The time-stamp token of an RFC 3161 response, or `in` itself when it already is a token. False when it is
// neither, or the response reports a failure.
bool TimeStampToken(const Bytes& in, Bytes& token, std::string* error);
// Checks that an RFC 3161 token stamps `signature` (its message imprint is the digest of those bytes).
// The authority's own signature is left to trust-anchor checks. False with *error.
bool CheckTimeStampImprint(const Bytes& token, const Bytes& signature, std::string& genTime,
                           std::string* error);

}  // namespace zod::seal
