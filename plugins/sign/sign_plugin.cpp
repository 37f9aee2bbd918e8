// The signature family for OFD documents, registered as the "sign" plugin.
//
// Verify(ctx, result, param): param {"Trust": PEM file or folder of trust anchors (optional),
//   "SignIndex": n or "SignatureID": id (optional: all otherwise)}. result:
//   {"Valid": bool (every signature valid), "SignatureCount": n, "Signatures": [
//     {"Index", "ID", "Type" ("Seal", "Sign", "Integrity"), "Valid", "Reason" (first failed check, "" when
//      valid), "Signer", "SignTime", "SealName", "Provider", "Method", "Version" ("2012", "2020",
//      "signed data", ...), "Checks": {name: {"Result": "ok"|"failed"|"unknown"|"not checked"|"warning",
//      "Detail": text}}, "References": [{"File", "Result"}], "Repairs": [text],
//      "ChangedAfterSigning": [entry]}]}
//   A signature fails when any check is "failed" or "unknown"; "warning" and "not checked" leave it valid.
// DecryptSeal(ctx, param): sets param "Seals": [{"Index", "ID", "Type" (png, jpg, gif, bmp, ofd),
//   "Data" (base64), "WidthMm", "HeightMm"}] for the selected signatures (all by default).
// GetSignInfo: one NQSignInfo per signature; locations in millimetres of the page; extra holds provider,
//   company and the signature type.
// RemoveSignatures / RemoveSignatureByID: drop the signatures, their files and stamps from the next save.
// AddTimeStamp: see ofd_signer.h (two steps: "ToStamp", then "TimeStamp").
// ProcessSign(ctx, input, output, param): signs the OFD package read from `input` as ApplySign does and
//   writes the signed package to `output`; the context's own document is not touched.
// ProcessAddTimeStamp(ctx, input, output, param): AddTimeStamp over streams; the first step (no
//   "TimeStamp") only sets "ToStamp" and writes nothing.
// RawSign(ctx, param) / ProcessRawSign(ctx, input, output, param): a signature of bytes or of a digest
//   with the key from param, outside the document (see ofd_process.h).
// CanEdit: false when the document is read-only or holds a signature; CanSign: false when read-only.
#include <map>
#include <set>

#include <zodedado/ig_package.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_plugin.h>
#include <zodedado/nq_sign.h>

#include "plugin_util.h"
#include "oes_local.h"
#include "ofd_process.h"
#include "ofd_signer.h"
#include "ofd_verify.h"
#include "seal/seal_picture.h"

namespace zod::sign {
namespace {

// Returns null when there is no context, no open document, or a document without package parts;
// each entry point returns early on null, so the "Document not open" error is already set by the
// time it gives up.
INQPackageParts* PartsOf(INQApiContext* ctx) {
    IG_Document* doc = ctx ? ctx->GetDocument() : nullptr;
    INQPackageParts* parts = doc ? doc->PackageParts() : nullptr;
    if (!parts && ctx) ctx->SetError(NQ_ERR_DOC_NOT_OPEN, "Document not open");
    return parts;
}

// Indices selected by "SignIndex" / "SignatureID"; all when neither is given.
std::vector<size_t> Selected(NQSharedPtr<NQJson> param, const SignatureList& list) {
    // Both selectors narrow the same pass, so giving both keeps only signatures matching both:
    // SignIndex 0 with SignatureID "s2" selects nothing unless signature 0 has that ID.
    std::vector<size_t> out;
    std::string id = ParamString(param, "SignatureID");
    bool byIndex = param && param->IsObject() && param->HasMember("SignIndex");
    // A SignIndex that is present but not read as an int becomes -1, which no position matches, so
    // that selection is empty rather than all.
    int index = byIndex ? param->GetInt("SignIndex", -1) : -1;
    for (size_t i = 0; i < list.signatures.size(); ++i) {
        // A negative or out-of-range index skips every position and selects none.
        if (byIndex && static_cast<int>(i) != index) continue;
        if (!id.empty() && list.signatures[i].id != id) continue;
        out.push_back(i);
    }
    return out;
}

// Copies a report field for field into the JSON shape described at the top. Checks become an
// object keyed by check name, while references, repairs and changed entries keep their order as
// arrays.
NQSharedPtr<NQJson> ReportJson(const SignatureReport& r) {
    NQSharedPtr<NQJson> o = NQJsonFactory::CreateObject();
    o->SetInt("Index", r.index);
    o->SetString("ID", r.id.c_str());
    o->SetString("Type", r.type.c_str());
    o->SetBool("Valid", r.valid);
    o->SetString("Reason", r.reason.c_str());
    o->SetString("Signer", r.signer.c_str());
    o->SetString("SignTime", r.signTime.c_str());
    o->SetString("SealName", r.sealName.c_str());
    o->SetString("Provider", r.provider.c_str());
    o->SetString("Method", r.method.c_str());
    o->SetString("Version", r.version.c_str());
    NQSharedPtr<NQJson> checks = o->AddObject("Checks");
    for (const Check& c : r.checks) {
        NQSharedPtr<NQJson> one = checks->AddObject(c.name.c_str());
        one->SetString("Result", c.result.c_str());
        one->SetString("Detail", c.detail.c_str());
    }
    NQSharedPtr<NQJson> refs = o->AddArray("References");
    for (const auto& [file, result] : r.references) {
        NQSharedPtr<NQJson> one = refs->AppendObject();
        one->SetString("File", file.c_str());
        one->SetString("Result", result.c_str());
    }
    NQSharedPtr<NQJson> repairs = o->AddArray("Repairs");
    for (const std::string& s : r.repairs) repairs->AppendString(s.c_str());
    NQSharedPtr<NQJson> changed = o->AddArray("ChangedAfterSigning");
    for (const std::string& s : r.changedAfterSigning) changed->AppendString(s.c_str());
    return o;
}

// Each interface method wraps its body in Guarded, so a thrown exception becomes the context error
// and the method's failure value. Every call re-reads the signature list from the package instead
// of caching it.
class OfdSignDev : public INQApiSign_Dev {
public:
    OfdSignDev() : INQApiSign_Dev(NQDOC_OFD) {
        // Marks methods 1 through 16 as supported; an unsigned char counter covers that range
        // without overflow.
        for (unsigned char m = 1; m <= 16; ++m) SetSupportMethod(m);
    }
    const char* GetImplName() const override { return "OFD signatures"; }

    int32_t GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson>) override {
        // A return of 0 means either no signatures or a failure (no document, or an exception);
        // only the context's error record tells them apart.
        return Guarded<int32_t>(ctx, "GetSignCount", 0, [&]() -> int32_t {
            INQPackageParts* parts = PartsOf(ctx);
            return parts ? static_cast<int32_t>(ReadSignatures(*parts).signatures.size()) : 0;
        });
    }

    bool Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "Verify", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            SignatureList list = ReadSignatures(*parts);
            VerifyOptions options;
            options.trustAnchors = ParamString(param, "Trust");
            // One digest cache lives for this call only and is shared by every VerifySignature
            // below, so an entry covered by several signatures is hashed once per Verify.
            std::map<std::string, Bytes> digests;
            options.digests = &digests;
            result = NQJsonFactory::CreateObject();
            NQSharedPtr<NQJson> arr = result->AddArray("Signatures");
            // Starts true, so a package with no selected signatures, no integrity record and no
            // problem reports Valid true.
            bool all = true;
            for (size_t i : Selected(param, list)) {
                SignatureReport r = VerifySignature(*parts, list, i, options);
                all = all && r.valid;
                arr->AppendValue(ReportJson(r));
            }
            // The integrity record is reported only when the caller selected nothing; any
            // SignIndex or SignatureID limits the output to the chosen signatures.
            if (!list.integrityEntry.empty() &&
                !(param && param->IsObject() &&
                  (param->HasMember("SignIndex") || param->HasMember("SignatureID")))) {
                SignatureReport r = VerifyIntegrity(*parts, list);
                // The integrity report counts toward Valid and appears in the array, but
                // SignatureCount below counts only real signatures, so the array can be one longer
                // than SignatureCount.
                all = all && r.valid;
                arr->AppendValue(ReportJson(r));
            }
            if (!list.problem.empty()) result->SetString("Problem", list.problem.c_str());
            result->SetInt("SignatureCount", static_cast<int>(list.signatures.size()));
            // A package-level problem from reading the list makes the result invalid even when
            // every report passed.
            result->SetBool("Valid", all && list.problem.empty());
            return true;
        });
    }

    bool DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "DecryptSeal", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            if (!param || !param->IsObject()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "DecryptSeal needs a param object to receive \"Seals\"");
                return false;
            }
            SignatureList list = ReadSignatures(*parts);
            // The seal array is written into the caller's param object, which is why a param
            // object is required.
            NQSharedPtr<NQJson> seals = param->AddArray("Seals");
            for (size_t i : Selected(param, list)) {
                const SignatureEntry& s = list.signatures[i];
                seal::Bytes value;
                seal::SealPicture pic;
                std::string e;
                // The picture is first sought in the signature value entry; if reading or
                // extraction fails, the separate seal entry is tried when there is one. A
                // signature where both fail is skipped silently, so Seals can be shorter than the
                // selection, and its "Index" keeps the signature's position in the full list.
                if (!parts->Read(s.valueEntry, value, &e) ||
                    !seal::ExtractSealPicture(value.data(), value.size(), pic, &e)) {
                    if (s.sealEntry.empty() || !parts->Read(s.sealEntry, value, &e) ||
                        !seal::ExtractSealPicture(value.data(), value.size(), pic, &e))
                        continue;
                }
                NQSharedPtr<NQJson> o = seals->AppendObject();
                o->SetInt("Index", static_cast<int>(i));
                o->SetString("ID", s.id.c_str());
                o->SetString("Type", pic.type.c_str());
                o->SetString("Data", Base64Encode(pic.data).c_str());
                o->SetDouble("WidthMm", pic.widthMm);
                o->SetDouble("HeightMm", pic.heightMm);
            }
            return true;
        });
    }

    bool GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                     NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "GetSignInfo", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            // Non-null here, because PartsOf found package parts through this same document.
            IG_Document* doc = ctx->GetDocument();
            // Without PageIndex every stamp is listed. With it, only stamps on that page are kept,
            // but signatures with no stamp there still produce an entry with an empty location
            // list.
            bool onePage = param && param->IsObject() && param->HasMember("PageIndex");
            int page = onePage ? param->GetInt("PageIndex", -1) : -1;
            SignatureList list = ReadSignatures(*parts);
            for (size_t i = 0; i < list.signatures.size(); ++i) {
                const SignatureEntry& s = list.signatures[i];
                NQSignInfo info;
                info.signIndex = static_cast<int32_t>(i);
                info.signatureID = s.id.c_str();
                info.signMethod = s.method.c_str();
                std::string signer, time, sealName;
                DescribeSignature(*parts, s, signer, time, sealName);
                info.signer = signer.c_str();
                info.signTime = time.c_str();
                info.sealName = sealName.c_str();
                for (const StampPlace& p : s.stamps) {
                    NQSignLocation loc;
                    loc.pageID = p.pageRef;
                    loc.pageIndex = doc->PageIndexByID(p.pageRef);
                    loc.left = static_cast<float>(p.x);
                    loc.top = static_cast<float>(p.y);
                    // Width and height are rounded to the nearest whole millimetre: 12.4 gives 12
                    // and 12.5 gives 13, while left and top keep their fractions.
                    loc.width = static_cast<int32_t>(p.w + 0.5);
                    loc.height = static_cast<int32_t>(p.h + 0.5);
                    // The filter runs after the page index is resolved from the page ID, so it
                    // compares positions, not IDs.
                    if (onePage && loc.pageIndex != page) continue;
                    info.locations.Add(loc);
                }
                info.extra = NQJsonFactory::CreateObject();
                info.extra->SetString("Type", s.type.c_str());
                info.extra->SetString("Provider", s.provider.c_str());
                info.extra->SetString("Company", s.company.c_str());
                infos.Add(info);
            }
            return true;
        });
    }

    bool RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& indices,
                          NQSharedPtr<NQJson>) override {
        return Guarded<bool>(ctx, "RemoveSignatures", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            // The set drops negative indices and collapses duplicates: [2, 2, -1, 0] removes
            // signatures 0 and 2.
            std::set<size_t> which;
            for (int i = 0; i < indices.GetSize(); ++i)
                if (indices[i] >= 0) which.insert(static_cast<size_t>(indices[i]));
            std::string error;
            if (!RemoveSignatureSet(*parts, which, {}, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "RemoveSignatures fail: %s", error.c_str());
                return false;
            }
            return true;
        });
    }

    bool RemoveSignatureByID(INQApiContext* ctx, const char* id, NQSharedPtr<NQJson>) override {
        return Guarded<bool>(ctx, "RemoveSignatureByID", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            std::string error;
            // A null ID fails with "no ID" before anything is removed; otherwise the ID set goes
            // in with an empty index set.
            if (!id || !RemoveSignatureSet(*parts, {}, {id}, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "RemoveSignatureByID fail: %s",
                                    id ? error.c_str() : "no ID");
                return false;
            }
            return true;
        });
    }

    // Sign shares ApplySign's checks, so its errors carry the "ApplySign" prefix.
    bool Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override { return ApplySign(ctx, param); }

    bool ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "ApplySign", false, [&]() -> bool {
            // Checks run in order (document open, param object, document allows signing), and the
            // first failure sets the only error reported.
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            if (!param || !param->IsObject()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "ApplySign needs a param object");
                return false;
            }
            if (!CanSignDoc(ctx)) {
                ctx->SetError(NQ_ERR_NOT_SUPPORTED, "The document does not allow signing");
                return false;
            }
            std::string error;
            if (!ApplySignature(*parts, ctx->GetDocument(), param, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "ApplySign fail: %s", error.c_str());
                return false;
            }
            return true;
        });
    }

    bool AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "AddTimeStamp", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            if (!param || !param->IsObject()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "AddTimeStamp needs a param object");
                return false;
            }
            std::string error;
            if (!StampOne(*parts, param, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "AddTimeStamp fail: %s", error.c_str());
                return false;
            }
            return true;
        });
    }

    bool ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                     NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "ProcessSign", false, [&]() -> bool {
            // Works on the stream alone, so the read-only test is made inside the callback on the
            // document read from `input`, not on the context's document.
            if (!param || !param->IsObject()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "ProcessSign needs a param object");
                return false;
            }
            std::string error;
            bool ok = ProcessPackage(
                ctx, input, output,
                [&](INQPackageParts& parts, IG_Document* doc, std::string* e) {
                    if (!doc->CanEditPages()) {
                        *e = "the document does not allow signing";
                        return false;
                    }
                    return ApplySignature(parts, doc, param, e);
                },
                true, &error);
            if (!ok) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "ProcessSign fail: %s", error.c_str());
            return ok;
        });
    }

    bool ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                             NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "ProcessAddTimeStamp", false, [&]() -> bool {
            if (!param || !param->IsObject()) {
                ctx->SetError(NQ_ERR_INVALID_PARAM, "ProcessAddTimeStamp needs a param object");
                return false;
            }
            std::string error;
            // The same stamping step as AddTimeStamp, run on a package read from `input`.
            bool ok = ProcessPackage(
                ctx, input, output,
                [&](INQPackageParts& parts, IG_Document*, std::string* e) {
                    return StampOne(parts, param, e);
                },
                param->HasMember("TimeStamp") || param->HasMember("TimeStampFile"), &error);
            if (!ok) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "ProcessAddTimeStamp fail: %s", error.c_str());
            return ok;
        });
    }

    bool RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "RawSign", false, [&]() -> bool {
            std::string error;
            // Needs no open document: the bytes or digest and the key all come from param.
            if (!RawSignJson(param, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "RawSign fail: %s", error.c_str());
                return false;
            }
            return true;
        });
    }

    bool ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                        NQSharedPtr<NQJson> param) override {
        return Guarded<bool>(ctx, "ProcessRawSign", false, [&]() -> bool {
            std::string error;
            if (!RawSignStream(input, output, param, &error)) {
                ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "ProcessRawSign fail: %s", error.c_str());
                return false;
            }
            return true;
        });
    }

    bool CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson>) override {
        return Guarded<bool>(ctx, "CanEdit", false, [&]() -> bool {
            INQPackageParts* parts = PartsOf(ctx);
            if (!parts) return false;
            // Any signature in the package makes the document uneditable, even when the pages
            // themselves allow editing.
            return ctx->GetDocument()->CanEditPages() && ReadSignatures(*parts).signatures.empty();
        });
    }

    bool CanSign(INQApiContext* ctx, NQSharedPtr<NQJson>) override {
        // PartsOf runs first so that a missing document sets the "Document not open" error;
        // CanSignDoc alone sets none.
        return Guarded<bool>(ctx, "CanSign", false,
                             [&]() -> bool { return PartsOf(ctx) && CanSignDoc(ctx); });
    }

private:
    // The time-stamp step on the one signature param selects.
    static bool StampOne(INQPackageParts& parts, NQSharedPtr<NQJson> param, std::string* error) {
        // Re-reads the signature list and resolves the selection against it, so the index handed
        // to AddTimeStamp matches the package being stamped.
        std::vector<size_t> which = Selected(param, ReadSignatures(parts));
        // Exactly one signature must be selected. With no selector the selection is every
        // signature, so a package holding two needs SignIndex or SignatureID, while a package
        // holding one is stamped without either.
        if (which.size() != 1) {
            *error = "select one signature (SignIndex or SignatureID)";
            return false;
        }
        return zod::sign::AddTimeStamp(parts, which[0], param, error);
    }

    static bool CanSignDoc(INQApiContext* ctx) {
        IG_Document* doc = ctx->GetDocument();
        // False when the context has no document, and otherwise whatever the document says about
        // editing pages.
        return doc && doc->CanEditPages();
    }
};

}  // namespace
}  // namespace zod::sign

// Registers the plugin as "sign" with version 1.0 ("1.0.0") and supplies two interfaces, the OFD
// signature implementation above and LocalSealSystem, created when the host asks for them.
NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    return NQPluginInit(api, out, [](INQApi_Dev* a) { return new NQNamedPlugin(a, "sign", 1, 0, "1.0.0"); },
                        [](INQApi_Dev*) {
                            return NQPluginInterfaces(new zod::sign::OfdSignDev(), new zod::sign::LocalSealSystem());
                        });
}

// Hands the plugin object back to the shared teardown; this module does no cleanup of its own.
NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
