/*
 * Forwards each seal call of a context to the plugin registered for NQDOC_ANY. ForwardOES enters,
 * needs an open document, asks Supported about the method code and runs the call under GuardCall.
 * ForwardFree, used by GetOESPlugins, SetHandler and SetOESCallback, only enters and looks the
 * plugin up. Plugin, session, handler and callback values are intptr_t handles the proxy never
 * reads. Request/response calls return data through the caller's response reference, which stays
 * as it was when the call stops in the proxy.
 */
#include "context/proxies.h"

namespace zod::context {

// The seal plugin is registered for ANY: it does not depend on the document's type, yet every operation
// except the three set-up calls asks for an open document. The method code of each operation is its
// slot number.

namespace {
using Dev = INQApiOES_Dev;
}

bool NQApiOES_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

// R is deduced from fail: false makes it bool, intptr_t(0) makes it intptr_t and CCA_String()
// makes it CCA_String. This keeps each default the declared return type of its caller.
template <class R, class F>
R NQApiOES_Proxy::ForwardOES(INQApiContext* ctx, const char* name, uint8_t method, R fail, F&& call) const {
    // Because of the short-circuit, OpenDocument runs only after Enter succeeds. A context without
    // a document returns fail before any plugin lookup.
    if (!Enter(ctx, name) || !OpenDocument(ctx)) return fail;
    Dev* dev = Supported<Dev>(ctx, NQDOC_ANY, method);
    if (!dev) return fail;
    return zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev); });
}

// No document and no method code are needed here; only a missing plugin returns fail.
template <class R, class F>
R NQApiOES_Proxy::ForwardFree(INQApiContext* ctx, const char* name, R fail, F&& call) const {
    if (!Enter(ctx, name)) return fail;
    auto* dev = static_cast<Dev*>(m_api->GetInterface(m_interfaceType, NQDOC_ANY));
    if (!dev) return fail;
    return zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev); });
}

// The plugin list comes back through plugins. When the call stops here the caller's pointer is
// unchanged and the result is 0.
intptr_t NQApiOES_Proxy::GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                                       NQSharedPtr<NQJson> param) {
    return ForwardFree(ctx, "NQApiOES_Proxy::GetOESPlugins", intptr_t(0),
                       [&](Dev* dev) { return dev->GetOESPlugins(ctx, plugins, param); });
}

// Code 2. name is passed as given, null included. The handle returned is the kind of intptr_t
// plugin value that OpenOESSession and the Get* info calls take.
intptr_t NQApiOES_Proxy::GetOESPlugin(INQApiContext* ctx, const char* name) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetOESPlugin", 2, intptr_t(0),
                      [&](Dev* dev) { return dev->GetOESPlugin(ctx, name); });
}

// Code 3. A session handle of 0 is the default when the call stops in the proxy.
intptr_t NQApiOES_Proxy::OpenOESSession(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::OpenOESSession", 3, intptr_t(0),
                      [&](Dev* dev) { return dev->OpenOESSession(ctx, plugin); });
}

// Code 4. session is not checked here; any value reaches the plugin.
bool NQApiOES_Proxy::CloseOESSession(INQApiContext* ctx, intptr_t session) {
    return ForwardOES(ctx, "NQApiOES_Proxy::CloseOESSession", 4, false,
                      [&](Dev* dev) { return dev->CloseOESSession(ctx, session); });
}

// Codes 5 to 33 follow one another in the order of these methods, from GetSealList down to
// IsNeedLogout.
bool NQApiOES_Proxy::GetSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSealList", 5, false,
                      [&](Dev* dev) { return dev->GetSealList(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetUserSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetUserSealList", 6, false,
                      [&](Dev* dev) { return dev->GetUserSealList(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSeal", 7, false,
                      [&](Dev* dev) { return dev->GetSeal(ctx, session, request, response); });
}

// GetSealImage is code 8 and GetSealImage2 is code 43, so support for each is decided separately.
bool NQApiOES_Proxy::GetSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSealImage", 8, false,
                      [&](Dev* dev) { return dev->GetSealImage(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSealInfo", 9, false,
                      [&](Dev* dev) { return dev->GetSealInfo(ctx, session, request, response); });
}

bool NQApiOES_Proxy::Sign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                          NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::Sign", 10, false,
                      [&](Dev* dev) { return dev->Sign(ctx, session, request, response); });
}

// Verify (11) and VerifySignatureInFile (12) are separate codes, so a plugin may allow one and
// refuse the other.
bool NQApiOES_Proxy::Verify(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::Verify", 11, false,
                      [&](Dev* dev) { return dev->Verify(ctx, session, request, response); });
}

bool NQApiOES_Proxy::VerifySignatureInFile(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                           NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::VerifySignatureInFile", 12, false,
                      [&](Dev* dev) { return dev->VerifySignatureInFile(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetSignDateTime(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSignDateTime", 13, false,
                      [&](Dev* dev) { return dev->GetSignDateTime(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetSignMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                   NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSignMethod", 14, false,
                      [&](Dev* dev) { return dev->GetSignMethod(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetDigestMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetDigestMethod", 15, false,
                      [&](Dev* dev) { return dev->GetDigestMethod(ctx, session, request, response); });
}

// Digest is code 16, next to GetDigestMethod at 15; both need an open document.
bool NQApiOES_Proxy::Digest(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::Digest", 16, false,
                      [&](Dev* dev) { return dev->Digest(ctx, session, request, response); });
}

bool NQApiOES_Proxy::PrintCheck(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::PrintCheck", 17, false,
                      [&](Dev* dev) { return dev->PrintCheck(ctx, session, request, response); });
}

bool NQApiOES_Proxy::RegisterDoc(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::RegisterDoc", 18, false,
                      [&](Dev* dev) { return dev->RegisterDoc(ctx, session, request, response); });
}

// Code 19. Despite the name it is a session call, so it also needs an open document.
bool NQApiOES_Proxy::OES_SetOesEnv(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                   NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::OES_SetOesEnv", 19, false,
                      [&](Dev* dev) { return dev->OES_SetOesEnv(ctx, session, request, response); });
}

bool NQApiOES_Proxy::OES_CancelSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::OES_CancelSeal", 20, false,
                      [&](Dev* dev) { return dev->OES_CancelSeal(ctx, session, request, response); });
}

bool NQApiOES_Proxy::OES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::OES_ProtectSign", 21, false,
                      [&](Dev* dev) { return dev->OES_ProtectSign(ctx, session, request, response); });
}

bool NQApiOES_Proxy::IsExistOES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                            NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::IsExistOES_ProtectSign", 22, false,
                      [&](Dev* dev) { return dev->IsExistOES_ProtectSign(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSignInfo", 23, false,
                      [&](Dev* dev) { return dev->GetSignInfo(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetProtocolVersion(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                        NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetProtocolVersion", 24, false,
                      [&](Dev* dev) { return dev->GetProtocolVersion(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetCertList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetCertList", 25, false,
                      [&](Dev* dev) { return dev->GetCertList(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetCert(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetCert", 26, false,
                      [&](Dev* dev) { return dev->GetCert(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetRawSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetRawSignInfo", 27, false,
                      [&](Dev* dev) { return dev->GetRawSignInfo(ctx, session, request, response); });
}

bool NQApiOES_Proxy::RawSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                             NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::RawSign", 28, false,
                      [&](Dev* dev) { return dev->RawSign(ctx, session, request, response); });
}

// The three time-stamp calls are codes 29, 30 and 31.
bool NQApiOES_Proxy::GetTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetTimeStamp", 29, false,
                      [&](Dev* dev) { return dev->GetTimeStamp(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetTimeStampInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                      NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetTimeStampInfo", 30, false,
                      [&](Dev* dev) { return dev->GetTimeStampInfo(ctx, session, request, response); });
}

bool NQApiOES_Proxy::VerifyTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::VerifyTimeStamp", 31, false,
                      [&](Dev* dev) { return dev->VerifyTimeStamp(ctx, session, request, response); });
}

bool NQApiOES_Proxy::GetESLSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetESLSealImage", 32, false,
                      [&](Dev* dev) { return dev->GetESLSealImage(ctx, session, request, response); });
}

// false comes back both when the plugin answers no and when the call stops in the proxy.
bool NQApiOES_Proxy::IsNeedLogout(INQApiContext* ctx, intptr_t session) {
    return ForwardOES(ctx, "NQApiOES_Proxy::IsNeedLogout", 33, false,
                      [&](Dev* dev) { return dev->IsNeedLogout(ctx, session); });
}

// The default here is 100, not 0, so a call that stops in the proxy yields 100. The explicit
// int32_t keeps R equal to the declared return type.
int32_t NQApiOES_Proxy::GetOESType(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetOESType", 34, int32_t(100),
                      [&](Dev* dev) { return dev->GetOESType(ctx, plugin); });
}

// Code 35 is not used: SetHandler sits between GetOESType (34) and GetVersion (36) and goes
// through ForwardFree, which needs no code and no open document.
bool NQApiOES_Proxy::SetHandler(INQApiContext* ctx, intptr_t handler) {
    return ForwardFree(ctx, "NQApiOES_Proxy::SetHandler", false,
                       [&](Dev* dev) { return dev->SetHandler(ctx, handler); });
}

// The plugin-information strings are codes 36 to 42; an empty CCA_String is the default. Each one
// still needs an open document.
CCA_String NQApiOES_Proxy::GetVersion(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetVersion", 36, CCA_String(),
                      [&](Dev* dev) { return dev->GetVersion(ctx, plugin); });
}

CCA_String NQApiOES_Proxy::GetName(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetName", 37, CCA_String(),
                      [&](Dev* dev) { return dev->GetName(ctx, plugin); });
}

CCA_String NQApiOES_Proxy::GetCompany(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetCompany", 38, CCA_String(),
                      [&](Dev* dev) { return dev->GetCompany(ctx, plugin); });
}

CCA_String NQApiOES_Proxy::GetDescription(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetDescription", 39, CCA_String(),
                      [&](Dev* dev) { return dev->GetDescription(ctx, plugin); });
}

CCA_String NQApiOES_Proxy::GetWebsite(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetWebsite", 40, CCA_String(),
                      [&](Dev* dev) { return dev->GetWebsite(ctx, plugin); });
}

// Code 41. The path string comes from the plugin and is returned unchanged.
CCA_String NQApiOES_Proxy::GetDllPath(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetDllPath", 41, CCA_String(),
                      [&](Dev* dev) { return dev->GetDllPath(ctx, plugin); });
}

CCA_String NQApiOES_Proxy::GetExtend(INQApiContext* ctx, intptr_t plugin) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetExtend", 42, CCA_String(),
                      [&](Dev* dev) { return dev->GetExtend(ctx, plugin); });
}

bool NQApiOES_Proxy::GetSealImage2(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                   NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSealImage2", 43, false,
                      [&](Dev* dev) { return dev->GetSealImage2(ctx, session, request, response); });
}

// Code 44, the highest code used.
bool NQApiOES_Proxy::GetSignImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return ForwardOES(ctx, "NQApiOES_Proxy::GetSignImage", 44, false,
                      [&](Dev* dev) { return dev->GetSignImage(ctx, session, request, response); });
}

bool NQApiOES_Proxy::SetOESCallback(INQApiContext* ctx, intptr_t callback, intptr_t userData) {
    // callback and userData go to the plugin as given, without a document or method check.
    return ForwardFree(ctx, "NQApiOES_Proxy::SetOESCallback", false,
                       [&](Dev* dev) { return dev->SetOESCallback(ctx, callback, userData); });
}

}  // namespace zod::context
