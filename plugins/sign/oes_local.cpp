/*
 * Serves the seal interface (OES) locally, as one seal system named kSystemName whose single fixed
 * handle also serves as its session. GetSeal turns the JSON request into a SealRequest and loads
 * the maker's key and certificate. It then builds the seal and can write it to a file. GetSealInfo
 * reads a seal from base64 text or a file and reports its fields. Sessions carry no state, and
 * files pass through a size cap on reading and a temporary sibling on writing.
 */
#include "oes_local.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <zodedado/nq_context.h>

#include "ofd_signatures.h"
#include "plugin_util.h"
#include "ofd_signer.h"
#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "seal/ses.h"

namespace zod::sign {
namespace {

using namespace zod::seal;

// Serves as both the system's name and its company; GetOESPlugin matches it exactly.
constexpr char kSystemName[] = "zodedado";
// The only plugin handle and the only session handle; 0 is returned for failure.
constexpr intptr_t kHandle = 1;
// Seal pictures and seal files are small; a larger file is a wrong file, not a seal.
constexpr uintmax_t kMaxFile = 64u << 20;

// OES method codes are the slot numbers.
enum : unsigned char {
    // The values run 1 to 4, then 7, 9 and 36 to 38, and the constructor registers these nine.
    kGetOESPlugins = 1,
    kGetOESPlugin,
    kOpenSession,
    kCloseSession,
    kGetSeal = 7,
    kGetSealInfo = 9,
    kGetVersion = 36,
    kGetName,
    kGetCompany
};

// error must not be null. The file must be a regular file of at most 64 MiB. With an error code,
// file_size yields its all-ones maximum on failure, so an unreadable size is reported as too
// large. A stream that fails to open is reported as unreadable.
bool ReadSmallFile(const std::string& path, Bytes& out, std::string* error) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        *error = "file " + (path.empty() ? std::string("(none)") : path) + " cannot be read";
        return false;
    }
    if (std::filesystem::file_size(path, ec) > kMaxFile) {
        *error = "file " + path + " is too large";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(f), {});
    if (!f.eof() && !f) {
        *error = "file " + path + " cannot be read";
        return false;
    }
    return true;
}

// Writes `data` beside `path` and renames it over, so a failed write never leaves half a seal.
bool WriteFileAtomically(const std::string& path, const Bytes& data, std::string* error) {
    std::filesystem::path target(path);
    // The temporary file sits in the same directory under a hidden name: seal.esl is first written
    // as .seal.esl.part.
    std::filesystem::path tmp = target.parent_path() / ("." + target.filename().string() + ".part");
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // A failed open or write shows here as a failed flush, and the temporary file is removed.
        // The stream closes at the end of the block, before the rename.
        if (!f.flush()) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            *error = "cannot write " + path;
            return false;
        }
    }
    std::error_code ec;
    // rename replaces an existing target. When it fails, the temporary file is removed and the old
    // target stays in place.
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// A given type wins over the extension. Both are lowercased, and jpeg becomes jpg, so "Seal.JPEG"
// gives "jpg". Anything outside the five known types, or a path with no dot, gives an empty
// string, which the caller refuses.
std::string PictureTypeOf(const std::string& given, const std::string& path) {
    std::string t = given;
    if (t.empty()) {
        size_t dot = path.find_last_of('.');
        t = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    }
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "jpeg") t = "jpg";
    for (const char* known : {"png", "jpg", "gif", "bmp", "ofd"})
        if (t == known) return t;
    return {};
}

// Fills r member by member and stops at the first bad one with error set. A Picture file is used
// in preference to PictureData, which must decode to at least one byte.
bool BuildRequest(NQSharedPtr<NQJson> request, SealRequest& r, std::string* error) {
    std::string picturePath = ParamString(request, "Picture");
    if (!picturePath.empty()) {
        if (!ReadSmallFile(picturePath, r.picture, error)) return false;
    } else if (!Base64Decode(ParamString(request, "PictureData"), r.picture) || r.picture.empty()) {
        *error = "give the seal picture as Picture (a file) or PictureData (base64)";
        return false;
    }
    r.pictureType = PictureTypeOf(ParamString(request, "PictureType"), picturePath);
    if (r.pictureType.empty()) {
        *error = "the picture type must be png, jpg, gif, bmp or ofd";
        return false;
    }
    r.name = ParamString(request, "Name");
    if (r.name.empty()) {
        *error = "the seal needs a Name";
        return false;
    }
    r.esId = ParamString(request, "ESID");
    // The defaults are ESID "0001", SealType 1, and Width and Height of 40 mm.
    if (r.esId.empty()) r.esId = "0001";
    r.type = request->GetInt("SealType", 1);
    if (r.type != 1 && r.type != 2) {
        *error = "SealType must be 1 (unit) or 2 (personal)";
        return false;
    }
    r.widthMm = request->GetDouble("Width", 40);
    r.heightMm = request->GetDouble("Height", 40);
    // The sizes must lie strictly between 0 and 1000 mm; the negated form also refuses NaN.
    if (!(r.widthMm > 0 && r.widthMm < 1000 && r.heightMm > 0 && r.heightMm < 1000)) {
        *error = "Width and Height are millimetres between 0 and 1000";
        return false;
    }
    r.validStart = ParamString(request, "ValidStart");
    r.validEnd = ParamString(request, "ValidEnd");
    // Signers may be absent. A non-string element gives an empty path, which ReadSmallFile reports
    // as "(none)". Each certificate, in any form ParseCertAny accepts, is stored as DER.
    NQSharedPtr<NQJson> signers = request->HasMember("Signers") ? request->GetMember("Signers") : nullptr;
    if (signers && !signers->IsArray()) {
        *error = "Signers must be an array of certificate files";
        return false;
    }
    for (int i = 0; signers && i < signers->Size(); ++i) {
        NQSharedPtr<NQJson> one = signers->At(i);
        std::string path = one && one->IsString() ? std::string(one->AsString().c_str()) : std::string();
        Bytes data;
        if (!ReadSmallFile(path, data, error)) return false;
        CertPtr cert = ParseCertAny(data);
        if (!cert) {
            *error = "not a certificate: " + path;
            return false;
        }
        r.signerCerts.push_back(CertDer(cert.get()));
    }
    return true;
}

}  // namespace

LocalSealSystem::LocalSealSystem() {
    for (unsigned char m : {kGetOESPlugins, kGetOESPlugin, kOpenSession, kCloseSession, kGetSeal,
                            kGetSealInfo, kGetVersion, kGetName, kGetCompany})
        SetSupportMethod(m);
}

intptr_t LocalSealSystem::GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                                        NQSharedPtr<NQJson>) {
    return Guarded<intptr_t>(ctx, "GetOESPlugins", 0, [&]() -> intptr_t {
        plugins = NQJsonFactory::CreateArray();
        NQSharedPtr<NQJson> one = plugins->AppendObject();
        one->SetString("Name", kSystemName);
        one->SetInt("Handle", static_cast<int>(kHandle));
        return 1;
    });
}

intptr_t LocalSealSystem::GetOESPlugin(INQApiContext* ctx, const char* name) {
    // A null or empty name selects the only system. Any other name returns 0, with an error set
    // only when ctx is given.
    if (!name || !*name || std::string(name) == kSystemName) return kHandle;
    if (ctx) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "No seal system named %s", name);
    return 0;
}

intptr_t LocalSealSystem::OpenOESSession(INQApiContext* ctx, intptr_t plugin) {
    // The session is the plugin handle itself and nothing is allocated, so closing only compares
    // the value.
    if (plugin == kHandle) return kHandle;
    if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, "Unknown seal system handle");
    return 0;
}

bool LocalSealSystem::CloseOESSession(INQApiContext*, intptr_t session) { return session == kHandle; }

bool LocalSealSystem::GetSeal(INQApiContext* ctx, intptr_t, NQSharedPtr<NQJson> request,
                              NQSharedPtr<NQJson>& response) {
    return Guarded<bool>(ctx, "GetSeal", false, [&]() -> bool {
        std::string error;
        SealRequest r;
        KeyPtr key;
        CertPtr cert;
        Bytes seal;
        bool ok = request && request->IsObject();
        if (!ok) error = "the request must be an object";
        // Each step runs only after the earlier ones succeeded, and error keeps the first
        // failure's text.
        ok = ok && BuildRequest(request, r, &error) && LoadSigner(request, key, cert, true, &error) &&
             MakeSeal(r, key.get(), cert.get(), seal, &error);
        std::string out = ParamString(request, "SealFile");
        // With SealFile given, a failed write fails the whole call even though the seal was made.
        ok = ok && (out.empty() || WriteFileAtomically(out, seal, &error));
        if (!ok) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "GetSeal fail: %s", error.c_str());
            return false;
        }
        response = NQJsonFactory::CreateObject();
        response->SetString("Seal", Base64Encode(seal).c_str());
        response->SetString("ESID", r.esId.c_str());
        response->SetString("Name", r.name.c_str());
        response->SetInt("Size", static_cast<int>(seal.size()));
        return true;
    });
}

bool LocalSealSystem::GetSealInfo(INQApiContext* ctx, intptr_t, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return Guarded<bool>(ctx, "GetSealInfo", false, [&]() -> bool {
        std::string error;
        Bytes data;
        std::string file = ParamString(request, "SealFile");
        // SealFile wins over Seal. A base64 failure leaves error empty, so the generic message is
        // used; ReadSmallFile and ParseSeal set their own.
        bool ok = file.empty() ? Base64Decode(ParamString(request, "Seal"), data) && !data.empty()
                               : ReadSmallFile(file, data, &error);
        if (!ok && error.empty()) error = "give the seal as Seal (base64) or SealFile";
        Seal seal;
        if (ok && !ParseSeal(data.data(), data.size(), seal, &error)) ok = false;
        if (!ok) {
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "GetSealInfo fail: %s", error.c_str());
            return false;
        }
        response = NQJsonFactory::CreateObject();
        // Version 1 is reported as "2012" and any other value as "2020".
        response->SetString("Version", seal.version == 1 ? "2012" : "2020");
        response->SetString("ESID", seal.esId.c_str());
        response->SetString("Name", seal.name.c_str());
        response->SetInt("SealType", static_cast<int>(seal.type));
        response->SetString("ValidStart", seal.validStart.c_str());
        response->SetString("ValidEnd", seal.validEnd.c_str());
        response->SetString("PictureType", seal.picture.type.c_str());
        response->SetDouble("WidthMm", seal.picture.widthMm);
        response->SetDouble("HeightMm", seal.picture.heightMm);
        NQSharedPtr<NQJson> signers = response->AddArray("Signers");
        for (const Bytes& der : seal.certList) {
            CertPtr c = ParseCert(der);
            // A certificate that does not parse is listed by a placeholder, so the array keeps one
            // entry per certificate. A maker certificate that does not parse gives an empty Maker.
            signers->AppendString(c ? CertSubjectName(c.get()).c_str() : "(certificate digest)");
        }
        CertPtr maker = ParseCert(seal.makerCert);
        response->SetString("Maker", maker ? CertSubjectName(maker.get()).c_str() : "");
        return true;
    });
}

CCA_String LocalSealSystem::GetVersion(INQApiContext*, intptr_t) { return "1.0"; }
CCA_String LocalSealSystem::GetName(INQApiContext*, intptr_t) { return kSystemName; }
CCA_String LocalSealSystem::GetCompany(INQApiContext*, intptr_t) { return kSystemName; }

}  // namespace zod::sign
