// Signing runs over streams and raw signatures: a package read from one stream, signed or time-stamped, and
// written to another; and signatures of bytes or digests with the caller's key, outside any document.
#pragma once

#include <functional>
#include <string>

#include <zodedado/nq_context.h>
#include <zodedado/nq_package_parts.h>

class IG_Document;

namespace zod::sign {

// One step over a package's parts (for example ApplySignature or AddTimeStamp); false with *error.
using PackageStep = std::function<bool(INQPackageParts& parts, IG_Document* doc, std::string* error)>;

// Opens the OFD package in `input` in a scratch context of `ctx`'s API (the caller's own document is left
// alone), runs `step` on it and writes the result to `output`. `writeOutput` false skips the write (a step
// that only answered in param). False with *error; nothing useful is in `output` then.
bool ProcessPackage(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                    const PackageStep& step, bool writeOutput, std::string* error);

// Raw signature with the key from param (see LoadSigner): of "Data" (base64 bytes) or of "Digest" (base64;
// for SM2 keys e = SM3(Z || M), for RSA keys the message digest). "Form": "DER" (default), "Raw" (64-byte
// r || s, SM2 only) or "SignedData" (SM2 signed data with signed attributes; needs "Cert", and from a
// "Digest" takes it as SM3 of the message). Sets param "SignedValue" (base64), "SignatureMethod" (OID) and,
// when a certificate was given, "Certificate" (base64 DER).
bool RawSignJson(NQSharedPtr<NQJson> param, std::string* error);
// The same over a stream: the bytes of `input` are the data ("Input": "Data", default) or the digest
// ("Input": "Digest"); the signature value is written to `output`. Data is read in pieces, never whole.
bool RawSignStream(ICA_StreamReader* input, ICA_StreamWriter* output, NQSharedPtr<NQJson> param,
                   std::string* error);

}  // namespace zod::sign
