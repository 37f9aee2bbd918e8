/*
 * Holds signing steps for the sign plugin. ProcessPackage opens an OFD package from a stream in a
 * scratch context, runs a caller's step on its parts and can save the result to another stream.
 * RawSignJson and RawSignStream sign bare data or a digest with the key named in param, in the
 * DER, Raw or SignedData form. RawSignJson takes base64 in param and writes the value back into
 * it. RawSignStream writes raw bytes to its output. Both end in Finish, for the form, and Answer,
 * for the method and certificate.
 */
#include "ofd_process.h"

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>

#include "ofd_signer.h"
#include "plugin_util.h"
#include "seal/crypto.h"
#include "seal/seal_maker.h"

namespace zod::sign {
namespace {

using namespace zod::seal;

// Data streams are read and signed 65,536 bytes at a time.
constexpr size_t kChunk = 1 << 16;
// A digest is at most 64 bytes; anything longer handed in as one is refused before it is read.
constexpr int64_t kMaxDigest = 64;

// error may be null. Fail always returns false, so callers return it directly.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// The destructor closes and destroys the context on every return from ProcessPackage, failures
// included, and skips a null context.
struct ScratchContext {
    INQApi_Dev* api;
    INQApiContext* ctx;
    ~ScratchContext() {
        if (!ctx) return;
        ctx->Close();
        api->DestroyContext(ctx);
    }
};

enum class Form { Der, Raw, SignedData };

// An absent or empty Form means DER. Names match exactly, so "der" is refused.
bool FormOf(NQSharedPtr<NQJson> param, Form& form, std::string* error) {
    std::string f = ParamString(param, "Form");
    if (f.empty() || f == "DER") {
        form = Form::Der;
    } else if (f == "Raw") {
        form = Form::Raw;
    } else if (f == "SignedData") {
        form = Form::SignedData;
    } else {
        return Fail(error, "Form must be DER, Raw or SignedData");
    }
    return true;
}

// The signature value in the asked form: `signature` is the DER signature made for the DER and Raw forms,
// `sm3Digest` the data's SM3 the SignedData form signs through its attributes.
bool Finish(Form form, EVP_PKEY* key, X509* cert, const Bytes& signature, const Bytes& sm3Digest,
            Bytes& value, std::string* error) {
    switch (form) {
        case Form::Der:
            value = signature;
            return true;
        case Form::Raw:
            if (!EVP_PKEY_is_a(key, "SM2")) return Fail(error, "the Raw form is for SM2 keys");
            return Sm2SignatureToRaw(signature, value, error);
        case Form::SignedData:
            if (!EVP_PKEY_is_a(key, "SM2")) return Fail(error, "the SignedData form is for SM2 keys");
            return MakeSignedDataFromDigest(sm3Digest, key, cert, value, error);
    }
    return false;
}

bool LoadRawSigner(NQSharedPtr<NQJson> param, Form form, KeyPtr& key, CertPtr& cert, std::string* error) {
    if (!param || !param->IsObject()) return Fail(error, "param must be an object naming the key");
    return LoadSigner(param, key, cert, form == Form::SignedData, error);
}

// The signature algorithm's OID: SM2 with SM3, or RSA with the digest signed (SHA-256 for data; for a
// digest the one its length names).
const char* MethodOf(EVP_PKEY* key, size_t digestSize) {
    // An SM2 key gives SM2 with SM3 whatever the size. For other keys, only the sizes 20, 48 and
    // 64 pick their own OID. A size of 32, any other size, and 0, which callers pass for data,
    // fall to the default.
    if (EVP_PKEY_is_a(key, "SM2")) return kOidSm2WithSm3;
    switch (digestSize) {
        case 20:
            return "1.2.840.113549.1.1.5";
        case 48:
            return "1.2.840.113549.1.1.12";
        case 64:
            return "1.2.840.113549.1.1.13";
        default:
            return "1.2.840.113549.1.1.11";
    }
}

void Answer(NQSharedPtr<NQJson> param, EVP_PKEY* key, X509* cert, size_t digestSize) {
    param->SetString("SignatureMethod", MethodOf(key, digestSize));
    if (cert) param->SetString("Certificate", Base64Encode(CertDer(cert)).c_str());
}

}  // namespace

bool ProcessPackage(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                    const PackageStep& step, bool writeOutput, std::string* error) {
    if (!input) return Fail(error, "no input stream");
    if (writeOutput && !output) return Fail(error, "no output stream");
    INQApi_Dev* api = ctx->GetApi();
    // A null api yields no context, and the call fails just below, as it does when NewContext
    // fails.
    ScratchContext scratch{api, api ? api->NewContext(0) : nullptr};
    if (!scratch.ctx) return Fail(error, "no context for the input package");
    IG_Document* doc = scratch.ctx->OpenFromStream(input, false, NQSharedPtr<NQJson>());
    INQPackageParts* parts = doc ? doc->PackageParts() : nullptr;
    // A document that does not open and one without package parts fail alike, with the scratch
    // context's message appended.
    if (!parts)
        return Fail(error, std::string("the input is not an OFD package: ") + scratch.ctx->GetErrorMessage());
    if (!step(*parts, doc, error)) return false;
    // Without writeOutput, the step's changes are never saved and output is not needed.
    if (!writeOutput) return true;
    if (!scratch.ctx->SaveToStream(output, NQSharedPtr<NQJson>()))
        return Fail(error, std::string("the result could not be written: ") + scratch.ctx->GetErrorMessage());
    return true;
}

bool RawSignJson(NQSharedPtr<NQJson> param, std::string* error) {
    Form form;
    if (!FormOf(param, form, error)) return false;
    KeyPtr key;
    CertPtr cert;
    if (!LoadRawSigner(param, form, key, cert, error)) return false;
    bool hasData = param->HasMember("Data"), hasDigest = param->HasMember("Digest");
    // Exactly one of Data and Digest must be given; both or neither is refused.
    if (hasData == hasDigest) return Fail(error, "give either Data or Digest (base64)");
    Bytes input;
    if (!Base64Decode(ParamString(param, hasData ? "Data" : "Digest"), input))
        return Fail(error, std::string(hasData ? "Data" : "Digest") + " is not base64 text");
    Bytes signature, value;
    if (form == Form::SignedData) {
        // For SignedData, a digest must be 32 bytes, and data is hashed with SM3 here; no separate
        // signature is made. Other forms sign directly and leave the digest length to SignDigest.
        if (hasDigest && input.size() != 32) return Fail(error, "an SM3 digest is 32 bytes");
        if (!Finish(form, key.get(), cert.get(), {}, hasDigest ? input : Sm3(input), value, error))
            return false;
    } else {
        bool ok = hasData ? SignData(key.get(), input.data(), input.size(), signature, error)
                          : SignDigest(key.get(), input, signature, error);
        if (!ok || !Finish(form, key.get(), cert.get(), signature, {}, value, error)) return false;
    }
    param->SetString("SignedValue", Base64Encode(value).c_str());
    // Example: a 48-byte Digest with an RSA key reports the 48-byte method, while Data passes 0
    // and reports the default.
    Answer(param, key.get(), cert.get(), hasDigest ? input.size() : 0);
    return true;
}

bool RawSignStream(ICA_StreamReader* input, ICA_StreamWriter* output, NQSharedPtr<NQJson> param,
                   std::string* error) {
    if (!input || !output) return Fail(error, "RawSign needs an input and an output stream");
    Form form;
    if (!FormOf(param, form, error)) return false;
    std::string what = ParamString(param, "Input");
    // An empty Input means Data.
    if (!what.empty() && what != "Data" && what != "Digest")
        return Fail(error, "Input must be Data or Digest");
    bool isDigest = what == "Digest";
    KeyPtr key;
    CertPtr cert;
    if (!LoadRawSigner(param, form, key, cert, error)) return false;
    Bytes signature, value, digest;
    if (isDigest) {
        int64_t size = input->GetSize();
        // The whole stream is the digest. It must be 1 to 64 bytes long and is read in one block
        // from offset 0.
        if (size <= 0 || size > kMaxDigest) return Fail(error, "a digest is 20 to 64 bytes");
        digest.resize(static_cast<size_t>(size));
        if (!input->ReadBlockAt(0, digest.data(), digest.size()))
            return Fail(error, "the digest could not be read");
        if (form == Form::SignedData) {
            if (digest.size() != 32) return Fail(error, "an SM3 digest is 32 bytes");
        } else if (!SignDigest(key.get(), digest, signature, error)) {
            return false;
        }
    } else {
        DataSigner signer(key.get());
        Sm3Stream sm3;
        std::vector<uint8_t> chunk(kChunk);
        // Reads until ReadBlock returns 0. For SignedData the chunks only feed the SM3 hash; for
        // the other forms they go to the signer.
        while (size_t n = input->ReadBlock(chunk.data(), chunk.size())) {
            if (form == Form::SignedData) {
                sm3.Update(chunk.data(), n);
            } else if (!signer.Update(chunk.data(), n)) {
                return Fail(error, "signing failed");
            }
        }
        if (form == Form::SignedData) {
            digest = sm3.Finish();
        } else if (!signer.Finish(signature, error)) {
            return false;
        }
    }
    if (!Finish(form, key.get(), cert.get(), signature, digest, value, error)) return false;
    // The stream gets the value's raw bytes, not base64. param then receives only the method and
    // certificate, with no SignedValue.
    if (!output->WriteBlock(value.data(), value.size()) || !output->Flush())
        return Fail(error, "the signature could not be written");
    Answer(param, key.get(), cert.get(), isDigest ? digest.size() : 0);
    return true;
}

}  // namespace zod::sign
