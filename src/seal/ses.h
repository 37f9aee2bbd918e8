// The electronic seal and the seal signature value, in both versions: the 2012-era form (version 1) and the
// 2020-era form (version 4; a header version 5 is read as its successor of the same shape). Versions are
// told apart by structure (element counts), never by the header's version number, which producers misuse.
#pragma once

#include <string>
#include <vector>

#include "seal/der.h"
#include "seal/seal_picture.h"

namespace zod::seal {

struct Seal {
    int version = 0;  // 1, 4 or 5
    long headerVersion = -1;
    std::string vendorId;  // header Vid
    std::string esId;
    long type = 0;     // 1 unit seal, 2 personal seal
    std::string name;  // UTF-8
    long certListType = 1;
    std::vector<Bytes> certList;                   // signer certificates (DER) the seal allows
    std::string createDate, validStart, validEnd;  // as stored (UTCTime or GeneralizedTime text)
    SealPicture picture;
    Bytes encoded;    // the whole seal value as stored
    Bytes sealInfo;   // its seal-information part as stored
    Bytes makerCert;  // DER certificate of the seal maker
    std::string makerAlgorithm;
    Bytes makerSignature;              // as stored (DER or raw)
    Bytes makerSignedBytes;            // the bytes the maker's signature covers
    std::vector<std::string> repairs;  // encodings accepted though not as written
};

struct SesSignature {
    int version = 0;  // 1, 4 or 5
    Seal seal;
    std::string timeInfo;      // signing time as stored
    Bytes dataHash;            // digest of the signed part
    std::string propertyInfo;  // location of the signed part
    Bytes signerCert;
    std::string signatureAlgorithm;
    Bytes signature;  // as stored (DER or raw)
    Bytes toSign;     // the to-be-signed structure exactly as stored: what the signer signed
    Bytes timeStamp;  // optional time-stamp token
    std::vector<std::string> repairs;
};

// Decodes a seal file / a seal value. False with *error naming the first part that could not be read.
bool ParseSeal(const uint8_t* data, size_t size, Seal& out, std::string* error);
// Decodes a seal signature value (either version). False with *error.
bool ParseSesSignature(const uint8_t* data, size_t size, SesSignature& out, std::string* error);

// Writing (2020-era form). The caller signs `sealInfo` / `toSign` with the keys it holds.
Bytes EncodeSealInfo(const Seal& seal);  // uses esId, vendorId, type, name, certList, dates, picture
Bytes EncodeSeal(const Bytes& sealInfo, const Bytes& makerCert, const std::string& algorithm,
                 const Bytes& makerSignature);
Bytes EncodeToSign(const Bytes& seal, const std::string& timeGeneralized, const Bytes& dataHash,
                   const std::string& propertyInfo);
Bytes EncodeSesSignature(const Bytes& toSign, const Bytes& signerCert, const std::string& algorithm,
                         const Bytes& signature, const Bytes& timeStamp);

// Cleans a seal name: trailing NULs removed, UTF-8 that was encoded twice decoded once.
std::string CleanSealName(const std::string& raw);

}  // namespace zod::seal
