// Adding and removing OFD signatures through the document's raw package parts. The next save writes
// them; earlier signatures' files are never rewritten.
#pragma once

#include <set>
#include <string>

#include <zodedado/ig_package.h>

#include "ofd_signatures.h"
#include "seal/crypto.h"

namespace zod::sign {

// The signer's key (and certificate) from param: "Key" + "Cert" (PEM or DER files) or "PKCS12", with
// "Password" or "PasswordEnv" (the name of an environment variable holding it). The certificate may be
// left out when not `certRequired`. The password is wiped from memory once the key is read.
bool LoadSigner(NQSharedPtr<NQJson> param, seal::KeyPtr& key, seal::CertPtr& cert, bool certRequired,
                std::string* error);
// param: "Type" ("Seal" default when "Seal" is given, else "Sign"), "Seal" (seal file path), "Key" +
// "Cert" (PEM or DER files) or "PKCS12" (file), "Password" (key password; or "PasswordEnv": the name of
// an environment variable holding it), "PageIndex" (default 0), "X", "Y" (mm, default 20, 20), "Width",
// "Height" (mm, default the seal picture's size). Sets param "SignatureID" to the new signature's ID.
bool ApplySignature(INQPackageParts& parts, IG_Document* doc, NQSharedPtr<NQJson> param, std::string* error);
// Time stamp of a seal signature (`index`), in two steps: without "TimeStamp" in param, sets "ToStamp"
// (base64 of the signature bytes the authority must stamp); with "TimeStamp" (base64 RFC 3161 response or
// token over them) or "TimeStampFile" (the same as a DER file) stores the token in the value and sets
// "TimeStampTime". No network access: the host talks
// to the authority.
bool AddTimeStamp(INQPackageParts& parts, size_t index, NQSharedPtr<NQJson> param, std::string* error);
// Removes the signatures at `indices` and those whose ID is in `ids`, with their files.
bool RemoveSignatureSet(INQPackageParts& parts, const std::set<size_t>& indices,
                        const std::set<std::string>& ids, std::string* error);

}  // namespace zod::sign
