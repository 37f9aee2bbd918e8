/*
 * Passes each signature operation to the sign plugin for the context's document type. Most methods
 * call Forward with the operation's method id, the value to give back when the call is not
 * forwarded (0 or false), and a lambda that makes the plugin call. SignInfosByPoint is the one
 * that does work of its own. It routes for NQ_SIGN_GETSIGNINFO and checks the page index against
 * the document. It then asks the plugin for the signatures on that page and keeps only those whose
 * appearance rectangles strictly contain the given point.
 */
#include "context/proxies.h"

namespace zod::context {

namespace {
using Dev = INQApiSign_Dev;

// Strictly inside: a point on an edge of the appearance does not hit it.
bool Contains(const NQSignLocation& at, const CCA_GPoint& point) {
    // Example: left 10 and width 20 give a hit for x from 11 to 29 when the coordinates are whole
    // numbers; x = 10 or x = 30 lies on an edge and misses. The same rule applies to y with top
    // and height.
    return at.left < point.x && point.x < at.left + at.width && at.top < point.y &&
           point.y < at.top + at.height;
}
}  // namespace

// Support is looked up in m_api under this proxy's interface type, for the given document type and
// method.
bool NQApiSign_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

// Gives 0 when Forward does not reach the plugin, so a failed call cannot be told apart from a
// document with no signatures by the count alone.
int32_t NQApiSign_Proxy::GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::GetSignCount", NQ_SIGN_GETSIGNCOUNT, int32_t(0),
                        [&](Dev* dev) { return dev->GetSignCount(ctx, param); });
}

// The plugin writes its findings through result, a reference to the caller's pointer.
bool NQApiSign_Proxy::Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::Verify", NQ_SIGN_VERIFY, false,
                        [&](Dev* dev) { return dev->Verify(ctx, result, param); });
}

bool NQApiSign_Proxy::DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::DecryptSeal", NQ_SIGN_DECRYPTSEAL, false,
                        [&](Dev* dev) { return dev->DecryptSeal(ctx, param); });
}

bool NQApiSign_Proxy::GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                                  NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::GetSignInfo", NQ_SIGN_GETSIGNINFO, false,
                        [&](Dev* dev) { return dev->GetSignInfo(ctx, infos, param); });
}

bool NQApiSign_Proxy::SignInfosByPoint(INQApiContext* ctx, int32_t pageIndex, const CCA_GPoint& point,
                                       CCA_ObjArrayTemplate<NQSignInfo>& infos, NQSharedPtr<NQJson> param) {
    // Used both for routing and for GuardCall, so errors from either step carry this method's
    // name.
    constexpr const char* kName = "NQApiSign_Proxy::SignInfosByPoint";
    IG_Document* document = nullptr;
    // Routes for NQ_SIGN_GETSIGNINFO because the lookup below is a GetSignInfo call. Route also
    // fills document, which the page check reads.
    Dev* dev = Route<Dev>(ctx, kName, NQ_SIGN_GETSIGNINFO, &document);
    if (!dev) return false;
    if (int count = document->PageCount(); !zod::errorpath::InRange(pageIndex, count)) {
        // The error names the index and the page count of the open document.
        ctx->SetError(NQ_ERR_INVALID_PARAM, zod::errorpath::IndexOutOfRange("Page", "pages", pageIndex, count).c_str());
        return false;
    }
    // The caller's options stay untouched: the plugin sees a copy that names the page.
    NQSharedPtr<NQJson> options =
        param && param->IsObject() ? param->DeepCopy() : NQJsonFactory::CreateObject();
    // Overwrites any PageIndex the caller put in param, so the checked index is the one the plugin
    // sees.
    options->SetInt("PageIndex", pageIndex);
    CCA_ObjArrayTemplate<NQSignInfo> all;
    // On failure infos is left as the caller gave it.
    if (!zod::errorpath::GuardCall(ctx, kName, false, [&] { return dev->GetSignInfo(ctx, all, options); }))
        return false;
    // Results are added to infos after whatever it already held; the array is never cleared here.
    for (const NQSignInfo& info : all) {
        for (const NQSignLocation& at : info.locations) {
            if (Contains(at, point)) infos.Add(info);
        }
    }
    // True even when no signature lies under the point, in which case infos gains nothing.
    return true;
}

// Stream form of signing: the plugin reads the document from input and writes the result to
// output.
bool NQApiSign_Proxy::ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                  NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::ProcessSign", NQ_SIGN_PROCESSSIGN, false,
                        [&](Dev* dev) { return dev->ProcessSign(ctx, input, output, param); });
}

// Same stream form as ProcessSign, under the raw-sign method id.
bool NQApiSign_Proxy::ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                     NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::ProcessRawSign", NQ_SIGN_PROCESSRAWSIGN, false,
                        [&](Dev* dev) { return dev->ProcessRawSign(ctx, input, output, param); });
}

// Stream form of adding a timestamp.
bool NQApiSign_Proxy::ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input,
                                          ICA_StreamWriter* output, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::ProcessAddTimeStamp", NQ_SIGN_PROCESSADDTIMESTAMP, false,
                        [&](Dev* dev) { return dev->ProcessAddTimeStamp(ctx, input, output, param); });
}

// Non-stream form; what to sign is carried in param alone.
bool NQApiSign_Proxy::Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::Sign", NQ_SIGN_SIGN, false,
                        [&](Dev* dev) { return dev->Sign(ctx, param); });
}

bool NQApiSign_Proxy::RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::RawSign", NQ_SIGN_RAWSIGN, false,
                        [&](Dev* dev) { return dev->RawSign(ctx, param); });
}

bool NQApiSign_Proxy::AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::AddTimeStamp", NQ_SIGN_ADDTIMESTAMP, false,
                        [&](Dev* dev) { return dev->AddTimeStamp(ctx, param); });
}

bool NQApiSign_Proxy::ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::ApplySign", NQ_SIGN_APPLYSIGN, false,
                        [&](Dev* dev) { return dev->ApplySign(ctx, param); });
}

// The indices are passed to the plugin unchanged; no range check is made here, unlike in
// SignInfosByPoint.
bool NQApiSign_Proxy::RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& signIndices,
                                       NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::RemoveSignatures", NQ_SIGN_REMOVESIGNATURES, false,
                        [&](Dev* dev) { return dev->RemoveSignatures(ctx, signIndices, param); });
}

// The ID is passed to the plugin as given, null included.
bool NQApiSign_Proxy::RemoveSignatureByID(INQApiContext* ctx, const char* signatureID,
                                          NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::RemoveSignatureByID", NQ_SIGN_REMOVESIGNATUREBYID, false,
                        [&](Dev* dev) { return dev->RemoveSignatureByID(ctx, signatureID, param); });
}

// CanEdit and CanSign give false both for a refusal by the plugin and when the call is not
// forwarded.
bool NQApiSign_Proxy::CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::CanEdit", NQ_SIGN_CANEDIT, false,
                        [&](Dev* dev) { return dev->CanEdit(ctx, param); });
}

bool NQApiSign_Proxy::CanSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiSign_Proxy::CanSign", NQ_SIGN_CANSIGN, false,
                        [&](Dev* dev) { return dev->CanSign(ctx, param); });
}

}  // namespace zod::context
