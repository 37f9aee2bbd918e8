// Default bodies of the plugin-side family interfaces: a plugin overrides what it implements; an
// operation it declares but does not override records "<name> isn't implemented" and fails.

#include <zodedado/nq_dom.h>
#include <zodedado/nq_render.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_ocr.h>
#include <zodedado/g_invoice.h>
#include <zodedado/nq_context.h>

namespace {

// R is deduced from the fail argument, so each caller passes a value already of its own return
// type (a cast null pointer, intptr_t(0), int32_t(0), an empty NQSharedPtr or a default
// CCA_String). That value comes back without conversion, and one template covers every return type
// in this file.
template <class R>
R NotImplemented(INQApiContext* ctx, const char* name, R fail) {
    // The name goes in as a %s argument rather than as the format itself, so a '%' in a name is
    // printed as is. With a null ctx nothing is recorded: the caller gets only the fail value and
    // no code or message to read back through GetErrorCode or GetErrorMessage.
    if (ctx) ctx->SetErrorFormat(NQ_ERR_NOT_IMPLEMENTED, "%s isn't implemented", name);
    // The fail value comes back the same whether or not an error was recorded, so callers that
    // pass a null context cannot tell a not-implemented failure from any other failure.
    return fail;
}

}  // namespace

// Every family constructor in this file passes its own NQ_ITF_ tag and the docType the plugin
// supplies to INQApi_DevInterface. The one exception is the OES constructor, which supplies
// NQDOC_ANY itself.
INQApiDom_Dev::INQApiDom_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_DOM, docType) {}
// The destructor is defined out of line here, next to the other defaults. A derived plugin class
// therefore needs no destructor of its own.
INQApiDom_Dev::~INQApiDom_Dev() = default;

// This entry takes the path in wide form and yields an IG_Package rather than a document. The
// context's CreateFrom is declared to take such a package together with this DOM interface.
IG_Package* INQApiDom_Dev::OpenFromFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OpenFromFile", static_cast<IG_Package*>(nullptr));
}
// No ownership flag reaches the plugin. The context keeps the reader in m_stream or m_ownedStream,
// and its ReleaseDocument releases what the open handed over.
IG_Package* INQApiDom_Dev::OpenFromStream(INQApiContext* ctx, ICA_StreamReader* reader,
                                          NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OpenFromStream", static_cast<IG_Package*>(nullptr));
}
// This is the writer-backed form of document creation. Like the path form below, it yields a
// package, not a document.
IG_Package* INQApiDom_Dev::CreateDocument(INQApiContext* ctx, ICA_StreamWriter* writer,
                                          NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::CreateDocument", static_cast<IG_Package*>(nullptr));
}
// Both CreateDocument overloads record the same name, so the message does not say whether the
// writer or the path form was called.
IG_Package* INQApiDom_Dev::CreateDocument(INQApiContext* ctx, const NQWChar* path,
                                          NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::CreateDocument", static_cast<IG_Package*>(nullptr));
}
// Unlike the open and create entries, extraction fails with a null IG_Document rather than a null
// IG_Package. The source document is taken as given and is not touched by this default.
IG_Document* INQApiDom_Dev::ExtractDocument(INQApiContext* ctx, IG_Document* source,
                                            NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::ExtractDocument", static_cast<IG_Document*>(nullptr));
}
// Close fails with false and leaves whatever the plugin would have released in place.
bool INQApiDom_Dev::Close(INQApiContext* ctx) { return NotImplemented(ctx, "INQApiDom_Dev::Close", false); }
// The context's save entries reach this default through ForwardSave when the DOM interface
// recorded at open does not override Save. The context's caller then sees false with this message
// recorded.
bool INQApiDom_Dev::Save(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::Save", false);
}
// The context's UTF-8 SaveAs converts its path to wide form in CheckSavePath before forwarding.
// Because of that, only this wide form is needed here.
bool INQApiDom_Dev::SaveAs(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::SaveAs", false);
}
// SaveToFile has the same signature as SaveAs but its own message name, so the recorded text tells
// the two save paths apart.
bool INQApiDom_Dev::SaveToFile(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::SaveToFile", false);
}
// The writer is passed through untouched. A failed save leaves whatever the writer already holds
// as it was.
bool INQApiDom_Dev::SaveToStream(INQApiContext* ctx, ICA_StreamWriter* writer, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::SaveToStream", false);
}
// The empty NQSharedPtr is the failure value, so callers must check for empty before dereferencing
// the metadata.
NQSharedPtr<NQJson> INQApiDom_Dev::GetMetadata(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::GetMetadata", NQSharedPtr<NQJson>());
}
// OCR on the DOM interface comes in two shapes: document-wide results (JSON or string) and
// per-page results (text page, JSON or string) that take an IG_Page.
NQSharedPtr<NQJson> INQApiDom_Dev::OCRDocToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OCRDocToJson", NQSharedPtr<NQJson>());
}
// A default-constructed CCA_String is returned. Only the recorded error code separates this
// failure from a real result of the same value.
CCA_String INQApiDom_Dev::OCRDocToString(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OCRDocToString", CCA_String());
}
// This returns a null IG_TextPage. A caller that passes the result on without checking would hand
// a null page onward.
IG_TextPage* INQApiDom_Dev::OCRPageToTextpage(INQApiContext* ctx, IG_Page* page, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OCRPageToTextpage", static_cast<IG_TextPage*>(nullptr));
}
NQSharedPtr<NQJson> INQApiDom_Dev::OCRPageToJson(INQApiContext* ctx, IG_Page* page,
                                                 NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OCRPageToJson", NQSharedPtr<NQJson>());
}
CCA_String INQApiDom_Dev::OCRPageToString(INQApiContext* ctx, IG_Page* page, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::OCRPageToString", CCA_String());
}
// The conversion fails with false and no change is made to the document by this default.
bool INQApiDom_Dev::ConvertToSearchableDoc(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiDom_Dev::ConvertToSearchableDoc", false);
}

// The render family registers under NQ_ITF_RENDER for the plugin's docType, with two RenderPage
// forms to override.
INQApiRender_Dev::INQApiRender_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_RENDER, docType) {}
INQApiRender_Dev::~INQApiRender_Dev() = default;

// This form draws into a CCA_Dib. It maps pageArea onto dibArea with a rotation and flags, all of
// which this default ignores.
bool INQApiRender_Dev::RenderPage(INQApiContext* ctx, IG_Page* page, CCA_Dib* dib, const CCA_GRect& pageArea,
                                  uint32_t flags, const CCA_GRect& dibArea, int32_t rotate,
                                  NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiRender_Dev::RenderPage", false);
}
// This form draws onto an opaque device pointer within deviceArea. Its type is not known at this
// level, so only a plugin can interpret it.
bool INQApiRender_Dev::RenderPage(INQApiContext* ctx, IG_Page* page, uint32_t flags, void* device,
                                  const CCA_GRect& deviceArea, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiRender_Dev::RenderPage", false);
}

// The annotation family covers appearance updates, queries, removal and the watermark operations
// below.
INQApiAnnot_Dev::INQApiAnnot_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_ANNOT, docType) {}
INQApiAnnot_Dev::~INQApiAnnot_Dev() = default;

bool INQApiAnnot_Dev::UpdateAnnotAppearance(INQApiContext* ctx, IG_Annot* annot, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::UpdateAnnotAppearance", false);
}
// annots and count are left exactly as the caller passed them. A caller should initialise both
// rather than read them after a false return.
bool INQApiAnnot_Dev::QueryAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param, NQSharedPtr<NQJson>& annots,
                                  int32_t& count) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::QueryAnnots", false);
}
bool INQApiAnnot_Dev::RemoveAnnots(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::RemoveAnnots", false);
}
// Watermarks come from text, a CCA_Dib image, an image stream or path data. RemoveWatermark undoes
// them, and each fails separately with its own name.
bool INQApiAnnot_Dev::AddTextWatermark(INQApiContext* ctx, const char* text, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::AddTextWatermark", false);
}
bool INQApiAnnot_Dev::AddImageWatermark(INQApiContext* ctx, const CCA_Dib* image, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::AddImageWatermark", false);
}
// The image stream is not read or released here, so the caller keeps responsibility for it.
bool INQApiAnnot_Dev::AddImageWatermark(INQApiContext* ctx, ICA_StreamReader* imageStream,
                                        NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::AddImageWatermark", false);
}
bool INQApiAnnot_Dev::RemoveWatermark(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiAnnot_Dev::RemoveWatermark", false);
}
bool INQApiAnnot_Dev::AddPathWatermark(INQApiContext* ctx, const char* pathData, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "AddPathWatermark", false);
}

// The form family offers two FillForm shapes and a field query, registered under NQ_ITF_FORM.
INQApiForm_Dev::INQApiForm_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_FORM, docType) {}
INQApiForm_Dev::~INQApiForm_Dev() = default;

// This template-to-output form reports success as bool.
bool INQApiForm_Dev::FillForm(INQApiContext* ctx, const NQWChar* templatePath, const NQWChar* outputPath,
                              NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiForm_Dev::FillForm", false);
}
// This overload reports through an intptr_t, and its failure value is 0. It records the same
// "FillForm" name as the path form, so the message does not tell the two apart.
intptr_t INQApiForm_Dev::FillForm(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiForm_Dev::FillForm", intptr_t(0));
}
// An empty NQSharedPtr means no field list. Check for empty before walking it.
NQSharedPtr<NQJson> INQApiForm_Dev::GetFields(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiForm_Dev::GetFields", NQSharedPtr<NQJson>());
}

// The invoice family registers under NQ_ITF_INVOICE for the plugin's docType.
INQApiInvoice_Dev::INQApiInvoice_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_INVOICE, docType) {}
INQApiInvoice_Dev::~INQApiInvoice_Dev() = default;

// false here looks the same as a real "not an invoice" answer. Only the recorded
// NQ_ERR_NOT_IMPLEMENTED code separates the two.
bool INQApiInvoice_Dev::IsInvoice(INQApiContext* ctx) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::IsInvoice", false);
}
// data is left as passed in, and so is the indexed variant's target. Don't use its fields after a
// false return.
bool INQApiInvoice_Dev::GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data, int32_t index) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::GetInvoiceData", false);
}
bool INQApiInvoice_Dev::GetInvoiceData(INQApiContext* ctx, G_InvoiceInfoData& data) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::GetInvoiceData", false);
}
// The two XML forms differ in whether the caller supplies the data. Both fail with a default
// CCA_String.
CCA_String INQApiInvoice_Dev::InvoiceDataToXml(INQApiContext* ctx, const G_InvoiceInfoData& data) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceDataToXml", CCA_String());
}
CCA_String INQApiInvoice_Dev::InvoiceDataToXml(INQApiContext* ctx) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceDataToXml", CCA_String());
}
// The export runs Init, then any number of AddData calls on the returned handle, then Done. This
// default hands back handle 0, so each later step gets 0 and fails through its own default.
intptr_t INQApiInvoice_Dev::InvoiceData2Xlsx_Init(INQApiContext* ctx, const NQWChar* xlsxPath,
                                                  NQSharedPtr<NQJson> columns) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceData2Xlsx_Init", intptr_t(0));
}
// There are three AddData forms: structured data, JSON param, or both. Each records its own
// failure against the handle it was given.
bool INQApiInvoice_Dev::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                 const G_InvoiceInfoData& data) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", false);
}
bool INQApiInvoice_Dev::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                 NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", false);
}
bool INQApiInvoice_Dev::InvoiceData2Xlsx_AddData(INQApiContext* ctx, intptr_t handle,
                                                 const G_InvoiceInfoData& data, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", false);
}
// Done fails with false for any handle, including the 0 that the default Init returned.
bool INQApiInvoice_Dev::InvoiceData2Xlsx_Done(INQApiContext* ctx, intptr_t handle) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceData2Xlsx_Done", false);
}
// The merge reports through an intptr_t, and 0 means failure. The source path array and output
// path are not touched.
intptr_t INQApiInvoice_Dev::MergeInvoices(INQApiContext* ctx,
                                          const CCA_ArrayTemplate<CCA_WString>& sourcePaths,
                                          const NQWChar* outputPath, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::MergeInvoices", intptr_t(0));
}
// The invoice data arrives by value here, unlike the reference forms above. The result is an empty
// NQSharedPtr on failure.
NQSharedPtr<NQJson> INQApiInvoice_Dev::InvoiceDataToJson(INQApiContext* ctx, G_InvoiceInfoData data,
                                                         NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::InvoiceDataToJson", NQSharedPtr<NQJson>());
}
// Failure returns 0 as the check result. A caller must consult the error code to know the check
// never ran.
int32_t INQApiInvoice_Dev::CheckInvoice(INQApiContext* ctx, const G_InvoiceInfoData& data) {
    return NotImplemented(ctx, "INQApiInvoice_Dev::CheckInvoice", int32_t(0));
}

// The official-document family has a single JSON extraction entry.
INQApiOfficial_Dev::INQApiOfficial_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_OFFICIAL, docType) {}
INQApiOfficial_Dev::~INQApiOfficial_Dev() = default;

NQSharedPtr<NQJson> INQApiOfficial_Dev::OfficialDataToJson(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOfficial_Dev::OfficialDataToJson", NQSharedPtr<NQJson>());
}

// The signature family splits into document-level operations, stream-to-stream Process operations
// and permission checks.
INQApiSign_Dev::INQApiSign_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_SIGN, docType) {}
INQApiSign_Dev::~INQApiSign_Dev() = default;

// 0 on failure matches a document with no signatures. The error code is the only way to tell the
// two apart.
int32_t INQApiSign_Dev::GetSignCount(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::GetSignCount", int32_t(0));
}
// result is left as the caller passed it, so it holds no verification outcome after this default.
bool INQApiSign_Dev::Verify(INQApiContext* ctx, NQSharedPtr<NQJson>& result, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::Verify", false);
}
bool INQApiSign_Dev::DecryptSeal(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::DecryptSeal", false);
}
// infos is not cleared or filled here. Entries it held before the call remain.
bool INQApiSign_Dev::GetSignInfo(INQApiContext* ctx, CCA_ObjArrayTemplate<NQSignInfo>& infos,
                                 NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::GetSignInfo", false);
}
// The Process forms read an input stream and write an output stream. The plain Sign, RawSign and
// AddTimeStamp forms below take only a param.
bool INQApiSign_Dev::ProcessSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                 NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::ProcessSign", false);
}
bool INQApiSign_Dev::ProcessRawSign(INQApiContext* ctx, ICA_StreamReader* input, ICA_StreamWriter* output,
                                    NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::ProcessRawSign", false);
}
bool INQApiSign_Dev::ProcessAddTimeStamp(INQApiContext* ctx, ICA_StreamReader* input,
                                         ICA_StreamWriter* output, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::ProcessAddTimeStamp", false);
}
bool INQApiSign_Dev::Sign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::Sign", false);
}
bool INQApiSign_Dev::RawSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::RawSign", false);
}
bool INQApiSign_Dev::AddTimeStamp(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::AddTimeStamp", false);
}
bool INQApiSign_Dev::ApplySign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::ApplySign", false);
}
// Removal works either by a list of signature indices or by a single signature ID.
bool INQApiSign_Dev::RemoveSignatures(INQApiContext* ctx, const CCA_ArrayTemplate<int32_t>& signIndices,
                                      NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::RemoveSignatures", false);
}
bool INQApiSign_Dev::RemoveSignatureByID(INQApiContext* ctx, const char* signatureID,
                                         NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::RemoveSignatureByID", false);
}
// false doubles as a real "no" answer, so a permission check on an unimplemented plugin reads as
// "not allowed".
bool INQApiSign_Dev::CanEdit(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::CanEdit", false);
}
bool INQApiSign_Dev::CanSign(INQApiContext* ctx, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiSign_Dev::CanSign", false);
}

// This is the only family constructor here that takes no document type. It always registers as
// NQDOC_ANY.
INQApiOES_Dev::INQApiOES_Dev() : INQApi_DevInterface(NQ_ITF_OES, NQDOC_ANY) {}
INQApiOES_Dev::~INQApiOES_Dev() = default;

// plugins is left untouched, and 0 comes back in place of a result.
intptr_t INQApiOES_Dev::GetOESPlugins(INQApiContext* ctx, NQSharedPtr<NQJson>& plugins,
                                      NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetOESPlugins", intptr_t(0));
}
// The plugin lookup by name yields 0. Every later call that takes a plugin value then receives 0.
intptr_t INQApiOES_Dev::GetOESPlugin(INQApiContext* ctx, const char* name) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetOESPlugin", intptr_t(0));
}
// No session can be opened from the 0 plugin of the lookup default. 0 is the failed session value.
intptr_t INQApiOES_Dev::OpenOESSession(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::OpenOESSession", intptr_t(0));
}
// Closing fails with false for any session value, including 0.
bool INQApiOES_Dev::CloseOESSession(INQApiContext* ctx, intptr_t session) {
    return NotImplemented(ctx, "INQApiOES_Dev::CloseOESSession", false);
}
// Most OES calls share this shape: a session, a JSON request and a response reference that the
// default leaves exactly as passed.
bool INQApiOES_Dev::GetSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSealList", false);
}
bool INQApiOES_Dev::GetUserSealList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetUserSealList", false);
}
bool INQApiOES_Dev::GetSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSeal", false);
}
bool INQApiOES_Dev::GetSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSealImage", false);
}
bool INQApiOES_Dev::GetSealInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSealInfo", false);
}
bool INQApiOES_Dev::Sign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                         NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::Sign", false);
}
bool INQApiOES_Dev::Verify(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                           NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::Verify", false);
}
bool INQApiOES_Dev::VerifySignatureInFile(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                          NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::VerifySignatureInFile", false);
}
bool INQApiOES_Dev::GetSignDateTime(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSignDateTime", false);
}
bool INQApiOES_Dev::GetSignMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSignMethod", false);
}
bool INQApiOES_Dev::GetDigestMethod(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetDigestMethod", false);
}
bool INQApiOES_Dev::Digest(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                           NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::Digest", false);
}
bool INQApiOES_Dev::PrintCheck(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                               NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::PrintCheck", false);
}
bool INQApiOES_Dev::RegisterDoc(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::RegisterDoc", false);
}
bool INQApiOES_Dev::OES_SetOesEnv(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::OES_SetOesEnv", false);
}
bool INQApiOES_Dev::OES_CancelSeal(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                   NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::OES_CancelSeal", false);
}
bool INQApiOES_Dev::OES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::OES_ProtectSign", false);
}
bool INQApiOES_Dev::IsExistOES_ProtectSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                           NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::IsExistOES_ProtectSign", false);
}
bool INQApiOES_Dev::GetSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSignInfo", false);
}
bool INQApiOES_Dev::GetProtocolVersion(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                       NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetProtocolVersion", false);
}
bool INQApiOES_Dev::GetCertList(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetCertList", false);
}
bool INQApiOES_Dev::GetCert(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetCert", false);
}
bool INQApiOES_Dev::GetRawSignInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                   NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetRawSignInfo", false);
}
bool INQApiOES_Dev::RawSign(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                            NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::RawSign", false);
}
bool INQApiOES_Dev::GetTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetTimeStamp", false);
}
bool INQApiOES_Dev::GetTimeStampInfo(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                     NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetTimeStampInfo", false);
}
bool INQApiOES_Dev::VerifyTimeStamp(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::VerifyTimeStamp", false);
}
bool INQApiOES_Dev::GetESLSealImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                    NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetESLSealImage", false);
}
// false here cannot be told from a real "no logout needed" answer without checking the error code.
bool INQApiOES_Dev::IsNeedLogout(INQApiContext* ctx, intptr_t session) {
    return NotImplemented(ctx, "INQApiOES_Dev::IsNeedLogout", false);
}
int32_t INQApiOES_Dev::GetOESType(INQApiContext* ctx, intptr_t plugin) {
    // The failure value is 100, not 0, so a caller that tests for 0 will not see this failure.
    return NotImplemented(ctx, "INQApiOES_Dev::GetOESType", int32_t(100));
}
bool INQApiOES_Dev::SetHandler(INQApiContext* ctx, intptr_t handler) {
    return NotImplemented(ctx, "INQApiOES_Dev::SetHandler", false);
}
// The descriptive getters each fail with a default-constructed CCA_String for any plugin value.
CCA_String INQApiOES_Dev::GetVersion(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetVersion", CCA_String());
}
CCA_String INQApiOES_Dev::GetName(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetName", CCA_String());
}
CCA_String INQApiOES_Dev::GetCompany(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetCompany", CCA_String());
}
CCA_String INQApiOES_Dev::GetDescription(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetDescription", CCA_String());
}
CCA_String INQApiOES_Dev::GetWebsite(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetWebsite", CCA_String());
}
CCA_String INQApiOES_Dev::GetDllPath(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetDllPath", CCA_String());
}
CCA_String INQApiOES_Dev::GetExtend(INQApiContext* ctx, intptr_t plugin) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetExtend", CCA_String());
}
bool INQApiOES_Dev::GetSealImage2(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                  NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSealImage2", false);
}
bool INQApiOES_Dev::GetSignImage(INQApiContext* ctx, intptr_t session, NQSharedPtr<NQJson> request,
                                 NQSharedPtr<NQJson>& response) {
    return NotImplemented(ctx, "INQApiOES_Dev::GetSignImage", false);
}
// Callback and user data both travel as intptr_t, and nothing is stored by this default.
bool INQApiOES_Dev::SetOESCallback(INQApiContext* ctx, intptr_t callback, intptr_t userData) {
    return NotImplemented(ctx, "INQApiOES_Dev::SetOESCallback", false);
}

// The OCR family takes an image as a CCA_Dib, a stream reader or a wide path, and returns a text
// page, JSON or a string.
INQApiOcr_Dev::INQApiOcr_Dev(NQDocType docType) : INQApi_DevInterface(NQ_ITF_OCR, docType) {}
INQApiOcr_Dev::~INQApiOcr_Dev() = default;

// All three ImageToTextpage forms record the same name. The message therefore does not say which
// input form was called.
IG_TextPage* INQApiOcr_Dev::ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToTextpage", static_cast<IG_TextPage*>(nullptr));
}
IG_TextPage* INQApiOcr_Dev::ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader,
                                            NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToTextpage", static_cast<IG_TextPage*>(nullptr));
}
IG_TextPage* INQApiOcr_Dev::ImageToTextpage(INQApiContext* ctx, const NQWChar* path,
                                            NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToTextpage", static_cast<IG_TextPage*>(nullptr));
}
// The JSON forms fail with an empty NQSharedPtr whatever the input form.
NQSharedPtr<NQJson> INQApiOcr_Dev::ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToJson", NQSharedPtr<NQJson>());
}
NQSharedPtr<NQJson> INQApiOcr_Dev::ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader,
                                               NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToJson", NQSharedPtr<NQJson>());
}
NQSharedPtr<NQJson> INQApiOcr_Dev::ImageToJson(INQApiContext* ctx, const NQWChar* path,
                                               NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToJson", NQSharedPtr<NQJson>());
}
// The string forms fail with a default CCA_String. Only the recorded error code separates this
// from a real result.
CCA_String INQApiOcr_Dev::ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToString", CCA_String());
}
CCA_String INQApiOcr_Dev::ImageToString(INQApiContext* ctx, ICA_StreamReader* reader,
                                        NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToString", CCA_String());
}
CCA_String INQApiOcr_Dev::ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    return NotImplemented(ctx, "INQApiOcr_Dev::ImageToString", CCA_String());
}
