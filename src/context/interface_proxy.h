// The frame every caller-facing proxy shares: entry logging, error clearing, the document check, the
// lookup of the plugin's dev interface for the document's type and the method check.
#pragma once

#include <cstdint>
#include <string>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_types.h>

#include "api/api_impl.h"
#include "errorpath/logging.h"
#include "context/context_impl.h"
#include "errorpath/guard.h"
#include "errorpath/failure_reason.h"
#include "errorpath/index_range.h"

namespace zod::context {

class NQApiInterface_Proxy {
public:
    NQApiInterface_Proxy(zod::api::NQApi_Impl* api, uint8_t interfaceType)
        : m_api(api), m_interfaceType(interfaceType) {}

protected:
    // Logs `name` at debug level and clears the calling thread's error record. False for a null context
    // (logged at error level: there is no record to write to).
    static bool Enter(INQApiContext* ctx, const char* name) {
        // Straight to the host's logger: the name needs no formatting, and this runs on every call.
        if (INQLogger* logger = NQGetLogger()) {
            try {
                logger->LogDebug("%s", name);
            } catch (...) {
            }
        }
        if (!ctx) {
            NQLogError("%s: context is null", name);
            return false;
        }
        static_cast<NQApiContext_Impl*>(ctx)->ClearError();
        zod::errorpath::ClearFailureReason();
        return true;
    }

    // Records code with text, followed by ": reason" when the document model noted why it failed.
    static void Fail(INQApiContext* ctx, NQErrorCode code, const std::string& text) {
        const std::string& reason = zod::errorpath::FailureReason();
        ctx->SetError(code, reason.empty() ? text.c_str() : (text + ": " + reason).c_str());
    }

    // Ends the proxy's use of page through the document's ClosePage (which a plugin may extend); a page
    // removed from the document meanwhile is released by identity.
    static void ClosePageOf(IG_Document* document, IG_Page* page) {
        int index = page->PageIndex();
        if (index >= 0)
            document->ClosePage(index, false);
        else
            document->ReleasePage(page);
    }

    // Page pageIndex of document, loaded and valid (end its use with ReleasePage); otherwise null with
    // the failure recorded: an index out of range names the range, a page that does not load the reason.
    static IG_Page* LoadValidPage(INQApiContext* ctx, IG_Document* document, int32_t pageIndex) {
        int count = document->PageCount();
        if (!zod::errorpath::InRange(pageIndex, count)) {
            ctx->SetError(NQ_ERR_INVALID_PARAM,
                          zod::errorpath::IndexOutOfRange("Page", "pages", pageIndex, count).c_str());
            return nullptr;
        }
        IG_Page* page = document->LoadPage(pageIndex);
        if (page &&
            zod::errorpath::GuardCall(ctx, "IG_Page::IsValid", false, [&] { return page->IsValid(); }))
            return page;
        if (page) ClosePageOf(document, page);
        Fail(ctx, NQ_ERR_LOAD_PAGE, "Load page(" + std::to_string(pageIndex) + ") error");
        return nullptr;
    }

    // The context's document, or null with "Document not open" recorded.
    static IG_Document* OpenDocument(INQApiContext* ctx) {
        IG_Document* document = ctx->GetDocument();
        if (!document) ctx->SetError(NQ_ERR_DOC_NOT_OPEN, "Document not open");
        return document;
    }

    // The dev interface registered for (this family, docType) when it declares `method`; otherwise null
    // with the refusal recorded.
    template <class Dev>
    Dev* Supported(INQApiContext* ctx, NQDocType docType, uint8_t method) const {
        INQApi_DevInterface* dev = m_api->GetInterface(m_interfaceType, docType);
        if (dev && dev->CheckSupportMethod(method)) return static_cast<Dev*>(dev);
        ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Interface(%s) not support the method(%s) on DocType(%s)",
                            m_api->GetInterfaceTypeName(m_interfaceType), GetMethodName(m_interfaceType, method),
                            m_api->GetDocTypeName(docType));
        return nullptr;
    }

    // The common flow up to the method check: entry, document, lookup. Null when the call is refused.
    template <class Dev>
    Dev* Route(INQApiContext* ctx, const char* name, uint8_t method, IG_Document** document = nullptr) const {
        if (!Enter(ctx, name)) return nullptr;
        IG_Document* doc = OpenDocument(ctx);
        if (!doc) return nullptr;
        if (document) *document = doc;
        return Supported<Dev>(ctx, doc->DocType(), method);
    }

    // The whole common flow: route, then call(dev) guarded; `fail` when refused.
    template <class Dev, class R, class F>
    R Forward(INQApiContext* ctx, const char* name, uint8_t method, R fail, F&& call) const {
        Dev* dev = Route<Dev>(ctx, name, method);
        if (!dev) return fail;
        return zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev); });
    }

    // Page-bound flow: route, load page `pageIndex` (LoadValidPage), call(dev, page), close the page once.
    template <class Dev, class R, class F>
    R ForwardPage(INQApiContext* ctx, const char* name, uint8_t method, int32_t pageIndex, R fail,
                  F&& call) const {
        IG_Document* document = nullptr;
        Dev* dev = Route<Dev>(ctx, name, method, &document);
        if (!dev) return fail;
        IG_Page* page = LoadValidPage(ctx, document, pageIndex);
        if (!page) return fail;
        R result = zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev, page); });
        ClosePageOf(document, page);
        return result;
    }

    zod::api::NQApi_Impl* m_api;
    uint8_t m_interfaceType;
};

}  // namespace zod::context
