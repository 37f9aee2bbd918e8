// Keys, certificates and files the signature tests make for themselves.
#pragma once

#include <string>

#include "seal/crypto.h"

namespace signtest {

struct Identity {
    zod::seal::KeyPtr key;
    zod::seal::CertPtr cert;
};

// A fresh SM2 key and a certificate for it named `cn`, signed by `issuer` (self-signed when null).
Identity MakeIdentity(const char* cn, const Identity* issuer = nullptr);
// Writes dir/stem.key (PEM, unencrypted) and dir/stem.pem.
void WritePem(const std::string& dir, const std::string& stem, const Identity& id);
void WriteAll(const std::string& path, const zod::seal::Bytes& b);
// Writes dir/stem.enc.key: the key as encrypted PKCS#8 PEM under `password`.
void WriteEncryptedKey(const std::string& dir, const std::string& stem, const Identity& id,
                       const std::string& password);

}  // namespace signtest

namespace signtest {

// An RFC 3161 time-stamp token (DER) over the SHA-256 of `data`, from a throw-away authority; the whole
// response holding it when `response`.
zod::seal::Bytes MakeTimeStampToken(const zod::seal::Bytes& data, bool response = false);

}  // namespace signtest

namespace signtest {

std::string Base64(const zod::seal::Bytes& data);
zod::seal::Bytes Unbase64(const std::string& text);

}  // namespace signtest
