// The seal family (OES) served locally: a seal system named "zodedado" that makes seals from a picture
// and the seal maker's key, and describes seal files, with no outside seal server.
#pragma once

#include <zodedado/nq_oes.h>

namespace zod::sign {

// Registered for the document type ANY.
//   GetOESPlugins(ctx, plugins, param): plugins = [{"Name": "zodedado", "Handle": 1}]; returns 1.
//   GetOESPlugin(ctx, name): 1 for "zodedado" (or null / ""), else 0. OpenOESSession(ctx, 1): 1.
//   GetSeal(ctx, session, request, response): makes a seal (2020-era form). request: "Picture" (file) or
//     "PictureData" (base64) with "PictureType" (png, jpg, gif, bmp, ofd; default from the file's extension),
//     "Name", "ESID" (default "0001"), "SealType" (1 unit, 2 personal), "Width"/"Height" (mm, default 40),
//     "Signers" (array of certificate files allowed to use the seal), "ValidStart"/"ValidEnd"
//     (GeneralizedTime text), the maker's "Key" + "Cert" or "PKCS12" with "Password"/"PasswordEnv", and
//     optionally "SealFile" (where to write the seal; written to a temporary sibling, then renamed).
//     response: "Seal" (base64), "ESID", "Name", "Size" (bytes).
//   GetSealInfo(ctx, session, request {"Seal" (base64) or "SealFile"}, response): "Version", "ESID",
//     "Name", "SealType", "ValidStart", "ValidEnd", "PictureType", "WidthMm", "HeightMm", "Signers" (their
//     subject names), "Maker".
class LocalSealSystem : public INQApiOES_Dev {
public:
    LocalSealSystem();
    const char* GetImplName() const override { return "zodedado seal system"; }

    intptr_t GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                           NQSharedPtr<NQJson> param) override;
    intptr_t GetOESPlugin(INQApiContext* ctx, const char* name) override;
    intptr_t OpenOESSession(INQApiContext* ctx, intptr_t plugin) override;
    bool CloseOESSession(INQApiContext* ctx, intptr_t session) override;
    bool GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                 NQSharedPtr<NQJson>& response) override;
    bool GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    CCA_String GetVersion(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetName(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetCompany(INQApiContext* ctx, intptr_t plugin) override;
};

}  // namespace zod::sign
