// Every interface family through the public API: a declared method reaches the plugin with the context
// first and the other arguments unchanged; an undeclared one is refused with the exact message.
#include <functional>

#include <zodedado/g_invoice.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_annot.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_form.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_ocr.h>
#include <zodedado/nq_oes.h>
#include <zodedado/nq_official.h>
#include <zodedado/nq_render.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_x2y.h>

#include "ctx_host.h"

namespace {

class FamiliesTest : public CtxHost {
public:
    void SetUp() override {
        CtxHost::SetUp();
        ASSERT_NE(OpenFake(), nullptr);
        doc = ctx->GetDocument();
        page = doc->LoadPage(0);  // kept open: the proxies' own loads return this same page
        ASSERT_NE(page, nullptr);
        dib.Create(4, 4, CA_DIB_24BPP_BGR);
        state->Reset();
    }
    void TearDown() override {
        if (doc && page) doc->ClosePage(0, false);
        CtxHost::TearDown();
    }

    IG_Document* doc = nullptr;
    IG_Page* page = nullptr;
    CCA_Dib dib;
    CCA_GRect rectA{1, 2, 3, 4};
    CCA_GRect rectB{5, 6, 7, 8};
    NQSharedPtr<NQJson> param = Json(R"({"Key":"value"})");
    NQSharedPtr<NQJson> out;
    int32_t count = 0;
    G_InvoiceInfoData invoice;
    CCA_ObjArrayTemplate<NQSignInfo> infos;
    CCA_ArrayTemplate<int32_t> indices;
    CCA_ArrayTemplate<CCA_WString> paths;
    int device = 0;
};

// One routed operation: what the host calls, what the plugin must receive, and the flag that enables it.
struct Row {
    const char* devName;
    unsigned char itf;
    NQDocType devType;
    unsigned char method;
    std::function<bool(FamiliesTest*)> call;  // true when the plugin's success value came back
    std::function<std::vector<std::string>(FamiliesTest*)> args;
};

#define T(x) [](FamiliesTest* t) { return x; }

std::vector<Row> Rows() {
    using F = FamiliesTest;
    (void)sizeof(F);
    return {
        {"INQApiDom_Dev::GetMetadata", NQ_ITF_DOM, NQDOC_CEB, 20,
         T(t->api->GetDom()->GetMetadata(t->ctx, t->param) != nullptr), T(CtxTexts(t->param))},
        {"INQApiDom_Dev::OCRDocToJson", NQ_ITF_DOM, NQDOC_CEB, 22,
         T(t->api->GetDom()->OCRDocToJson(t->ctx, t->param) != nullptr), T(CtxTexts(t->param))},
        {"INQApiDom_Dev::OCRDocToString", NQ_ITF_DOM, NQDOC_CEB, 23,
         T(t->api->GetDom()->OCRDocToString(t->ctx, t->param) == CCA_String("ok")), T(CtxTexts(t->param))},
        {"INQApiDom_Dev::OCRPageToTextpage", NQ_ITF_DOM, NQDOC_CEB, 24,
         T(t->api->GetDom()->OCRPageToTextpage(t->ctx, 1, t->param) != nullptr), T(CtxTexts(1, t->param))},
        {"INQApiDom_Dev::OCRPageToJson", NQ_ITF_DOM, NQDOC_CEB, 25,
         T(t->api->GetDom()->OCRPageToJson(t->ctx, 2, t->param) != nullptr), T(CtxTexts(2, t->param))},
        {"INQApiDom_Dev::OCRPageToString", NQ_ITF_DOM, NQDOC_CEB, 26,
         T(t->api->GetDom()->OCRPageToString(t->ctx, 0, t->param) == CCA_String("ok")),
         T(CtxTexts(0, t->param))},
        {"INQApiDom_Dev::ConvertToSearchableDoc", NQ_ITF_DOM, NQDOC_CEB, 27,
         T(t->api->GetDom()->ConvertToSearchableDoc(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiRender_Dev::RenderPage", NQ_ITF_RENDER, NQDOC_CEB, 1,
         T(t->api->GetRender()->RenderPage(t->ctx, t->page, &t->dib, t->rectA, 0u, t->rectB, 1, t->param)),
         T(CtxTexts(t->page, &t->dib, t->rectA, 0u, t->rectB, 1, t->param))},
        {"INQApiRender_Dev::RenderPage", NQ_ITF_RENDER, NQDOC_CEB, 1,
         T(t->api->GetRender()->RenderPage(t->ctx, 0, &t->dib, t->rectA, 0u, t->rectB, 3, t->param)),
         T(CtxTexts(t->page, &t->dib, t->rectA, 0u, t->rectB, 3, t->param))},
        {"INQApiAnnot_Dev::UpdateAnnotAppearance", NQ_ITF_ANNOT, NQDOC_CEB, 1,
         T(t->api->GetAnnot()->UpdateAnnotAppearance(t->ctx, reinterpret_cast<IG_Annot*>(&t->device),
                                                     t->param)),
         T(CtxTexts(reinterpret_cast<IG_Annot*>(&t->device), t->param))},
        {"INQApiAnnot_Dev::QueryAnnots", NQ_ITF_ANNOT, NQDOC_CEB, 2,
         T(t->api->GetAnnot()->QueryAnnots(t->ctx, t->param, t->out, t->count)),
         T(CtxTexts(t->param, t->out, t->count))},
        {"INQApiAnnot_Dev::RemoveAnnots", NQ_ITF_ANNOT, NQDOC_CEB, 3,
         T(t->api->GetAnnot()->RemoveAnnots(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiAnnot_Dev::AddTextWatermark", NQ_ITF_ANNOT, NQDOC_CEB, 4,
         T(t->api->GetAnnot()->AddTextWatermark(t->ctx, "secret", t->param)),
         T(CtxTexts("secret", t->param))},
        {"INQApiAnnot_Dev::AddImageWatermark", NQ_ITF_ANNOT, NQDOC_CEB, 6,
         T(t->api->GetAnnot()->AddImageWatermark(t->ctx, static_cast<const CCA_Dib*>(&t->dib), t->param)),
         T(CtxTexts(static_cast<const CCA_Dib*>(&t->dib), t->param))},
        {"INQApiAnnot_Dev::RemoveWatermark", NQ_ITF_ANNOT, NQDOC_CEB, 7,
         T(t->api->GetAnnot()->RemoveWatermark(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiForm_Dev::FillForm", NQ_ITF_FORM, NQDOC_OFD, 1,
         T(t->api->GetForm()->FillForm(t->ctx, u"in.ofd", u"out.ofd", t->param)),
         T(CtxTexts(u"in.ofd", u"out.ofd", t->param))},
        {"INQApiForm_Dev::FillForm", NQ_ITF_FORM, NQDOC_OFD, 1,
         T(t->api->GetForm()->FillForm(t->ctx, t->param) == 42), T(CtxTexts(t->param))},
        {"INQApiInvoice_Dev::IsInvoice", NQ_ITF_INVOICE, NQDOC_CEB, 1,
         T(t->api->GetInvoice()->IsInvoice(t->ctx)), T(std::vector<std::string>{})},
        {"INQApiInvoice_Dev::GetInvoiceData", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->GetInvoiceData(t->ctx, t->invoice, 3)), T(CtxTexts(t->invoice, 3))},
        {"INQApiInvoice_Dev::GetInvoiceData", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->GetInvoiceData(t->ctx, t->invoice)), T(CtxTexts(t->invoice))},
        {"INQApiInvoice_Dev::InvoiceDataToXml", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceDataToXml(t->ctx, t->invoice) == CCA_String("ok")),
         T(CtxTexts(t->invoice))},
        {"INQApiInvoice_Dev::InvoiceDataToXml", NQ_ITF_INVOICE, NQDOC_CEB, 4,
         T(t->api->GetInvoice()->InvoiceDataToXml(t->ctx) == CCA_String("ok")),
         T(std::vector<std::string>{})},
        {"INQApiInvoice_Dev::InvoiceData2Xlsx_Init", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceData2Xlsx_Init(t->ctx, u"a.xlsx", t->param) == 42),
         T(CtxTexts(u"a.xlsx", t->param))},
        {"INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceData2Xlsx_AddData(t->ctx, 42, t->invoice)),
         T(CtxTexts(intptr_t(42), t->invoice))},
        {"INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceData2Xlsx_AddData(t->ctx, 42, t->param)),
         T(CtxTexts(intptr_t(42), t->param))},
        {"INQApiInvoice_Dev::InvoiceData2Xlsx_AddData", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceData2Xlsx_AddData(t->ctx, 42, t->invoice, t->param)),
         T(CtxTexts(intptr_t(42), t->invoice, t->param))},
        {"INQApiInvoice_Dev::InvoiceData2Xlsx_Done", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->InvoiceData2Xlsx_Done(t->ctx, 42)), T(CtxTexts(intptr_t(42)))},
        {"INQApiInvoice_Dev::CheckInvoice", NQ_ITF_INVOICE, NQDOC_CEB, 2,
         T(t->api->GetInvoice()->CheckInvoice(t->ctx, t->invoice) == 7), T(CtxTexts(t->invoice))},
        {"INQApiOfficial_Dev::OfficialDataToJson", NQ_ITF_OFFICIAL, NQDOC_CEB, 1,
         T(t->api->GetOfficial()->OfficialDataToJson(t->ctx, t->param) != nullptr), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::GetSignCount", NQ_ITF_SIGN, NQDOC_CEB, 1,
         T(t->api->GetSign()->GetSignCount(t->ctx, t->param) == 7), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::Verify", NQ_ITF_SIGN, NQDOC_CEB, 2,
         T(t->api->GetSign()->Verify(t->ctx, t->out, t->param)), T(CtxTexts(t->out, t->param))},
        {"INQApiSign_Dev::DecryptSeal", NQ_ITF_SIGN, NQDOC_CEB, 3,
         T(t->api->GetSign()->DecryptSeal(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::GetSignInfo", NQ_ITF_SIGN, NQDOC_CEB, 4,
         T(t->api->GetSign()->GetSignInfo(t->ctx, t->infos, t->param)), T(CtxTexts(t->infos, t->param))},
        {"INQApiSign_Dev::ProcessSign", NQ_ITF_SIGN, NQDOC_CEB, 6,
         T(t->api->GetSign()->ProcessSign(t->ctx, nullptr, nullptr, t->param)),
         T(CtxTexts(static_cast<ICA_StreamReader*>(nullptr), static_cast<ICA_StreamWriter*>(nullptr),
                    t->param))},
        {"INQApiSign_Dev::ProcessRawSign", NQ_ITF_SIGN, NQDOC_CEB, 7,
         T(t->api->GetSign()->ProcessRawSign(t->ctx, nullptr, nullptr, t->param)),
         T(CtxTexts(static_cast<ICA_StreamReader*>(nullptr), static_cast<ICA_StreamWriter*>(nullptr),
                    t->param))},
        {"INQApiSign_Dev::ProcessAddTimeStamp", NQ_ITF_SIGN, NQDOC_CEB, 8,
         T(t->api->GetSign()->ProcessAddTimeStamp(t->ctx, nullptr, nullptr, t->param)),
         T(CtxTexts(static_cast<ICA_StreamReader*>(nullptr), static_cast<ICA_StreamWriter*>(nullptr),
                    t->param))},
        {"INQApiSign_Dev::Sign", NQ_ITF_SIGN, NQDOC_CEB, 9, T(t->api->GetSign()->Sign(t->ctx, t->param)),
         T(CtxTexts(t->param))},
        {"INQApiSign_Dev::RawSign", NQ_ITF_SIGN, NQDOC_CEB, 10,
         T(t->api->GetSign()->RawSign(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::AddTimeStamp", NQ_ITF_SIGN, NQDOC_CEB, 11,
         T(t->api->GetSign()->AddTimeStamp(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::ApplySign", NQ_ITF_SIGN, NQDOC_CEB, 12,
         T(t->api->GetSign()->ApplySign(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::RemoveSignatures", NQ_ITF_SIGN, NQDOC_CEB, 13,
         T(t->api->GetSign()->RemoveSignatures(t->ctx, t->indices, t->param)),
         T(CtxTexts(t->indices, t->param))},
        {"INQApiSign_Dev::RemoveSignatureByID", NQ_ITF_SIGN, NQDOC_CEB, 14,
         T(t->api->GetSign()->RemoveSignatureByID(t->ctx, "s1", t->param)), T(CtxTexts("s1", t->param))},
        {"INQApiSign_Dev::CanEdit", NQ_ITF_SIGN, NQDOC_CEB, 15,
         T(t->api->GetSign()->CanEdit(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiSign_Dev::CanSign", NQ_ITF_SIGN, NQDOC_CEB, 16,
         T(t->api->GetSign()->CanSign(t->ctx, t->param)), T(CtxTexts(t->param))},
        {"INQApiOES_Dev::GetOESPlugin", NQ_ITF_OES, NQDOC_ANY, 2,
         T(t->api->GetOES()->GetOESPlugin(t->ctx, "seal") == 42), T(CtxTexts("seal"))},
        {"INQApiOES_Dev::OpenOESSession", NQ_ITF_OES, NQDOC_ANY, 3,
         T(t->api->GetOES()->OpenOESSession(t->ctx, 5) == 42), T(CtxTexts(intptr_t(5)))},
        {"INQApiOES_Dev::GetSealList", NQ_ITF_OES, NQDOC_ANY, 5,
         T(t->api->GetOES()->GetSealList(t->ctx, 9, t->param, t->out)),
         T(CtxTexts(intptr_t(9), t->param, t->out))},
        {"INQApiOES_Dev::GetESLSealImage", NQ_ITF_OES, NQDOC_ANY, 32,
         T(t->api->GetOES()->GetESLSealImage(t->ctx, 9, t->param, t->out)),
         T(CtxTexts(intptr_t(9), t->param, t->out))},
        {"INQApiOES_Dev::GetOESType", NQ_ITF_OES, NQDOC_ANY, 34,
         T(t->api->GetOES()->GetOESType(t->ctx, 5) == 7), T(CtxTexts(intptr_t(5)))},
        {"INQApiOES_Dev::GetName", NQ_ITF_OES, NQDOC_ANY, 37,
         T(t->api->GetOES()->GetName(t->ctx, 5) == CCA_String("ok")), T(CtxTexts(intptr_t(5)))},
        {"INQApiOES_Dev::GetSignImage", NQ_ITF_OES, NQDOC_ANY, 44,
         T(t->api->GetOES()->GetSignImage(t->ctx, 9, t->param, t->out)),
         T(CtxTexts(intptr_t(9), t->param, t->out))},
    };
}

TEST_F(FamiliesTest, DeclaredMethodsAreForwardedAndUndeclaredOnesRefused) {
    INQApi_Dev* dev = Dev();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(std::string(row.devName) + " method " + std::to_string(row.method));
        state->Reset();
        ctx->SetError(0x2000002, "stale");
        ASSERT_TRUE(row.call(this)) << Message();
        EXPECT_EQ(ctx->GetErrorCode(), 0);  // the previous error is cleared on success too
        auto calls = state->Calls(row.devName);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].ctx, ctx);
        EXPECT_EQ(calls[0].devType, row.devType);
        EXPECT_EQ(calls[0].args, row.args(this));

        INQApi_DevInterface* plugin = dev->GetInterface(row.itf, row.devType);
        ASSERT_NE(plugin, nullptr);
        plugin->SetSupportMethod(row.method, false);
        state->Reset();
        EXPECT_FALSE(row.call(this));
        EXPECT_TRUE(state->Calls(row.devName).empty());
        EXPECT_EQ(ctx->GetErrorCode(), 0x2000005);
        char expected[256];
        snprintf(expected, sizeof expected, "Interface(%s) not support the method(%s) on DocType(%s)",
                 api->GetInterfaceTypeName(row.itf), GetMethodName(row.itf, row.method),
                 api->GetDocTypeName(row.devType));
        EXPECT_EQ(Message(), expected);
        plugin->SetSupportMethod(row.method, true);
    }
}

TEST_F(FamiliesTest, DocumentBoundOperationsNeedADocument) {
    INQApiContext* empty = api->NewContext(0);
    EXPECT_EQ(api->GetDom()->GetMetadata(empty, param), nullptr);
    EXPECT_EQ(empty->GetErrorCode(), 0x200000a);
    EXPECT_STREQ(empty->GetErrorMessage(), "Document not open");
    EXPECT_FALSE(api->GetInvoice()->IsInvoice(empty));
    EXPECT_STREQ(empty->GetErrorMessage(), "Document not open");
    EXPECT_EQ(api->GetOES()->GetOESType(empty, 0), 100);
    EXPECT_STREQ(empty->GetErrorMessage(), "Document not open");
    EXPECT_EQ(api->GetDom()->GetPageInfo(empty, 0, nullptr), nullptr);
    EXPECT_EQ(empty->GetErrorCode(), 0x200000a);
    // No document needed: forms, invoice merging and the seal set-up calls.
    EXPECT_TRUE(api->GetForm()->FillForm(empty, u"a", u"b", param));
    EXPECT_EQ(api->GetInvoice()->MergeInvoices(empty, paths, u"m.ofd", param), 42);
    EXPECT_EQ(api->GetOES()->GetOESPlugins(empty, out, param), 42);
    EXPECT_TRUE(api->GetOES()->SetHandler(empty, 1));
    EXPECT_TRUE(api->GetOES()->SetOESCallback(empty, 1, 2));
    EXPECT_EQ(empty->GetErrorCode(), 0);
    // GetFields reaches the OFD form plugin without a document; this one does not serve it.
    EXPECT_EQ(api->GetForm()->GetFields(empty, param), nullptr);
    EXPECT_EQ(empty->GetErrorCode(), 0x2000004);
    api->DestroyContext(empty);
}

TEST_F(FamiliesTest, NullContextsAreRefusedWithoutACrash) {
    EXPECT_EQ(api->GetDom()->GetMetadata(nullptr, param), nullptr);
    EXPECT_EQ(api->GetDom()->OpenFromFile(nullptr, "x.ceb", param), nullptr);
    EXPECT_FALSE(api->GetDom()->Close(nullptr));
    EXPECT_FALSE(api->GetRender()->RenderPage(nullptr, 0, 0u, nullptr, rectA, param));
    EXPECT_FALSE(api->GetX2Y()->Convert(nullptr, "a.ceb", "b.ps", param));
    EXPECT_EQ(api->GetOcr()->ImageToJson(nullptr, &dib, param), nullptr);
    EXPECT_EQ(api->GetOES()->GetOESPlugins(nullptr, out, param), 0);
    auto* memory = static_cast<uint8_t*>(malloc(8));
    EXPECT_EQ(api->GetDom()->OpenFromBuffer(nullptr, memory, 8, 1, param), nullptr);  // released, not leaked
    EXPECT_TRUE(state->calls.empty());
}

TEST_F(FamiliesTest, PageBoundOperationsLoadAndCloseThePageOnce) {
    doc->ClosePage(0, false);
    page = nullptr;
    state->Reset();
    EXPECT_NE(api->GetDom()->OCRPageToJson(ctx, 1, param), nullptr);
    EXPECT_EQ(state->pageLoads, 1);
    EXPECT_EQ(state->pageCloses, 1);
    // A page that is not valid is closed again and the failure is recorded.
    state->Reset();
    state->invalidPage = 2;
    EXPECT_EQ(api->GetDom()->OCRPageToString(ctx, 2, param), CCA_String());
    EXPECT_EQ(state->pageLoads, 1);
    EXPECT_EQ(state->pageCloses, 1);
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_LOAD_PAGE);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Load page(2) error");
    EXPECT_TRUE(state->Calls("INQApiDom_Dev::OCRPageToString").empty());
    // Beyond the document: nothing loads, the range is named.
    EXPECT_EQ(api->GetDom()->OCRPageToTextpage(ctx, 9, param), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_INVALID_PARAM);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Page index(9) is out of range (3 pages: 0 to 2)");
    EXPECT_EQ(state->pageCloses, 1);
}

TEST_F(FamiliesTest, GetPageInfoIsServedForEveryType) {
    EXPECT_TRUE(api->GetDom()->CheckSupportMethod(NQDOC_PDF, NQ_DOM_GETPAGEINFO));
    EXPECT_TRUE(api->GetDom()->CheckSupportMethod(NQDOC_CEB, NQ_DOM_GETMETADATA));
    EXPECT_FALSE(api->GetDom()->CheckSupportMethod(NQDOC_PDF, NQ_DOM_GETMETADATA));
    NQSharedPtr<NQJson> info = api->GetDom()->GetPageInfo(ctx, 1, nullptr);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(NQJsonFactory::BuildJsonString(info.get()).str(),
              R"({"Width":210.0,"Height":297.0,"Rotate":90})");
    EXPECT_EQ(api->GetDom()->GetPageInfo(ctx, 3, nullptr), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_INVALID_PARAM);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Page index(3) is out of range (3 pages: 0 to 2)");
    EXPECT_EQ(api->GetDom()->GetPageInfo(ctx, -1, nullptr), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_INVALID_PARAM);
}

// Every operation of the families that takes an index refuses one outside its range with the code for a
// bad parameter and a message that names the range; nothing reaches the plugin.
TEST_F(FamiliesTest, EveryIndexOutsideItsRangeIsRefusedWithTheRange) {
    doc->ClosePage(0, false);
    page = nullptr;
    struct Row {
        const char* what;
        std::function<bool()> refused;
        std::string message;
    };
    CCA_ObjArrayTemplate<NQSignInfo> infos;
    const std::string pages = " is out of range (3 pages: 0 to 2)";
    const std::vector<Row> rows = {
        {"GetPageInfo", [&] { return api->GetDom()->GetPageInfo(ctx, 3, nullptr) == nullptr; },
         "Page index(3)" + pages},
        {"GetPageInfo negative", [&] { return api->GetDom()->GetPageInfo(ctx, -1, nullptr) == nullptr; },
         "Page index(-1)" + pages},
        {"OCRPageToString", [&] { return api->GetDom()->OCRPageToString(ctx, 9, param).IsEmpty(); },
         "Page index(9)" + pages},
        {"RenderPage", [&] { return !api->GetRender()->RenderPage(ctx, 5, &dib, rectA, 1u, rectB, 0, param); },
         "Page index(5)" + pages},
        {"SignInfosByPoint",
         [&] { return !api->GetSign()->SignInfosByPoint(ctx, 3, CCA_GPoint{1, 1}, infos, nullptr); },
         "Page index(3)" + pages},
        {"SignInfosByPoint negative",
         [&] { return !api->GetSign()->SignInfosByPoint(ctx, -4, CCA_GPoint{1, 1}, infos, nullptr); },
         "Page index(-4)" + pages},
        {"SelectDocument",
         [&] { return ctx->SelectDocument(7, -1) == doc; }, "Document index(7) is out of range (1 documents: 0 to 0)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        state->Reset();
        EXPECT_TRUE(r.refused());
        EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_INVALID_PARAM);
        EXPECT_EQ(std::string(ctx->GetErrorMessage()), r.message);
        EXPECT_EQ(state->pageLoads, 0);
        EXPECT_TRUE(state->calls.empty());
    }
}

TEST_F(FamiliesTest, RenderPreparesThePageAsTheFlagsAsk) {
    IG_Page* p = page;
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, 5, &dib, rectA, 1u, rectB, 0, param));
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_INVALID_PARAM);
    EXPECT_STREQ(ctx->GetErrorMessage(), "Page index(5) is out of range (3 pages: 0 to 2)");
    doc->ClosePage(0, false);
    page = nullptr;
    state->unparsablePage = 1;
    state->Reset();
    state->unparsablePage = 1;
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, 1, &dib, rectA, 1u, rectB, 0, param));
    EXPECT_EQ(ctx->GetErrorCode(), 0x200000c);
    // The plugin's reason follows the proxy's message, on this call and on later ones (sticky parse).
    EXPECT_STREQ(ctx->GetErrorMessage(), "Prepare page(1) error: composite unit 12 refers to itself");
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, 1, &dib, rectA, 1u, rectB, 0, param));
    EXPECT_STREQ(ctx->GetErrorMessage(), "Prepare page(1) error: composite unit 12 refers to itself");
    EXPECT_EQ(state->pageLoads, state->pageCloses);
    // With annotations drawn, their successful load wins over the failed parse.
    EXPECT_TRUE(api->GetRender()->RenderPage(ctx, 1, &dib, rectA, 3u, rectB, 0, param));
    state->annotsFail = true;
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, 2, 0x10u, &device, rectA, param));
    EXPECT_STREQ(ctx->GetErrorMessage(), "Prepare page(2) error");
    EXPECT_EQ(ctx->GetErrorCode(), 0x200000d);
    // Flags 0 neither parse nor load annotations.
    EXPECT_TRUE(api->GetRender()->RenderPage(ctx, 1, 0u, &device, rectA, param));
    EXPECT_EQ(state->pageLoads, state->pageCloses);
    (void)p;
}

TEST_F(FamiliesTest, DeviceFormsAcceptEitherRenderMethod) {
    INQApi_DevInterface* render = DevInterface(NQ_ITF_RENDER, NQDOC_CEB);
    render->SetSupportMethod(NQ_RENDER_TO_DIB, false);
    EXPECT_TRUE(api->GetRender()->RenderPage(ctx, page, 0u, &device, rectA, param));
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, page, &dib, rectA, 0u, rectB, 0, param));
    render->SetSupportMethod(NQ_RENDER_TO_DEVICE, false);
    render->SetSupportMethod(NQ_RENDER_TO_DIB, true);
    EXPECT_TRUE(api->GetRender()->RenderPage(ctx, 0, 0u, &device, rectA, param));
    render->SetSupportMethod(NQ_RENDER_TO_DIB, false);
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, page, 0u, &device, rectA, param));
    EXPECT_STREQ(ctx->GetErrorMessage(),
                 "Interface(RENDER) not support the method(RENDER_TO_DEVICE) on DocType(CEB)");
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, nullptr, 0u, &device, rectA, param));
    render->SetSupportMethod(NQ_RENDER_TO_DIB, true);
    EXPECT_FALSE(api->GetRender()->RenderPage(ctx, nullptr, 0u, &device, rectA, param));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000002);
}

TEST_F(FamiliesTest, WatermarksFromPathsAndThePathWatermark) {
    std::string image = WriteFile("mark.png", "not really an image");
    EXPECT_TRUE(api->GetAnnot()->AddImageWatermark(ctx, image.c_str(), param));
    auto calls = state->Calls("INQApiAnnot_Dev::AddImageWatermark");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].args[0], CtxText(static_cast<ICA_StreamReader*>(nullptr)));
    EXPECT_TRUE(api->GetAnnot()->AddImageWatermark(ctx, (dir / "none.png").c_str(), param));
    EXPECT_EQ(state->Calls("INQApiAnnot_Dev::AddImageWatermark")[1].args[0],
              CtxText(static_cast<ICA_StreamReader*>(nullptr)));
    EXPECT_TRUE(api->GetAnnot()->AddImageWatermark(ctx, u"/no/such/file.png", param));
    EXPECT_FALSE(api->GetAnnot()->AddPathWatermark(ctx, "M 0 0 L 1 1", param));
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000004);
    EXPECT_STREQ(ctx->GetErrorMessage(), "AddPathWatermark isn't implemented");
    DevInterface(NQ_ITF_ANNOT, NQDOC_CEB)->SetSupportMethod(NQ_ANNOT_ADDPATHWATERMARK, false);
    EXPECT_FALSE(api->GetAnnot()->AddPathWatermark(ctx, "M 0 0 L 1 1", param));
    EXPECT_STREQ(ctx->GetErrorMessage(),
                 "Interface(ANNOT) not support the method(ADDPATHWATERMARK) on DocType(CEB)");
}

TEST_F(FamiliesTest, InvoiceFlagsAndCopies) {
    INQApi_DevInterface* plugin = DevInterface(NQ_ITF_INVOICE, NQDOC_CEB);
    plugin->SetSupportMethod(NQ_INVOICE_DOCTOXML, false);
    EXPECT_EQ(api->GetInvoice()->InvoiceDataToXml(ctx), CCA_String());
    EXPECT_STREQ(ctx->GetErrorMessage(), "Interface(INVOICE) not support the method() on DocType(CEB)");
    EXPECT_EQ(api->GetInvoice()->InvoiceDataToXml(ctx, invoice), CCA_String("ok"));
    EXPECT_NE(api->GetInvoice()->InvoiceDataToJson(ctx, invoice, param), nullptr);
    auto calls = state->Calls("INQApiInvoice_Dev::InvoiceDataToJson");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].args[0], CtxText(invoice));  // the plugin got its own copy
    EXPECT_EQ(calls[0].args[1], CtxText(param));
}

TEST_F(FamiliesTest, SignInfosByPointMatchesStrictlyInside) {
    NQSignInfo a;
    a.signatureID = "a";
    a.locations.Add(NQSignLocation{0, 1, 10.0f, 10.0f, 20, 20});
    NQSignInfo b;
    b.signatureID = "b";
    b.locations.Add(NQSignLocation{0, 1, 0.0f, 0.0f, 100, 100});
    b.locations.Add(NQSignLocation{0, 1, 12.0f, 12.0f, 5, 5});
    state->signInfos = {a, b};
    NQSignInfo kept;
    kept.signatureID = "kept";
    infos.Add(kept);
    NQSharedPtr<NQJson> options = Json(R"({"Mine":1})");
    struct Case {
        CCA_GPoint point;
        std::vector<std::string> ids;
    };
    std::vector<Case> cases = {
        {{10.0f, 15.0f}, {"b"}},            // on a's left edge
        {{30.0f, 15.0f}, {"b"}},            // on a's right edge
        {{15.0f, 10.0f}, {"b"}},            // on a's top edge
        {{15.0f, 15.0f}, {"a", "b", "b"}},  // inside a and both of b's locations
        {{100.0f, 50.0f}, {}},              // on b's right edge
        {{-1.0f, -1.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        infos.RemoveAll();
        infos.Add(kept);
        ASSERT_TRUE(api->GetSign()->SignInfosByPoint(ctx, 2, c.point, infos, options));
        std::vector<std::string> ids;
        for (int i = 1; i < infos.GetSize(); ++i) ids.push_back(infos[i].signatureID.c_str());
        EXPECT_EQ(infos[0].signatureID, CCA_String("kept"));  // appended, not cleared
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_FALSE(options->HasMember("PageIndex"));
    ASSERT_TRUE(state->lastSignOptions);
    EXPECT_EQ(state->lastSignOptions->GetInt("PageIndex", -1), 2);
    EXPECT_EQ(state->lastSignOptions->GetInt("Mine", 0), 1);
    ASSERT_TRUE(api->GetSign()->SignInfosByPoint(ctx, 0, CCA_GPoint{15, 15}, infos, nullptr));
    DevInterface(NQ_ITF_SIGN, NQDOC_CEB)->SetSupportMethod(NQ_SIGN_GETSIGNINFO, false);
    EXPECT_FALSE(api->GetSign()->SignInfosByPoint(ctx, 0, CCA_GPoint{15, 15}, infos, nullptr));
    EXPECT_STREQ(ctx->GetErrorMessage(),
                 "Interface(SIGN) not support the method(GETSIGNINFO) on DocType(CEB)");
}

TEST_F(FamiliesTest, OesRefusalsNameAny) {
    DevInterface(NQ_ITF_OES, NQDOC_ANY)->SetSupportMethod(37, false);
    EXPECT_EQ(api->GetOES()->GetName(ctx, 1), CCA_String());
    EXPECT_STREQ(ctx->GetErrorMessage(), "Interface(OES) not support the method() on DocType(ANY)");
    DevInterface(NQ_ITF_OES, NQDOC_ANY)->SetSupportMethod(34, false);
    EXPECT_EQ(api->GetOES()->GetOESType(ctx, 1), 100);
}

TEST_F(FamiliesTest, OcrPicksThePluginByTheSourcesType) {
    std::string pdfText = "%PDF-1.7 a portable document that is long enough";
    std::string ceb = WriteFile("scan.ceb", "image bytes");
    std::unique_ptr<ICA_StreamReader> pdfReader(ICA_StreamReader::CreateMemoryStreamReader(
        reinterpret_cast<uint8_t*>(pdfText.data()), pdfText.size(), 0));
    struct Case {
        std::function<bool()> call;
        int devType;
    };
    std::vector<Case> cases = {
        {[&] { return api->GetOcr()->ImageToJson(ctx, &dib, param) != nullptr; }, NQDOC_IMAGE},
        {[&] {
             return api->GetOcr()->ImageToString(ctx, reinterpret_cast<uint8_t*>(pdfText.data()),
                                                 pdfText.size(), param) == CCA_String("ok");
         },
         NQDOC_PDF},
        {[&] { return api->GetOcr()->ImageToTextpage(ctx, pdfReader.get(), param) != nullptr; }, NQDOC_PDF},
        {[&] { return api->GetOcr()->ImageToJson(ctx, ceb.c_str(), param) != nullptr; }, NQDOC_CEB},
        {[&] {
             CCA_WString w = CCA_StringConverter::utf8_to_unicode(ceb.c_str());
             return api->GetOcr()->ImageToJson(ctx, static_cast<const NQWChar*>(w), param) != nullptr;
         },
         NQDOC_CEB},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        state->Reset();
        ASSERT_TRUE(cases[i].call()) << Message();
        ASSERT_EQ(state->calls.size(), 1u);
        EXPECT_EQ(state->calls[0].devType, cases[i].devType);
        EXPECT_EQ(state->calls[0].ctx, ctx);
        EXPECT_EQ(state->calls[0].args.back(), CtxText(param));
    }
    // Both path forms hand the plugin the same UTF-16 path.
    state->Reset();
    api->GetOcr()->ImageToJson(ctx, ceb.c_str(), param);
    CCA_WString w = CCA_StringConverter::utf8_to_unicode(ceb.c_str());
    api->GetOcr()->ImageToJson(ctx, static_cast<const NQWChar*>(w), param);
    ASSERT_EQ(state->calls.size(), 2u);
    EXPECT_EQ(state->calls[0].args, state->calls[1].args);
    EXPECT_EQ(state->calls[0].args[0], "w:" + ceb);
}

TEST_F(FamiliesTest, OcrRefusesBadSources) {
    CCA_Dib none;
    std::string plain = "plain words that match no known format at all";
    std::unique_ptr<ICA_StreamReader> plainReader(ICA_StreamReader::CreateMemoryStreamReader(
        reinterpret_cast<uint8_t*>(plain.data()), plain.size(), 0));
    std::string pdf = WriteFile("x.pdf", "%PDF-1.7 but the PDF OCR plugin reads it");
    std::string ps = WriteFile("x.ps", "%!PS");
    struct Case {
        std::function<bool()> call;
        int32_t code;
        std::string message;
    };
    std::vector<Case> cases = {
        {[&] { return api->GetOcr()->ImageToJson(ctx, static_cast<CCA_Dib*>(nullptr), param) == nullptr; },
         0x2000002, "dib(nullptr) is incorrect"},
        {[&] { return api->GetOcr()->ImageToJson(ctx, &none, param) == nullptr; }, 0x2000002,
         "dib format is unknown"},
        {[&] {
             return api->GetOcr()
                 ->ImageToString(ctx, reinterpret_cast<uint8_t*>(plain.data()), 0, param)
                 .IsEmpty();
         },
         0x2000002, "Buffer is empty"},
        {[&] {
             return api->GetOcr()->ImageToTextpage(ctx, static_cast<ICA_StreamReader*>(nullptr), param) ==
                    nullptr;
         },
         0x2000002, "streamreader is null"},
        {[&] { return api->GetOcr()->ImageToTextpage(ctx, plainReader.get(), param) == nullptr; }, 0x2000005,
         "Document type is unknown"},
        {[&] { return api->GetOcr()->ImageToJson(ctx, static_cast<const char*>(nullptr), param) == nullptr; },
         0x2000002, "File path(nullptr) is incorrect"},
        {[&] {
             return api->GetOcr()->ImageToJson(ctx, static_cast<const NQWChar*>(nullptr), param) == nullptr;
         },
         0x2000002, "File path(nullptr) is incorrect"},
        {[&] { return api->GetOcr()->ImageToJson(ctx, "/no/such.png", param) == nullptr; }, 0x2000002,
         "File path(/no/such.png) is incorrect: no such file (No such file or directory)"},
        {[&] { return api->GetOcr()->ImageToJson(ctx, ps.c_str(), param) == nullptr; }, 0x2000005,
         "Absent plugin interface, interfaceType(OCR), docType(PS)"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(cases[i].call());
        EXPECT_EQ(ctx->GetErrorCode(), cases[i].code);
        EXPECT_EQ(Message(), cases[i].message);
    }
    EXPECT_TRUE(state->calls.empty());
    (void)pdf;
}

TEST_F(FamiliesTest, APluginExceptionBecomesAnError) {
    state->throwInMetadata = true;
    EXPECT_EQ(api->GetDom()->GetMetadata(ctx, param), nullptr);
    EXPECT_EQ(ctx->GetErrorCode(), 0x2000005);
    EXPECT_EQ(Message(), "Plugin exception in NQApiDom_Proxy::GetMetadata: metadata exploded");
}

}  // namespace
