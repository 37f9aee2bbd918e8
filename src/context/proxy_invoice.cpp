/*
 * Forwards invoice requests from a context to the invoice plugin. Almost every call goes through
 * Forward with a method code: NQ_INVOICE_DATA covers the data, XML, JSON, check and spreadsheet
 * calls, while IsInvoice and the data-less XML call have codes of their own. MergeInvoices alone
 * skips Forward and takes the OFD plugin directly. The spreadsheet handle from
 * InvoiceData2Xlsx_Init is passed through unread to the AddData overloads and to Done; Init yields
 * 0 when its call does not reach the plugin.
 */
#include <zodedado/g_invoice.h>

#include "context/proxies.h"

namespace zod::context {

namespace {
using Dev = INQApiInvoice_Dev;
}

bool NQApiInvoice_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

bool NQApiInvoice_Proxy::IsInvoice(INQApiContext* ctx) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::IsInvoice", NQ_INVOICE_ISINVOICE, false,
                        [&](Dev* dev) { return dev->IsInvoice(ctx); });
}

// index goes to the plugin unchecked; the proxy does no range test on it.
bool NQApiInvoice_Proxy::GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::GetInvoiceData", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->GetInvoiceData(ctx, data, index); });
}

// Without an index, the plugin's own two-argument overload is called; the proxy supplies no
// default index.
bool NQApiInvoice_Proxy::GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::GetInvoiceData", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->GetInvoiceData(ctx, data); });
}

CCA_String NQApiInvoice_Proxy::InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceDataToXml", NQ_INVOICE_DATA, CCA_String(),
                        [&](Dev* dev) { return dev->InvoiceDataToXml(ctx, data); });
}

// The data-less overload is checked under NQ_INVOICE_DOCTOXML. Its support is therefore decided
// apart from the overload that takes data.
CCA_String NQApiInvoice_Proxy::InvoiceDataToXml(INQApiContext* ctx) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceDataToXml", NQ_INVOICE_DOCTOXML, CCA_String(),
                        [&](Dev* dev) { return dev->InvoiceDataToXml(ctx); });
}

// A result of 0 is both the default and what a caller gets when Enter or the support check stops
// the call. The intptr_t(0) gives the default the declared return type.
intptr_t NQApiInvoice_Proxy::InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                                   NQSharedPtr<NQJson> columns) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceData2Xlsx_Init", NQ_INVOICE_DATA, intptr_t(0),
                        [&](Dev* dev) { return dev->InvoiceData2Xlsx_Init(ctx, xlsxPath, columns); });
}

// All three AddData forms share NQ_INVOICE_DATA; they differ only in whether a data struct, a JSON
// parameter or both are sent.
bool NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                  const G_InvoiceInfoData& data) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->InvoiceData2Xlsx_AddData(ctx, handle, data); });
}

bool NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                  NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->InvoiceData2Xlsx_AddData(ctx, handle, param); });
}

bool NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                  const G_InvoiceInfoData& data, NQSharedPtr<NQJson> param) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceData2Xlsx_AddData", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->InvoiceData2Xlsx_AddData(ctx, handle, data, param); });
}

bool NQApiInvoice_Proxy::InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle) {
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::InvoiceData2Xlsx_Done", NQ_INVOICE_DATA, false,
                        [&](Dev* dev) { return dev->InvoiceData2Xlsx_Done(ctx, handle); });
}

intptr_t NQApiInvoice_Proxy::MergeInvoices(INQApiContext* ctx,
                                           const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                                           const NQWChar* outputPath, NQSharedPtr<NQJson> param) {
    // No document and no method flag: merging is served by the OFD invoice plugin whenever it exists.
    if (!Enter(ctx, "NQApiInvoice_Proxy::MergeInvoices")) return 0;
    // GetInterface is asked directly for NQDOC_OFD, whatever document the context holds, and no
    // method code is checked. A null interface returns 0.
    auto* dev = static_cast<Dev*>(m_api->GetInterface(m_interfaceType, NQDOC_OFD));
    if (!dev) return 0;
    return zod::errorpath::GuardCall<intptr_t>(ctx, "NQApiInvoice_Proxy::MergeInvoices", 0, [&] {
        return dev->MergeInvoices(ctx, sourcePaths, outputPath, param);
    });
}

NQSharedPtr<NQJson> NQApiInvoice_Proxy::InvoiceDataToJson(INQApiContext* ctx, const G_InvoiceInfoData& data,
                                                          NQSharedPtr<NQJson> param) {
    // G_InvoiceInfoData(data) builds a fresh copy, so the plugin receives its own object and the
    // caller's const data is left as it was.
    return Forward<Dev>(
        ctx, "NQApiInvoice_Proxy::InvoiceDataToJson", NQ_INVOICE_DATA, NQSharedPtr<NQJson>(),
        [&](Dev* dev) { return dev->InvoiceDataToJson(ctx, G_InvoiceInfoData(data), param); });
}

int32_t NQApiInvoice_Proxy::CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data) {
    // int32_t(0) is the default, so a call that stops in the proxy returns 0.
    return Forward<Dev>(ctx, "NQApiInvoice_Proxy::CheckInvoice", NQ_INVOICE_DATA, int32_t(0),
                        [&](Dev* dev) { return dev->CheckInvoice(ctx, data); });
}

}  // namespace zod::context
