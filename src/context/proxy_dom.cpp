/*
 * Proxies the document interface of a context. Opening, creating, extracting, closing and saving
 * call the context's own methods once Enter succeeds. Metadata, OCR and searchable conversion go
 * to the DOM plugin through Forward, or through ForwardPage for per-page calls; each call passes
 * its method code and a default result of the right type. GetPageInfo alone is served in the
 * proxy: it opens the context's document, loads one page, copies its size and rotation into JSON
 * and closes the page again.
 */
#include <cstdlib>

#include "context/proxies.h"

namespace zod::context {

// Operations 1 to 15 are the context's own: log, clear, then the context does its own checks.

bool NQApiDom_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    // Page information is served here for every type.
    if (method == NQ_DOM_GETPAGEINFO) return true;
    // Every other method is answered by the API object's support table, keyed by this proxy's
    // interface type, the document type and the method code. The same code can therefore be
    // allowed for one document type and refused for another.
    return m_api->support(m_interfaceType, docType, method);
}

IG_Document* NQApiDom_Proxy::OpenFromFile(INQApiContext* ctx, const NQWChar* path,
                                          NQSharedPtr<NQJson> param) {
    // Enter comes first, and the context is not touched when Enter fails, so no open is attempted.
    // param is moved on because the proxy has no further use for it.
    if (!Enter(ctx, "NQApiDom_Proxy::OpenFromFile")) return nullptr;
    return ctx->OpenFromFile(path, std::move(param));
}

IG_Document* NQApiDom_Proxy::OpenFromFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::OpenFromFile")) return nullptr;
    return ctx->OpenFromFile(path, std::move(param));
}

IG_Document* NQApiDom_Proxy::OpenFromBuffer(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                            int32_t freeFlag, NQSharedPtr<NQJson> param) {
    // Only flag 1 (release with free, so the buffer must come from malloc) and flag 2 (release
    // with delete[], so it must come from new[]) release anything here. Any other value, such as
    // 0, leaves the buffer with the caller.
    if (!Enter(ctx, "NQApiDom_Proxy::OpenFromBuffer")) {
        // The memory was handed over with the call: honour the flag even when there is no context.
        if (freeFlag == 1)
            free(data);
        else if (freeFlag == 2)
            delete[] data;
        return nullptr;
    }
    // Data, size and flag go on unchanged, so the release above happens only for a context that
    // never saw the buffer.
    return ctx->OpenFromBuffer(data, size, freeFlag, std::move(param));
}

IG_Document* NQApiDom_Proxy::OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader, bool takeOwnership,
                                            NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::OpenFromStream")) return nullptr;
    return ctx->OpenFromStream(reader, takeOwnership, std::move(param));
}

// The three CreateDocument overloads differ only in the target: a stream writer, a wide path or a
// narrow path. Each one reaches the context overload of the same form.
IG_Document* NQApiDom_Proxy::CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                            NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::CreateDocument")) return nullptr;
    return ctx->CreateDocument(writer, std::move(param));
}

IG_Document* NQApiDom_Proxy::CreateDocument(INQApiContext* ctx, const NQWChar* path,
                                            NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::CreateDocument")) return nullptr;
    return ctx->CreateDocument(path, std::move(param));
}

IG_Document* NQApiDom_Proxy::CreateDocument(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::CreateDocument")) return nullptr;
    return ctx->CreateDocument(path, std::move(param));
}

IG_Document* NQApiDom_Proxy::ExtractDocument(INQApiContext* ctx, IG_Document* source,
                                             NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::ExtractDocument")) return nullptr;
    return ctx->ExtractDocument(source, std::move(param));
}

bool NQApiDom_Proxy::Close(INQApiContext* ctx) {
    if (!Enter(ctx, "NQApiDom_Proxy::Close")) return false;
    // false means either that Enter refused the context or that the context's own Close failed;
    // the result does not tell them apart.
    return ctx->Close();
}

bool NQApiDom_Proxy::Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::Save")) return false;
    return ctx->Save(std::move(param));
}

// SaveAs and SaveToFile each come in wide and narrow forms. All four only enter and delegate, so
// any difference between them lies in the context.
bool NQApiDom_Proxy::SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::SaveAs")) return false;
    return ctx->SaveAs(path, std::move(param));
}

bool NQApiDom_Proxy::SaveAs(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::SaveAs")) return false;
    return ctx->SaveAs(path, std::move(param));
}

bool NQApiDom_Proxy::SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::SaveToFile")) return false;
    return ctx->SaveToFile(path, std::move(param));
}

bool NQApiDom_Proxy::SaveToFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::SaveToFile")) return false;
    return ctx->SaveToFile(path, std::move(param));
}

bool NQApiDom_Proxy::SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) {
    if (!Enter(ctx, "NQApiDom_Proxy::SaveToStream")) return false;
    return ctx->SaveToStream(writer, std::move(param));
}

NQSharedPtr<NQJson> NQApiDom_Proxy::GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    // The lambda captures by reference, so ctx and param reach the plugin exactly as the caller
    // passed them. An empty pointer is the default result.
    return Forward<INQApiDom_Dev>(ctx, "NQApiDom_Proxy::GetMetadata", NQ_DOM_GETMETADATA,
                                  NQSharedPtr<NQJson>(),
                                  [&](INQApiDom_Dev* dev) { return dev->GetMetadata(ctx, param); });
}

NQSharedPtr<NQJson> NQApiDom_Proxy::GetPageInfo(INQApiContext* ctx, int32_t pageIndex, NQSharedPtr<NQJson>) {
    // The unnamed JSON parameter is ignored. Each step stops at its first failure with an empty
    // result: no entered context, no open document, or a page index that LoadValidPage refuses.
    if (!Enter(ctx, "NQApiDom_Proxy::GetPageInfo")) return {};
    IG_Document* document = OpenDocument(ctx);
    if (!document) return {};
    IG_Page* page = LoadValidPage(ctx, document, pageIndex);
    if (!page) return {};
    NQSharedPtr<NQJson> info;
    // GuardCall's own result is dropped, and the caller gets whatever info holds afterwards. For a
    // page 595 by 842 turned 90 that is {"Width":595,"Height":842,"Rotate":90}.
    zod::errorpath::GuardCall(ctx, "NQApiDom_Proxy::GetPageInfo", false, [&] {
        info = NQJsonFactory::CreateObject();
        info->SetFloat("Width", page->Width());
        info->SetFloat("Height", page->Height());
        info->SetInt("Rotate", page->Rotate());
        return true;
    });
    // The page is closed outside the guarded block, so it is released whether or not the JSON was
    // filled. The values must be read before this line because the page is gone after it.
    ClosePageOf(document, page);
    return info;
}

// The whole-document OCR calls differ only in result form, JSON or string, and each has its own
// method code.
NQSharedPtr<NQJson> NQApiDom_Proxy::OCRDocToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiDom_Dev>(ctx, "NQApiDom_Proxy::OCRDocToJson", NQ_DOM_OCRDOCTOJSON,
                                  NQSharedPtr<NQJson>(),
                                  [&](INQApiDom_Dev* dev) { return dev->OCRDocToJson(ctx, param); });
}

CCA_String NQApiDom_Proxy::OCRDocToString(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiDom_Dev>(ctx, "NQApiDom_Proxy::OCRDocToString", NQ_DOM_OCRDOCTOSTRING, CCA_String(),
                                  [&](INQApiDom_Dev* dev) { return dev->OCRDocToString(ctx, param); });
}

IG_TextPage* NQApiDom_Proxy::OCRPageToTextpage(INQApiContext* ctx, int32_t pageIndex,
                                               NQSharedPtr<NQJson> param) {
    // ForwardPage takes the page index and hands the lambda the loaded IG_Page. The null is cast
    // so that it carries the IG_TextPage* result type.
    return ForwardPage<INQApiDom_Dev>(
        ctx, "NQApiDom_Proxy::OCRPageToTextpage", NQ_DOM_OCRPAGETOTEXTPAGE, pageIndex,
        static_cast<IG_TextPage*>(nullptr),
        [&](INQApiDom_Dev* dev, IG_Page* page) { return dev->OCRPageToTextpage(ctx, page, param); });
}

NQSharedPtr<NQJson> NQApiDom_Proxy::OCRPageToJson(INQApiContext* ctx, int32_t pageIndex,
                                                  NQSharedPtr<NQJson> param) {
    return ForwardPage<INQApiDom_Dev>(
        ctx, "NQApiDom_Proxy::OCRPageToJson", NQ_DOM_OCRPAGETOJSON, pageIndex, NQSharedPtr<NQJson>(),
        [&](INQApiDom_Dev* dev, IG_Page* page) { return dev->OCRPageToJson(ctx, page, param); });
}

CCA_String NQApiDom_Proxy::OCRPageToString(INQApiContext* ctx, int32_t pageIndex, NQSharedPtr<NQJson> param) {
    return ForwardPage<INQApiDom_Dev>(
        ctx, "NQApiDom_Proxy::OCRPageToString", NQ_DOM_OCRPAGETOSTRING, pageIndex, CCA_String(),
        [&](INQApiDom_Dev* dev, IG_Page* page) { return dev->OCRPageToString(ctx, page, param); });
}

bool NQApiDom_Proxy::ConvertToSearchableDoc(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiDom_Dev>(
        ctx, "NQApiDom_Proxy::ConvertToSearchableDoc", NQ_DOM_CONVERTTOSEARCHABLEDOC, false,
        [&](INQApiDom_Dev* dev) { return dev->ConvertToSearchableDoc(ctx, param); });
}

}  // namespace zod::context
