/*
 * Forwards the annotation and watermark calls to the plugin registered for the context document's
 * type through the base's Forward. Forward does the entry, document check, plugin lookup and
 * method check before calling the plugin. Each call passes its own method flag and a name that
 * shows up in logs and error text. The two path forms of AddImageWatermark converge on
 * AddImageWatermarkFile, which opens the image only after routing succeeds and hands the plugin a
 * reader.
 */
#include "context/proxies.h"

namespace zod::context {

// Answers from m_api alone, with no context and no document.
bool NQApiAnnot_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

bool NQApiAnnot_Proxy::UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::UpdateAnnotAppearance", NQ_ANNOT_UPDATEAPPEARANCE, false,
        [&](INQApiAnnot_Dev* dev) { return dev->UpdateAnnotAppearance(ctx, annot, param); });
}

bool NQApiAnnot_Proxy::QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                                   int32_t& count) {
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::QueryAnnots", NQ_ANNOT_QUERYANNOTS, false,
        [&](INQApiAnnot_Dev* dev) { return dev->QueryAnnots(ctx, param, annots, count); });
}

bool NQApiAnnot_Proxy::RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(ctx, "NQApiAnnot_Proxy::RemoveAnnots", NQ_ANNOT_REMOVEANNOTS, false,
                                    [&](INQApiAnnot_Dev* dev) { return dev->RemoveAnnots(ctx, param); });
}

bool NQApiAnnot_Proxy::AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::AddTextWatermark", NQ_ANNOT_ADDTEXTWATERMARK, false,
        [&](INQApiAnnot_Dev* dev) { return dev->AddTextWatermark(ctx, text, param); });
}

bool NQApiAnnot_Proxy::AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param) {
    // Served by the plugin's AddPathWatermark extension; a plugin without it answers "isn't implemented".
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::AddPathWatermark", NQ_ANNOT_ADDPATHWATERMARK, false,
        [&](INQApiAnnot_Dev* dev) { return dev->AddPathWatermark(ctx, pathData, param); });
}

// Bitmap and reader forms go to the plugin directly, without the file step.
bool NQApiAnnot_Proxy::AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image,
                                         NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::AddImageWatermark", NQ_ANNOT_ADDIMAGEWATERMARK, false,
        [&](INQApiAnnot_Dev* dev) { return dev->AddImageWatermark(ctx, image, param); });
}

bool NQApiAnnot_Proxy::AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                                         NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::AddImageWatermark", NQ_ANNOT_ADDIMAGEWATERMARK, false,
        [&](INQApiAnnot_Dev* dev) { return dev->AddImageWatermark(ctx, imageStream, param); });
}

// The name passed is the public AddImageWatermark one, so logs and refusals look the same
// whichever overload the caller used.
bool NQApiAnnot_Proxy::AddImageWatermarkFile(INQApiContext* ctx, const NQWChar* path,
                                             NQSharedPtr<NQJson>& param) {
    // The reader is ours: it is released once the plugin returns, whatever the result.
    return Forward<INQApiAnnot_Dev>(
        ctx, "NQApiAnnot_Proxy::AddImageWatermark", NQ_ANNOT_ADDIMAGEWATERMARK, false,
        [&](INQApiAnnot_Dev* dev) {
            // Opened inside the lambda, so a refused call (null context, no document, unsupported
            // method) opens no file; a null path skips the open and the plugin receives a null
            // reader.
            std::unique_ptr<ICA_StreamReader> reader(path ? ICA_StreamReader::CreateFileStreamReader(path, 0)
                                                          : nullptr);
            return dev->AddImageWatermark(ctx, reader.get(), param);
        });
}

bool NQApiAnnot_Proxy::AddImageWatermark(INQApiContext* ctx, const NQWChar* imagePath,
                                         NQSharedPtr<NQJson> param) {
    return AddImageWatermarkFile(ctx, imagePath, param);
}

bool NQApiAnnot_Proxy::AddImageWatermark(INQApiContext* ctx, const char* imagePath,
                                         NQSharedPtr<NQJson> param) {
    // Converted to wide so both path forms share one opener.
    CCA_WString wide = CCA_StringConverter::utf8_to_unicode(imagePath);
    // An empty conversion result becomes a null path and takes the null-reader route; the pointer
    // stays valid while wide lives, which covers the whole call.
    return AddImageWatermarkFile(ctx, wide.IsEmpty() ? nullptr : static_cast<const NQWChar*>(wide), param);
}

bool NQApiAnnot_Proxy::RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return Forward<INQApiAnnot_Dev>(ctx, "NQApiAnnot_Proxy::RemoveWatermark", NQ_ANNOT_REMOVEWATERMARK, false,
                                    [&](INQApiAnnot_Dev* dev) { return dev->RemoveWatermark(ctx, param); });
}

}  // namespace zod::context
