// The invoice plugin: the INVOICE family for OFD documents (methods 1, 2 and 4). Every entry point
// catches everything: failures reach the host as the context's error record.
#include <zodedado/nq_context.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_invoice_check.h>
#include <zodedado/nq_plugin.h>
#include <zodedado/g_invoice.h>
#include <zodedado/ig_package.h>
#include <ravuzudez/nq_util.h>

#include <exception>
#include <new>

#include "invoice_check.h"
#include "invoice_reader.h"
#include "merge.h"
#include "xlsx_export.h"

namespace invoice {
namespace {

// Failure code for errors that have no more specific code.
constexpr NQErrorCode kFailed = 0x2000001;

// Runs body; an escaping exception becomes the context's error and the failure value.
template <class R, class Body>
R Guard(INQApiContext* ctx, const char* name, R fail, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (ctx) ctx->SetErrorFormat(kFailed, "%s: out of memory", name);
    } catch (const std::exception& e) {
        if (ctx) ctx->SetErrorFormat(kFailed, "%s: %s", name, e.what());
    } catch (...) {
        if (ctx) ctx->SetErrorFormat(kFailed, "%s: unexpected failure", name);
    }
    return fail;
}

// Returns null both when ctx is null and when no document is open; only the second case records
// NQ_ERR_DOC_NOT_OPEN.
IG_Document* DocumentOf(INQApiContext* ctx) {
    IG_Document* doc = ctx ? ctx->GetDocument() : nullptr;
    if (ctx && !doc) ctx->SetError(NQ_ERR_DOC_NOT_OPEN, "Document not open");
    return doc;
}

// Each mismatch becomes a separate warning through SetErrorFormat. The read itself still succeeds.
void ReportMismatches(INQApiContext* ctx, const std::vector<Mismatch>& list) {
    for (const Mismatch& m : list)
        ctx->SetErrorFormat(NQ_WARN_INVOICE_MISMATCH, "Field(%s) differs from the page: %s / %s",
                            m.field.c_str(), m.structured.c_str(), m.page.c_str());
}

// Host-facing invoice interface for OFD. Each override wraps its work in Guard, so an exception
// turns into the method's failure value plus an error record.
class InvoiceDev : public INQApiInvoice_Dev {
public:
    // Only these three methods are registered as supported; the other overrides are implemented
    // but not advertised here.
    InvoiceDev() : INQApiInvoice_Dev(NQDOC_OFD) {
        SetSupportMethod(NQ_INVOICE_ISINVOICE);
        SetSupportMethod(NQ_INVOICE_DATA);
        SetSupportMethod(NQ_INVOICE_DOCTOXML);
    }
    const char* GetImplName() const override { return "OFD invoice"; }

    bool IsInvoice(INQApiContext* ctx) override {
        return Guard(ctx, "IsInvoice", false, [&] {
            IG_Document* doc = DocumentOf(ctx);
            return doc && DocumentIsInvoice(doc);
        });
    }

    // index selects which invoice of the document is read. Page mismatches are reported as
    // warnings after data is filled.
    bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index) override {
        return Guard(ctx, "GetInvoiceData", false, [&] {
            IG_Document* doc = DocumentOf(ctx);
            if (!doc) return false;
            DocumentInvoice read;
            std::string error;
            if (!ReadDocumentInvoice(doc, index, read, &error)) {
                ctx->SetError(NQ_ERR_NOT_SUPPORTED, error.c_str());
                return false;
            }
            data = read.invoice.data;
            ReportMismatches(ctx, read.mismatches);
            return true;
        });
    }

    bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data) override {
        return GetInvoiceData(ctx, data, 0);
    }

    // ToXmlString is called on a temporary copy of data.
    CCA_String InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data) override {
        return Guard(ctx, "InvoiceDataToXml", CCA_String(),
                     [&] { return G_InvoiceInfoData(data).ToXmlString(); });
    }

    CCA_String InvoiceDataToXml(INQApiContext* ctx) override {
        return Guard(ctx, "InvoiceDataToXml", CCA_String(), [&] {
            G_InvoiceInfoData data;
            if (!GetInvoiceData(ctx, data, 0)) return CCA_String();
            return data.ToXmlString();
        });
    }

    // The returned handle is the XlsxBook pointer itself, or 0 on failure. Callers pass it to
    // every InvoiceData2Xlsx_AddData call and then once to InvoiceData2Xlsx_Done.
    intptr_t InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                   NQSharedPtr<NQJson>) override {
        return Guard(ctx, "InvoiceData2Xlsx_Init", intptr_t(0), [&] {
            if (!xlsxPath) {
                if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, "Spreadsheet path is null");
                return intptr_t(0);
            }
            std::string error;
            XlsxBook* book = OpenXlsxBook(Unicode2Utf8(xlsxPath).str(), &error);
            if (!book && ctx) ctx->SetError(kFailed, error.c_str());
            return reinterpret_cast<intptr_t>(book);
        });
    }

    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                  const G_InvoiceInfoData& data) override {
        return InvoiceData2Xlsx_AddData(ctx, handle, data, nullptr);
    }

    // Adds every invoice of the context's document; param {"File": name for the File column}.
    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, NQSharedPtr<NQJson> param) override {
        return Guard(ctx, "InvoiceData2Xlsx_AddData", false, [&] {
            IG_Document* doc = DocumentOf(ctx);
            if (!doc) return false;
            bool any = false;
            // Indices are read upward until ReadDocumentInvoice fails. That failure is reported
            // only when nothing was read, so a document with invoices returns true once its
            // indices run out. A failed spreadsheet row stops the loop with false.
            for (int i = 0;; ++i) {
                DocumentInvoice read;
                std::string error;
                if (!ReadDocumentInvoice(doc, i, read, &error)) {
                    if (!any) ctx->SetError(NQ_ERR_NOT_SUPPORTED, error.c_str());
                    return any;
                }
                if (!InvoiceData2Xlsx_AddData(ctx, handle, read.invoice.data, param)) return false;
                any = true;
            }
        });
    }

    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, const G_InvoiceInfoData& data,
                                  NQSharedPtr<NQJson> param) override {
        return Guard(ctx, "InvoiceData2Xlsx_AddData", false, [&] {
            // The File column text is taken only from an object param; otherwise it is empty.
            std::string file = param && param->IsObject() ? param->GetString("File", "").str() : "";
            std::string error;
            if (!AddXlsxInvoice(handle, data, file, &error)) {
                if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, error.c_str());
                return false;
            }
            return true;
        });
    }

    bool InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle) override {
        return Guard(ctx, "InvoiceData2Xlsx_Done", false, [&] {
            std::string error;
            if (!CloseXlsxBook(handle, &error)) {
                if (ctx) ctx->SetError(kFailed, error.c_str());
                return false;
            }
            return true;
        });
    }

    intptr_t MergeInvoices(INQApiContext* ctx, const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                           const NQWChar* outputPath, NQSharedPtr<NQJson> param) override {
        return Guard(ctx, "MergeInvoices", intptr_t(0), [&] {
            if (!ctx || !outputPath) {
                if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, "Output path is null");
                return intptr_t(0);
            }
            // PerPage defaults to 1 and is checked by MergeInvoiceFiles, not here.
            int perPage = param && param->IsObject() ? param->GetInt("PerPage", 1) : 1;
            std::vector<std::string> sources;
            for (int i = 0; i < sourcePaths.GetSize(); ++i)
                sources.push_back(Unicode2Utf8(sourcePaths[i].c_str()).str());
            std::string error;
            std::vector<std::string> skipped;
            int placed =
                MergeInvoiceFiles(ctx, sources, Unicode2Utf8(outputPath).str(), perPage, &error, &skipped);
            if (placed == 0) {
                // An error message starting with "PerPage" is treated as a bad argument. Any other
                // failure with nothing placed uses the generic code.
                ctx->SetError(placed == 0 && error.find("PerPage") == 0 ? NQ_ERR_INVALID_PARAM : kFailed,
                              error.c_str());
                return intptr_t(0);
            }
            // Skipped sources are reported as warnings only when at least one invoice was placed;
            // the return value is the count placed.
            for (const std::string& s : skipped)
                ctx->SetErrorFormat(NQ_WARN_REFUSED, "Skipped %s", s.c_str());
            return static_cast<intptr_t>(placed);
        });
    }

    NQSharedPtr<NQJson> InvoiceDataToJson(INQApiContext* ctx, G_InvoiceInfoData data,
                                          NQSharedPtr<NQJson>) override {
        return Guard(ctx, "InvoiceDataToJson", NQSharedPtr<NQJson>(), [&] { return data.ToJson(); });
    }

    int32_t CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data) override {
        return Guard(ctx, "CheckInvoice", int32_t(0), [&] {
            std::string words;
            int32_t flags = 0;
            // Uses GetDocument directly rather than DocumentOf, so checking a record without an
            // open document records no error and skips the page comparison. words then stays empty
            // for CheckRecord.
            if (IG_Document* doc = ctx ? ctx->GetDocument() : nullptr) {
                std::vector<Mismatch> mismatches = CompareWithPage(doc, data, &words);
                if (!mismatches.empty()) flags |= NQ_INVOICE_CHECK_PAGE;
            }
            return flags | CheckRecord(data, words);
        });
    }
};

}  // namespace
}  // namespace invoice

// The plugin object and the invoice interface are created by the two factories that NQPluginInit
// calls.
NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    return NQPluginInit(api, out, [](INQApi_Dev* a) { return new NQNamedPlugin(a, "invoice", 1, 0, "1.0"); },
                        [](INQApi_Dev*) { return NQPluginInterfaces(new invoice::InvoiceDev()); });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
