// The caller-facing proxies, one per interface family; each forwards to the plugin registered for the
// context document's type (see interface_proxy.h). Created and deleted by proxy_factory.cpp.
#pragma once

#include <memory>
#include <vector>

#include <zodedado/nq_dom.h>
#include <zodedado/nq_render.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_x2y.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_ocr.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_official.h>

#include "context/interface_proxy.h"

namespace zod::context {

// Only declared here; an incomplete type is enough for the const references taken by the X2Y
// proxy's private helpers, while any code that reads a side's fields needs the full definition.
struct NQConvertSide;

// The document-level family. Of the two public bases, INQApiDom supplies the virtual entry points
// callers use, and NQApiInterface_Proxy supplies the protected routing helpers and the m_api and
// m_interfaceType state; final stops any further overriding.
class NQApiDom_Proxy final : public INQApiDom, public NQApiInterface_Proxy {
public:
    // Binds the family key to NQ_ITF_DOM: the base passes it to GetInterface when looking up a
    // plugin and to GetInterfaceTypeName when wording a refusal, so a wrong key here routes every
    // call to another family.
    explicit NQApiDom_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_DOM) {}
    // Nothing to release: m_api is only borrowed, and the base declares no destructor that frees
    // it.
    ~NQApiDom_Proxy() = default;

    // Asks about a document type given directly, with no context, so it can be answered before any
    // document is open or for a type other than the open one.
    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    // Path given in wide characters; the next overload is its narrow-character twin.
    IG_Document* OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_Document* OpenFromFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    // Opens from an in-memory block of size bytes; a uint32_t size caps one block at 4294967295
    // bytes.
    IG_Document* OpenFromBuffer(INQApiContext* ctx, uint8_t* data, uint32_t size, int32_t freeFlag,
                                NQSharedPtr<NQJson> param) override;
    // Stream form of the open calls, alongside the path and buffer forms above.
    IG_Document* OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader, bool takeOwnership,
                                NQSharedPtr<NQJson> param) override;
    // Creation mirrors opening: a writer form here, and wide and narrow path forms next, each with
    // a param object.
    IG_Document* CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                NQSharedPtr<NQJson> param) override;
    IG_Document* CreateDocument(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_Document* CreateDocument(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    // Takes a second document, source, besides whatever the context holds, and returns an
    // IG_Document pointer.
    IG_Document* ExtractDocument(INQApiContext* ctx, IG_Document* source, NQSharedPtr<NQJson> param) override;
    bool Close(INQApiContext* ctx) override;
    // Save has no destination argument, unlike SaveAs, SaveToFile and SaveToStream below.
    bool Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    // SaveAs and SaveToFile have identical signatures in both character widths; only their names
    // tell them apart here.
    bool SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveAs(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    bool SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    bool SaveToFile(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    // The only save that targets a writer rather than a path.
    bool SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) override;
    // Query results come back as shared JSON objects.
    NQSharedPtr<NQJson> GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    // The page-bound calls take a signed 32-bit pageIndex, so a negative value can arrive; in the
    // base, LoadValidPage is the step that tests an index against PageCount.
    NQSharedPtr<NQJson> GetPageInfo(INQApiContext* ctx, int32_t pageIndex,
                                    NQSharedPtr<NQJson> param) override;
    // Document-wide OCR yields JSON or a string; the page-level variants below add an IG_TextPage
    // result.
    NQSharedPtr<NQJson> OCRDocToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    CCA_String OCRDocToString(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    IG_TextPage* OCRPageToTextpage(INQApiContext* ctx, int32_t pageIndex, NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> OCRPageToJson(INQApiContext* ctx, int32_t pageIndex,
                                      NQSharedPtr<NQJson> param) override;
    CCA_String OCRPageToString(INQApiContext* ctx, int32_t pageIndex, NQSharedPtr<NQJson> param) override;
    // Acts on the context's document with only a param object, returning success.
    bool ConvertToSearchableDoc(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

// The rendering family. Its four RenderPage overloads form a grid: a page given as IG_Page* or as
// pageIndex, times output to a CCA_Dib or to an opaque device pointer.
class NQApiRender_Proxy final : public INQApiRender, public NQApiInterface_Proxy {
public:
    // Family key NQ_ITF_RENDER, used for plugin lookup and in refusal text.
    explicit NQApiRender_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_RENDER) {}
    ~NQApiRender_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    // Bitmap form: separate pageArea and dibArea rectangles plus flags and rotate; the device
    // forms carry a single deviceArea and no rotate.
    bool RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                    uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                    NQSharedPtr<NQJson> param) override;
    // Device form: device is an untyped pointer, so nothing in this signature says what it points
    // at.
    bool RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                    const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) override;
    // Indexed twins of the two forms above, for a page the proxy must first obtain from the
    // document.
    bool RenderPage(INQApiContext* ctx, int32_t pageIndex, CCA_Dib* dib, const CCA_GRect& pageArea,
                    uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                    NQSharedPtr<NQJson> param) override;
    bool RenderPage(INQApiContext* ctx, int32_t pageIndex, uint32_t flags, void* device,
                    const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) override;

private:
    // Entry, document and plugin lookup; the device forms accept RENDER_TO_DEVICE or RENDER_TO_DIB.
    INQApiRender_Dev* RouteRender(INQApiContext* ctx, bool device, IG_Document** document) const;
    // Shared body of the IG_Page* overloads; device says which of the two forms called, matching
    // RouteRender's device flag.
    template <class F>
    bool RenderGivenPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, bool device, F&& call) const;
    // Shared body of the pageIndex overloads, with the same device flag.
    template <class F>
    bool RenderIndexedPage(INQApiContext* ctx, int32_t pageIndex, uint32_t flags, bool device,
                           F&& call) const;
};

// The annotation and watermark family. AddImageWatermark has four sources: a bitmap, a reader, and
// wide and narrow paths, the last two funnelled through the private AddImageWatermarkFile.
class NQApiAnnot_Proxy final : public INQApiAnnot, public NQApiInterface_Proxy {
public:
    // Family key NQ_ITF_ANNOT; every Forward call in this class routes through it.
    explicit NQApiAnnot_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_ANNOT) {}
    ~NQApiAnnot_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    bool UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param) override;
    // Results come back through the annots and count references; a refused call returns false
    // before the plugin runs, leaving them as the caller set them.
    bool QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                     int32_t& count) override;
    bool RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param) override;
    // Path data arrives as a narrow string and is handed on unchanged.
    bool AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param) override;
    // The bitmap is const, so the plugin receives it read-only.
    bool AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image, NQSharedPtr<NQJson> param) override;
    bool AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                           NQSharedPtr<NQJson> param) override;
    // Wide path; the proxy opens the file itself rather than passing the path to the plugin.
    bool AddImageWatermark(INQApiContext* ctx, const NQWChar* imagePath, NQSharedPtr<NQJson> param) override;
    bool AddImageWatermark(INQApiContext* ctx, const char* imagePath, NQSharedPtr<NQJson> param) override;
    bool RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;

private:
    // Both path forms: opens the file (null reader when it cannot be opened) and calls the stream form.
    bool AddImageWatermarkFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson>& param);
};

// The signature family, keyed by NQ_ITF_SIGN. Some calls come in two shapes: a Process variant
// taking an input reader and an output writer, and a param-only variant (Sign, RawSign,
// AddTimeStamp) with no streams.
class NQApiSign_Proxy final : public INQApiSign, public NQApiInterface_Proxy {
public:
    explicit NQApiSign_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_SIGN) {}
    ~NQApiSign_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    // The count comes back as the return value, not through an out-parameter.
    int32_t GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    // Result JSON is written through the reference while the bool reports success.
    bool Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param) override;
    bool DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    // Fills a CCA_ObjArrayTemplate of NQSignInfo; SignInfosByPoint fills the same kind of array
    // for one page and point.
    bool GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                     NQSharedPtr<NQJson> param) override;
    bool SignInfosByPoint(INQApiContext* ctx, int32_t pageIndex, const CCA_GPoint& point,
                          CCA_ObjArrayTemplate<NQSignInfo>& infos, NQSharedPtr<NQJson> param) override;
    // Takes both an input reader and an output writer.
    bool ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                     NQSharedPtr<NQJson> param) override;
    bool ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                        NQSharedPtr<NQJson> param) override;
    bool ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                             NQSharedPtr<NQJson> param) override;
    bool Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    // Two ways to remove: by a list of signature indices or by one string ID.
    bool RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& signIndices,
                          NQSharedPtr<NQJson> param) override;
    bool RemoveSignatureByID(INQApiContext* ctx, const char* signatureID, NQSharedPtr<NQJson> param) override;
    // CanEdit and CanSign answer yes or no with only a param object.
    bool CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    bool CanSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

// The conversion family, keyed by NQ_ITF_CONVERT. Each Convert names a source x and a target y; a
// source is a document, a reader or a path, and a target is a document, a writer or a path.
class NQApiX2Y_Proxy final : public INQApiX2Y, public NQApiInterface_Proxy {
public:
    explicit NQApiX2Y_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_CONVERT) {}
    ~NQApiX2Y_Proxy() = default;

    // Two document types, since a conversion is asked for by source and target type together.
    bool CheckSupportMethod(NQDocType xDocType, NQDocType yDocType, uint8_t method) override;
    bool Convert(INQApiContext* ctx, IG_Document* x, IG_Document* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* x, ICA_StreamWriter* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* x, IG_Document* y, NQSharedPtr<NQJson> param) override;
    // Path targets come in narrow and wide forms; of the path-to-path pairs, only same-width ones
    // are declared, narrow with narrow and wide with wide.
    bool Convert(INQApiContext* ctx, IG_Document* x, const char* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* x, const NQWChar* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const char* x, IG_Document* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* x, IG_Document* y, NQSharedPtr<NQJson> param) override;
    // Fully streamed: reader in, writer out.
    bool Convert(INQApiContext* ctx, ICA_StreamReader* x, ICA_StreamWriter* y,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* x, const char* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* x, const NQWChar* y,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const char* x, ICA_StreamWriter* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* x, ICA_StreamWriter* y,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const char* x, const char* y, NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* x, const NQWChar* y, NQSharedPtr<NQJson> param) override;

private:
    // The checks, the path search and the monitor bracket shared by every Convert.
    bool Run(INQApiContext* ctx, const NQConvertSide& x, const NQConvertSide& y, NQSharedPtr<NQJson> param);
    // Runs the hops of `path`; false at the first hop that fails.
    bool RunChain(INQApiContext* ctx, const std::vector<zod::api::NQConvertNode>& path,
                  const NQConvertSide& x, const NQConvertSide& y, const NQSharedPtr<NQJson>& param);
    // The source's type and the target's type are resolved separately, each with the call's param
    // available.
    NQDocType XType(const NQConvertSide& x, const NQSharedPtr<NQJson>& param) const;
    NQDocType YType(const NQConvertSide& y, const NQSharedPtr<NQJson>& param) const;
};

// The invoice family, keyed by NQ_ITF_INVOICE. Data extraction fills a caller's G_InvoiceInfoData,
// and the XML, JSON and check calls take one as const.
class NQApiInvoice_Proxy final : public INQApiInvoice, public NQApiInterface_Proxy {
public:
    explicit NQApiInvoice_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_INVOICE) {}
    ~NQApiInvoice_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    bool IsInvoice(INQApiContext* ctx) override;
    // Two forms, one taking an extra int32_t index.
    bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index) override;
    bool GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data) override;
    // Converts the given data; the overload with no data argument works from the context alone.
    CCA_String InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data) override;
    CCA_String InvoiceDataToXml(INQApiContext* ctx) override;
    // Init returns an intptr_t, the type that the AddData overloads and Done take as handle, so
    // one export is tied together by that value.
    intptr_t InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                   NQSharedPtr<NQJson> columns) override;
    // AddData accepts the data struct, a param object, or both.
    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                  const G_InvoiceInfoData& data) override;
    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, NQSharedPtr<NQJson> param) override;
    bool InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle, const G_InvoiceInfoData& data,
                                  NQSharedPtr<NQJson> param) override;
    bool InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle) override;
    // Merges from an array of wide source paths into one wide output path, returning an intptr_t.
    intptr_t MergeInvoices(INQApiContext* ctx, const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                           const NQWChar* outputPath, NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> InvoiceDataToJson(INQApiContext* ctx, const G_InvoiceInfoData& data,
                                          NQSharedPtr<NQJson> param) override;
    // Checks one data struct and answers with an int32_t rather than a bool.
    int32_t CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data) override;
};

// The form family, keyed by NQ_ITF_FORM; FillForm has a template/output path form returning bool
// and a param-only form returning intptr_t.
class NQApiForm_Proxy final : public INQApiForm, public NQApiInterface_Proxy {
public:
    explicit NQApiForm_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_FORM) {}
    ~NQApiForm_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    bool FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                  NQSharedPtr<NQJson> param) override;
    intptr_t FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

// The OCR family, keyed by NQ_ITF_OCR. Its fifteen public calls are three results (IG_TextPage,
// JSON, string) times five image sources (bitmap, buffer, reader, wide path, narrow path).
class NQApiOcr_Proxy final : public INQApiOcr, public NQApiInterface_Proxy {
public:
    explicit NQApiOcr_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_OCR) {}
    ~NQApiOcr_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override;
    // A buffer source is a pointer plus a uint32_t byte count.
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                 NQSharedPtr<NQJson> param) override;
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader,
                                 NQSharedPtr<NQJson> param) override;
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    IG_TextPage* ImageToTextpage(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                    NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader,
                                    NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const NQWChar* path,
                                    NQSharedPtr<NQJson> param) override;
    NQSharedPtr<NQJson> ImageToJson(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;
    CCA_String ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) override;
    CCA_String ImageToString(INQApiContext* ctx, uint8_t* data, uint32_t size,
                             NQSharedPtr<NQJson> param) override;
    CCA_String ImageToString(INQApiContext* ctx, ICA_StreamReader* reader,
                             NQSharedPtr<NQJson> param) override;
    CCA_String ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) override;
    CCA_String ImageToString(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) override;

private:
    // The plugin for an image type; null with "Document type is unknown" or the absent-interface
    // message recorded.
    INQApiOcr_Dev* ForType(INQApiContext* ctx, NQDocType type) const;
    // Source checks, then the plugin for the source's type.
    INQApiOcr_Dev* ForDib(INQApiContext* ctx, CCA_Dib* dib) const;
    // ForStream and ForFile are the reader and path counterparts of ForDib; ForFile receives both
    // a narrow and a wide path argument, so either public path form can reach it.
    INQApiOcr_Dev* ForStream(INQApiContext* ctx, ICA_StreamReader* reader) const;
    INQApiOcr_Dev* ForFile(INQApiContext* ctx, const char* utf8Path, const NQWChar* path) const;
    // The From helpers take a name, a failure value and a callable, the same shape as the base's
    // Forward, one helper per source kind.
    template <class R, class F>
    R FromDib(INQApiContext* ctx, const char* name, CCA_Dib* dib, R fail, F&& call) const;
    template <class R, class F>
    R FromStream(INQApiContext* ctx, const char* name, ICA_StreamReader* reader, R fail, F&& call) const;
    // The buffer source has no For helper of its own.
    template <class R, class F>
    R FromBuffer(INQApiContext* ctx, const char* name, uint8_t* data, uint32_t size, R fail, F&& call) const;
    template <class R, class F>
    R FromFile(INQApiContext* ctx, const char* name, const char* utf8Path, const NQWChar* path, R fail,
               F&& call) const;
};

// The OES family, keyed by NQ_ITF_OES. Most calls take an intptr_t session and a request JSON and
// write a response JSON through a reference; plugin-level queries take an intptr_t plugin instead.
class NQApiOES_Proxy final : public INQApiOES, public NQApiInterface_Proxy {
public:
    explicit NQApiOES_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_OES) {}
    ~NQApiOES_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    // Fills plugins through the reference and also returns an intptr_t.
    intptr_t GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                           NQSharedPtr<NQJson> param) override;
    intptr_t GetOESPlugin(INQApiContext* ctx, const char* name) override;
    // Takes a plugin value and returns a session value, both intptr_t, the type the session calls
    // below take.
    intptr_t OpenOESSession(INQApiContext* ctx, intptr_t plugin) override;
    // Takes the session value and returns success.
    bool CloseOESSession(INQApiContext* ctx, intptr_t session) override;
    bool GetSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    bool GetUserSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    bool GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                 NQSharedPtr<NQJson>& response) override;
    bool GetSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                      NQSharedPtr<NQJson>& response) override;
    bool GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    bool Sign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
              NQSharedPtr<NQJson>& response) override;
    bool Verify(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                NQSharedPtr<NQJson>& response) override;
    bool VerifySignatureInFile(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response) override;
    bool GetSignDateTime(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    bool GetSignMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                       NQSharedPtr<NQJson>& response) override;
    bool GetDigestMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    bool Digest(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                NQSharedPtr<NQJson>& response) override;
    bool PrintCheck(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                    NQSharedPtr<NQJson>& response) override;
    bool RegisterDoc(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    bool OES_SetOesEnv(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                       NQSharedPtr<NQJson>& response) override;
    bool OES_CancelSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response) override;
    bool OES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    bool IsExistOES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) override;
    bool GetSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    bool GetProtocolVersion(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) override;
    bool GetCertList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                     NQSharedPtr<NQJson>& response) override;
    bool GetCert(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                 NQSharedPtr<NQJson>& response) override;
    bool GetRawSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                        NQSharedPtr<NQJson>& response) override;
    bool RawSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                 NQSharedPtr<NQJson>& response) override;
    bool GetTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                      NQSharedPtr<NQJson>& response) override;
    bool GetTimeStampInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                          NQSharedPtr<NQJson>& response) override;
    bool VerifyTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    bool GetESLSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) override;
    // Session-level and plugin-level queries without request or response JSON.
    bool IsNeedLogout(INQApiContext* ctx, intptr_t session) override;
    int32_t GetOESType(INQApiContext* ctx, intptr_t plugin) override;
    bool SetHandler(INQApiContext* ctx, intptr_t handler) override;
    // Plugin descriptors, each returned as a CCA_String for a plugin value.
    CCA_String GetVersion(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetName(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetCompany(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetDescription(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetWebsite(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetDllPath(INQApiContext* ctx, intptr_t plugin) override;
    CCA_String GetExtend(INQApiContext* ctx, intptr_t plugin) override;
    bool GetSealImage2(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                       NQSharedPtr<NQJson>& response) override;
    bool GetSignImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                      NQSharedPtr<NQJson>& response) override;
    // Callback and userData are opaque intptr_t values handed in together.
    bool SetOESCallback(INQApiContext* ctx, intptr_t callback, intptr_t userData) override;

private:
    // Document check, lookup for ANY, method check, guarded call.
    template <class R, class F>
    R ForwardOES(INQApiContext* ctx, const char* name, uint8_t method, R fail, F&& call) const;
    // The set-up calls: no document and no method flag; silent failure value without a seal plugin.
    template <class R, class F>
    R ForwardFree(INQApiContext* ctx, const char* name, R fail, F&& call) const;
};

// The official-document family, keyed by NQ_ITF_OFFICIAL, with a single conversion to JSON.
class NQApiOfficial_Proxy final : public INQApiOfficial, public NQApiInterface_Proxy {
public:
    explicit NQApiOfficial_Proxy(zod::api::NQApi_Impl* api) : NQApiInterface_Proxy(api, NQ_ITF_OFFICIAL) {}
    ~NQApiOfficial_Proxy() = default;

    bool CheckSupportMethod(NQDocType docType, uint8_t method) override;
    NQSharedPtr<NQJson> OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) override;
};

}  // namespace zod::context
