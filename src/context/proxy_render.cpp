/*
 * Renders one page into a bitmap (CCA_Dib) or onto a device, using the render plugin for the type
 * of the context's open document. Each of the four RenderPage overloads wraps its plugin call in a
 * lambda and passes it to RenderGivenPage, which uses the caller's page, or to RenderIndexedPage,
 * which loads the page by index and closes it afterwards. Both helpers follow the same order: pick
 * the plugin with RouteRender, prepare the page with PreparePage, then call the plugin, with the
 * last two steps inside GuardCall. Any refusal is recorded on the context and the method returns
 * false.
 */
#include "context/proxies.h"

namespace zod::context {

namespace {

// One name for every overload, so Enter and GuardCall report errors from all four under the same
// method.
constexpr const char* kRenderPage = "NQApiRender_Proxy::RenderPage";

// Parses the content and loads the annotations as the flags ask. With annotations drawn, a successful
// annotation load overrides a failed parse (the page still shows something).
NQErrorCode PreparePage(IG_Page* page, uint32_t flags) {
    // Stays 0 and is returned unchanged when the flags ask for neither content nor annotations.
    NQErrorCode result = 0;
    if (flags & NQ_RENDER_CONTENT) {
        result = page->ParseContent();
    }
    if (flags & NQ_RENDER_ANNOTS_MASK) {
        // The parse's reason stays the one reported when only the annotations load.
        std::string reason = zod::errorpath::FailureReason();
        result = page->LoadAnnot();
        // When LoadAnnot fails, the saved reason is not put back, so the annotation failure is the
        // one reported.
        if (!NQFailed(result)) zod::errorpath::SetFailureReason(reason);
    }
    return result;
}

}  // namespace

bool NQApiRender_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

// Returns null when Enter refuses, when no document is open, or when no plugin supports the
// method. *document is written only once a document has been opened.
INQApiRender_Dev* NQApiRender_Proxy::RouteRender(INQApiContext* ctx, bool device,
                                                 IG_Document** document) const {
    if (!Enter(ctx, kRenderPage)) return nullptr;
    IG_Document* doc = OpenDocument(ctx);
    if (!doc) return nullptr;
    *document = doc;
    // A bitmap render needs exact support for NQ_RENDER_TO_DIB; the either-flag rule below applies
    // only to devices.
    if (!device) return Supported<INQApiRender_Dev>(ctx, doc->DocType(), NQ_RENDER_TO_DIB);
    // Either flag enables the device forms: plugins written against RENDER_TO_DIB alone keep working.
    // A refusal names the device method.
    INQApi_DevInterface* dev = m_api->GetInterface(m_interfaceType, doc->DocType());
    if (dev && (dev->CheckSupportMethod(NQ_RENDER_TO_DEVICE) || dev->CheckSupportMethod(NQ_RENDER_TO_DIB)))
        return static_cast<INQApiRender_Dev*>(dev);
    // Reached when no interface is registered for the type or it supports neither method.
    return Supported<INQApiRender_Dev>(ctx, doc->DocType(), NQ_RENDER_TO_DEVICE);
}

// The page belongs to the caller and is never closed here. Routing runs before the null-page
// check, so a missing plugin is reported ahead of a null page.
template <class F>
bool NQApiRender_Proxy::RenderGivenPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, bool device,
                                        F&& call) const {
    IG_Document* document = nullptr;
    INQApiRender_Dev* dev = RouteRender(ctx, device, &document);
    if (!dev) return false;
    if (!page) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Page(nullptr) is incorrect");
        return false;
    }
    return zod::errorpath::GuardCall(ctx, kRenderPage, false, [&] {
        NQErrorCode prepared = PreparePage(page, flags);
        if (NQFailed(prepared)) {
            // The message names the page by its own PageIndex, because the caller gave a pointer
            // and no index.
            Fail(ctx, prepared, "Prepare page(" + std::to_string(page->PageIndex()) + ") error");
            return false;
        }
        return call(dev, page);
    });
}

// Unlike RenderGivenPage, this helper owns the page it loads and must close it on every path once
// the load has succeeded.
template <class F>
bool NQApiRender_Proxy::RenderIndexedPage(INQApiContext* ctx, int32_t pageIndex, uint32_t flags, bool device,
                                          F&& call) const {
    IG_Document* document = nullptr;
    INQApiRender_Dev* dev = RouteRender(ctx, device, &document);
    if (!dev) return false;
    IG_Page* page = LoadValidPage(ctx, document, pageIndex);
    // LoadValidPage is given the context, so an invalid index gives null and nothing needs
    // closing.
    if (!page) return false;
    bool result = zod::errorpath::GuardCall(ctx, kRenderPage, false, [&] {
        NQErrorCode prepared = PreparePage(page, flags);
        if (NQFailed(prepared)) {
            Fail(ctx, prepared, "Prepare page(" + std::to_string(pageIndex) + ") error");
            return false;
        }
        return call(dev, page);
    });
    // Runs whether the guarded call succeeded or not, and must stay after it because the lambda
    // still uses page.
    ClosePageOf(document, page);
    return result;
}

// Caller's page, bitmap target.
bool NQApiRender_Proxy::RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                                   uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                                   NQSharedPtr<NQJson> param) {
    return RenderGivenPage(ctx, page, flags, false, [&](INQApiRender_Dev* dev, IG_Page* p) {
        return dev->RenderPage(ctx, p, dib, pageArea, flags, dibArea, rotate, param);
    });
}

// Caller's page, device target: routing takes the either-flag path in RouteRender.
bool NQApiRender_Proxy::RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                                   const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) {
    return RenderGivenPage(ctx, page, flags, true, [&](INQApiRender_Dev* dev, IG_Page* p) {
        return dev->RenderPage(ctx, p, flags, device, deviceArea, param);
    });
}

// Page by index, bitmap target; the page is loaded and closed by RenderIndexedPage.
bool NQApiRender_Proxy::RenderPage(INQApiContext* ctx, int32_t pageIndex, CCA_Dib* dib,
                                   const CCA_GRect& pageArea, uint32_t flags, const CCA_GRect& dibArea,
                                   int32_t rotate, NQSharedPtr<NQJson> param) {
    return RenderIndexedPage(ctx, pageIndex, flags, false, [&](INQApiRender_Dev* dev, IG_Page* p) {
        return dev->RenderPage(ctx, p, dib, pageArea, flags, dibArea, rotate, param);
    });
}

// Page by index, device target.
bool NQApiRender_Proxy::RenderPage(INQApiContext* ctx, int32_t pageIndex, uint32_t flags, void* device,
                                   const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) {
    return RenderIndexedPage(ctx, pageIndex, flags, true, [&](INQApiRender_Dev* dev, IG_Page* p) {
        return dev->RenderPage(ctx, p, flags, device, deviceArea, param);
    });
}

}  // namespace zod::context
