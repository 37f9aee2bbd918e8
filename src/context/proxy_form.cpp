#include "context/proxies.h"

namespace zod::context {

// Forms need no open document: the form plugin of OFD serves every request.

bool NQApiForm_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

bool NQApiForm_Proxy::FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                               NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiForm_Proxy::FillForm")) return false;
    auto* dev = Supported<INQApiForm_Dev>(ctx, NQDOC_OFD, NQ_FORM_FILLFORM);
    if (!dev) return false;
    return zod::errorpath::GuardCall(ctx, "NQApiForm_Proxy::FillForm", false,
                             [&] { return dev->FillForm(ctx, templatePath, outputPath, param); });
}

intptr_t NQApiForm_Proxy::FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiForm_Proxy::FillForm")) return 0;
    auto* dev = Supported<INQApiForm_Dev>(ctx, NQDOC_OFD, NQ_FORM_FILLFORM);
    if (!dev) return 0;
    return zod::errorpath::GuardCall<intptr_t>(ctx, "NQApiForm_Proxy::FillForm", 0,
                                       [&] { return dev->FillForm(ctx, param); });
}

NQSharedPtr<NQJson> NQApiForm_Proxy::GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    // The open document's type picks the plugin; without one the OFD plugin reads the file the
    // parameters name, as FillForm does.
    if (!Enter(ctx, "NQApiForm_Proxy::GetFields")) return {};
    IG_Document* document = ctx->GetDocument();
    auto* dev = Supported<INQApiForm_Dev>(ctx, document ? document->DocType() : NQDOC_OFD, NQ_FORM_GETFIELDS);
    if (!dev) return {};
    return zod::errorpath::GuardCall(ctx, "NQApiForm_Proxy::GetFields", NQSharedPtr<NQJson>(),
                             [&] { return dev->GetFields(ctx, param); });
}

}  // namespace zod::context
