// The core component as a host sees it: loaded by Init from the library folder, reached through contexts,
// the DOM family and the document model.
#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>

#include <atomic>
#include <filesystem>
#include <cmath>
#include <thread>

#include "ofd_test_util.h"
#include "api_host.h"

using namespace ofdtest;

namespace {

// Parses JSON text. The default "{}" gives an empty object, used as empty parameters or filled
// with SetString.
NQSharedPtr<NQJson> Obj(const char* text = "{}") { return NQJsonFactory::ParseJsonString(text); }

// Each test gets the API started from its own temporary plugin folder, one context and the DOM
// interface. TearDown hands that context to apihost::Stop, so per-test cleanup of other contexts
// is the test's own job.
class OfdHost : public ::testing::Test {
protected:
    void SetUp() override {
        pluginDir = TempDir();
        // ASSERT_NO_FATAL_FAILURE ends SetUp when Start fails, and Google Test then skips the test
        // body, so null api, ctx or dom are never used.
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, pluginDir.c_str(), api));
        ctx = api->NewContext(0);
        dom = api->GetDom();
    }
    void TearDown() override { apihost::Stop(api, ctx); }

    IG_Document* OpenBytes(const ofd::Bytes& bytes) {
        // freeFlag 0: the buffer stays ours and must outlive the document.
        buffer = bytes;
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("DocType", "OFD");
        return dom->OpenFromBuffer(ctx, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, p);
    }

    ofd::Bytes SaveToMemory() {
        // The memory writer collects the whole saved package. Its bytes are copied into a vector
        // before w is destroyed, so the result does not depend on the writer.
        std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter());
        EXPECT_TRUE(dom->SaveToStream(ctx, w.get(), Obj())) << ctx->GetErrorMessage();
        return ofd::Bytes(w->GetBuffer(), w->GetBuffer() + w->GetLength());
    }

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiDom* dom = nullptr;
    std::string pluginDir;
    ofd::Bytes buffer;
};

// Describes a page by its size, its object count over all layers and its annotation count. The
// defaulted == lets EXPECT_EQ compare whole vectors before and after a save.
struct PageSummary {
    float width = 0, height = 0;
    int objects = 0, annots = 0;
    bool operator==(const PageSummary&) const = default;
};

// Counts only objects placed directly in each layer, including template layers the page lists, but
// not children of composite objects.
int CountObjects(IG_Page* page) {
    int n = 0;
    for (int l = 0; l < page->LayerCount(); ++l) n += page->Layer(l)->PageObjectCount();
    return n;
}

// Parses the document, then loads, parses and closes each page in turn, so only one page is open
// at a time. A page that fails to load is skipped, which makes the vector shorter, and the
// callers' count checks catch that.
std::vector<PageSummary> Summarise(IG_Document* doc) {
    std::vector<PageSummary> out;
    EXPECT_EQ(doc->ParseDocument(), 0);
    for (int i = 0; i < doc->PageCount(); ++i) {
        IG_Page* page = doc->LoadPage(i);
        EXPECT_NE(page, nullptr);
        if (!page) continue;
        EXPECT_TRUE(page->IsValid());
        EXPECT_EQ(page->ParseContent(), 0) << "page " << i;
        EXPECT_EQ(page->LoadAnnot(), 0);
        out.push_back({page->Width(), page->Height(), CountObjects(page), page->AnnotCount()});
        doc->ClosePage(i);
    }
    return out;
}

}  // namespace

TEST_F(OfdHost, InitRegistersTheOfdDomInterface) {
    // Support is looked up per document type: the OFD type offers metadata and stream saving,
    // while metadata for the PDF type must not be reported as supported here.
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_DOM, NQ_DOM_GETMETADATA)));
    EXPECT_TRUE(api->CheckSupportMethod(NQDOC_OFD, NQMethodCode(NQ_ITF_DOM, NQ_DOM_SAVETOSTREAM)));
    EXPECT_FALSE(api->CheckSupportMethod(NQDOC_PDF, NQMethodCode(NQ_ITF_DOM, NQ_DOM_GETMETADATA)));
}

TEST_F(OfdHost, EverySampleOpensAndEveryPageParses) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        std::string path = SamplesDir() + "/" + s.file;
        IG_Document* doc = dom->OpenFromFile(ctx, path.c_str(), Obj());
        ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
        EXPECT_EQ(doc->DocType(), NQDOC_OFD);
        // A host reads the page count straight after opening, before any explicit parse.
        EXPECT_EQ(doc->PageCount(), s.facts->GetInt("pages", -1));
        auto pages = Summarise(doc);
        EXPECT_EQ(static_cast<int>(pages.size()), s.facts->GetInt("pages", -1));
        NQSharedPtr<NQJson> meta = dom->GetMetadata(ctx, Obj());
        ASSERT_TRUE(meta) << ctx->GetErrorMessage();
        // The two defaults differ (-1 and -2), so a key missing from both the metadata and the
        // manifest cannot pass as equal.
        EXPECT_EQ(meta->GetInt("PageCount", -1), s.facts->GetInt("pages", -2));
        NQSharedPtr<NQJson> facts = s.facts->GetMember("metadata");
        // Only samples whose manifest metadata records a DocID are compared on it.
        if (facts->HasMember("DocID")) {
            EXPECT_EQ(meta->GetString("DocID", "").str(), facts->GetString("DocID", "").str());
        }
        // Only the counts of attachments are compared, not their names or data.
        EXPECT_EQ(meta->GetMember("Attachments")->Size(), s.facts->GetMember("attachments")->Size());
        NQSharedPtr<NQJson> info = dom->GetPageInfo(ctx, 0, Obj());
        ASSERT_TRUE(info);
        // The width reported by page info for page 0 must match the width the page itself gave
        // during Summarise, within a thousandth.
        EXPECT_NEAR(info->GetDouble("Width", 0), pages[0].width, 1e-3);
        // Text of every page builds; pages with text give some.
        for (int i = 0; i < doc->PageCount(); ++i) {
            IG_Page* page = doc->LoadPage(i);
            // Every page must build a text page and serialise it to JSON, including pages with no
            // text at all.
            IG_TextPage* text = page->TextPage(Obj());
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->ToJson());
            doc->ClosePage(i);
        }
        // Close ends the context's document before the next sample opens into the same context.
        EXPECT_TRUE(dom->Close(ctx));
    }
}

TEST_F(OfdHost, SaveRoundTripThroughTheDomFamily) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    // A fixed set of samples makes the round trip. Each of these names must exist in the samples
    // folder whenever the manifest does.
    for (const char* file :
         {"999.ofd", "ano.ofd", "y.ofd", "n.ofd", "20240531141733.ofd", "zc310-helloworld.ofd"}) {
        SCOPED_TRACE(file);
        std::string path = SamplesDir() + "/" + file;
        IG_Document* doc = dom->OpenFromFile(ctx, path.c_str(), Obj());
        ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
        auto before = Summarise(doc);
        NQSharedPtr<NQJson> metaBefore = dom->GetMetadata(ctx, Obj());
        // The save runs while the document is still open, right after Summarise, so the saved
        // bytes reflect the document as summarised.
        ofd::Bytes saved = SaveToMemory();
        ASSERT_TRUE(dom->Close(ctx));
        // OpenBytes keeps the saved bytes in the fixture's buffer, which outlives the reopened
        // document.
        IG_Document* again = OpenBytes(saved);
        ASSERT_NE(again, nullptr) << ctx->GetErrorMessage();
        // Page sizes, object counts and annotation counts must match page by page, and the
        // metadata must compare equal as JSON.
        EXPECT_EQ(Summarise(again), before);
        EXPECT_TRUE(dom->GetMetadata(ctx, Obj())->Equals(*metaBefore));
        ASSERT_TRUE(dom->Close(ctx));
    }
}

TEST_F(OfdHost, TextOfAPageInReadingOrder) {
    auto parts = SmallPackageParts();
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            PageXml("<ofd:TextObject ID=\"4\" Boundary=\"0 50 100 10\" Font=\"5\" Size=\"5\"><ofd:TextCode "
                    "X=\"0\" Y=\"5\" "
                    "DeltaX=\"3 3 3 3\">World</ofd:TextCode></ofd:TextObject><ofd:TextObject ID=\"7\" "
                    "Boundary=\"0 10 "
                    "100 10\" Font=\"5\" Size=\"5\"><ofd:TextCode X=\"20\" "
                    "Y=\"5\">B</ofd:TextCode><ofd:TextCode X=\"0\" "
                    "Y=\"5\">A</ofd:TextCode></ofd:TextObject>"));
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    IG_TextPage* text = page->TextPage(Obj());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText().c_str(), "AB\nWorld");
    ASSERT_EQ(text->GetRunCount(), 3);
    IG_TextRun run = text->GetRun(2);
    EXPECT_EQ(run.Line, 1);
    EXPECT_NEAR(run.Origin.x, 0, 1e-4);
    // The origin is the object's left 0 plus X 0, and its top 50 plus Y 5, which gives y 55.
    EXPECT_NEAR(run.Origin.y, 55, 1e-4);
    // The four DeltaX advances of 3 add up to 12, and the test expects the last glyph to add 2.5
    // more.
    EXPECT_NEAR(run.Bounds.right - run.Bounds.left, 12 + 2.5, 1e-3);
    // A rebuilt text page with merging asked for must give the same text as the first one.
    IG_TextPage* merged = page->TextPage(Obj("{\"ForceReparse\": true, \"IsMerge\": true}"));
    ASSERT_NE(merged, nullptr);
    EXPECT_STREQ(merged->GetText().c_str(), "AB\nWorld");
    doc->ClosePage(0);
}

TEST_F(OfdHost, RotatedGlyphColumnsReadAsLines) {
    // Two columns side by side, each a unit turned a quarter, one glyph per code: every column is a line.
    auto column = [](const std::string& id, const std::string& x, const std::vector<std::string>& glyphs) {
        // The CTM 0 1 -1 0 turns each object a quarter, so glyphs placed every 5 units along X end
        // up stacked in a column, one glyph per TextCode.
        std::string out = "<ofd:TextObject ID=\"" + id + "\" Boundary=\"" + x +
                          " 10 10 40\" CTM=\"0 1 -1 0 0 0\" Font=\"5\" Size=\"5\">";
        for (size_t i = 0; i < glyphs.size(); ++i)
            out +=
                "<ofd:TextCode X=\"" + std::to_string(5 * i) + "\" Y=\"5\">" + glyphs[i] + "</ofd:TextCode>";
        return out + "</ofd:TextObject>";
    };
    auto parts = SmallPackageParts();
    // Object 7 stands at x 25, left of object 4 at x 35. The expected text gives object 7's glyphs
    // first, then object 4's, then the row "Go" at top 80 below both.
    SetPart(
        parts, "Doc_0/Pages/Page_0/Content.xml",
        PageXml(
            column("4", "35", {"\xe7\x94\xb2", "\xe4\xb9\x99", "\xe4\xb8\x99"}) +
            column("7", "25", {"\xe4\xb8\x80", "\xe4\xba\x8c", "\xe4\xb8\x89"}) +
            "<ofd:TextObject ID=\"8\" Boundary=\"0 80 100 10\" Font=\"5\" Size=\"5\"><ofd:TextCode X=\"0\" "
            "Y=\"5\" DeltaX=\"3\">Go</ofd:TextCode></ofd:TextObject>"));
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    IG_TextPage* text = page->TextPage(Obj());
    ASSERT_NE(text, nullptr);
    // "一二三", "甲乙丙", then the row below them.
    EXPECT_STREQ(text->GetText().c_str(),
                 "\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\n\xe7\x94\xb2\xe4\xb9\x99\xe4\xb8\x99\nGo");
    doc->ClosePage(0);
}

TEST_F(OfdHost, EditsSurviveSaveAndReopen) {
    // Each TempDir call makes a new folder, so this saved file cannot clash with another test's.
    std::string dir = TempDir();
    std::string path = dir + "/edited.ofd";
    IG_Document* doc = OpenBytes(MakeZip(SmallPackageParts()));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    // Title is replaced, a custom key is added and DocID is removed; after reopening, the removed
    // key reads as an empty string.
    doc->SetMetadata("Title", "Edited");
    doc->SetMetadata("Reviewer", "Grace");
    doc->RemoveMetadata("DocID");

    // Inserted at -1 with a 100 by 80 box; the page count of 2 shows it became the second page,
    // index 1.
    IG_Page* fresh = doc->InsertPage(-1, 100, 80);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(doc->PageCount(), 2);
    IG_Layer* layer = fresh->Layer(0);
    ASSERT_NE(layer, nullptr);
    // An array description appends one object per element, a text object and then a path object,
    // so the text is object 0 of the layer.
    layer->Appearance()->FromJson(Obj(
        "[{\"Type\":\"Text\",\"FontName\":\"SimSun\",\"Size\":4,\"Text\":\"Added\",\"FillColor\":[255,0,0]},"
        "{\"Type\":\"Path\",\"AbbreviatedData\":\"M 0 0 L 10 10 "
        "C\",\"LineWidth\":0.5,\"StrokeColor\":[0,0,255]}]"));
    // Both objects from the array must have been added to the new layer.
    ASSERT_EQ(layer->PageObjectCount(), 2);
    unsigned int textId = layer->PageObject(0)->ID();
    EXPECT_EQ(layer->PageObject(0)->Type(), G_PageObjText);
    // The JSON description's Creator, Remark and Parameters are read back after the save, along
    // with the subtype "Note".
    IG_Annot* annot =
        fresh->InsertAnnot(G_AnnotLink, CCA_String("Note"), -1, false,
                           Obj("{\"Creator\":\"tests\",\"Remark\":\"see\",\"Parameters\":{\"k\":\"v\"}}"));
    ASSERT_NE(annot, nullptr);
    annot->SetBoundary(CCA_GRect(10, 10, 30, 20));
    unsigned int freshId = fresh->PageID();
    // The new page is closed by its current index before the original page is loaded and the two
    // are swapped.
    doc->ClosePage(fresh->PageIndex());

    // The original page loses its path.
    IG_Page* first = doc->LoadPage(0);
    ASSERT_EQ(first->ParseContent(), 0);
    ASSERT_EQ(CountObjects(first), 2);
    // Removes the object at index 1, the path, so the original page keeps only its text; after the
    // swap it becomes page 1 with one object.
    EXPECT_TRUE(first->Layer(0)->RemovePageObject(1));
    doc->ClosePage(0);
    // After the swap the new page comes first, so the reopened page 0 must carry freshId and width
    // 100.
    ASSERT_TRUE(doc->SwapPage(0, 1));

    // SaveAs writes to path, and Close drops the document so the file is read afresh from disk.
    ASSERT_TRUE(dom->SaveAs(ctx, path.c_str(), Obj())) << ctx->GetErrorMessage();
    ASSERT_TRUE(dom->Close(ctx));

    IG_Document* again = dom->OpenFromFile(ctx, path.c_str(), Obj());
    ASSERT_NE(again, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(again->ParseDocument(), 0);
    EXPECT_STREQ(again->Metadata("Title").c_str(), "Edited");
    EXPECT_STREQ(again->Metadata("Reviewer").c_str(), "Grace");
    EXPECT_STREQ(again->Metadata("DocID").c_str(), "");
    ASSERT_EQ(again->PageCount(), 2);
    IG_Page* p0 = again->LoadPage(0);
    EXPECT_EQ(p0->PageID(), freshId);
    EXPECT_FLOAT_EQ(p0->Width(), 100);
    ASSERT_EQ(p0->ParseContent(), 0);
    ASSERT_EQ(CountObjects(p0), 2);
    IG_PageObject* text = p0->Layer(0)->PageObject(textId);
    ASSERT_NE(text, nullptr);
    NQSharedPtr<NQJson> tj = text->ToJson();
    EXPECT_STREQ(tj->GetString("Text", "").c_str(), "Added");
    EXPECT_STREQ(tj->GetString("FontName", "").c_str(), "SimSun");
    // The new page's text is only "Added", because the path object adds no text.
    EXPECT_STREQ(p0->TextPage(Obj())->GetText().c_str(), "Added");
    ASSERT_EQ(p0->LoadAnnot(), 0);
    ASSERT_EQ(p0->AnnotCount(), 1);
    IG_Annot* a = p0->Annot(0);
    EXPECT_EQ(a->Type(), G_AnnotLink);
    EXPECT_STREQ(a->SubType().c_str(), "Note");
    EXPECT_STREQ(a->Creator().c_str(), "tests");
    EXPECT_STREQ(a->Remark().c_str(), "see");
    // The boundary was set with CCA_GRect(10, 10, 30, 20), and its third argument must read back
    // as the right edge, 30.
    EXPECT_FLOAT_EQ(a->Boundary().right, 30);
    CCA_String v;
    EXPECT_TRUE(a->Parameters().Lookup("k", v));
    EXPECT_STREQ(v.c_str(), "v");
    again->ClosePage(0);
    IG_Page* p1 = again->LoadPage(1);
    ASSERT_EQ(p1->ParseContent(), 0);
    EXPECT_EQ(CountObjects(p1), 1);
    again->ClosePage(1);

    // Saving over the file the document came from.
    again->SetMetadata("Title", "Twice");
    // Save with no path writes over the file the document was last opened from, so the third open
    // must see the Title "Twice".
    ASSERT_TRUE(dom->Save(ctx, Obj())) << ctx->GetErrorMessage();
    ASSERT_TRUE(dom->Close(ctx));
    IG_Document* third = dom->OpenFromFile(ctx, path.c_str(), Obj());
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->Metadata("Title").c_str(), "Twice");
}

TEST_F(OfdHost, CreateExtractAndMerge) {
    std::string dir = TempDir();
    std::string created = dir + "/new.ofd";
    // The document is created at a path and parsed before use; a new document has no pages.
    IG_Document* doc = dom->CreateDocument(ctx, created.c_str(), Obj());
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    EXPECT_EQ(doc->PageCount(), 0);
    IG_Page* page = doc->InsertPage(0, 210, 297);
    ASSERT_NE(page, nullptr);
    doc->ClosePage(0);
    // Save, not SaveAs, writes the new document to the path given at creation.
    ASSERT_TRUE(dom->Save(ctx, Obj())) << ctx->GetErrorMessage();
    ASSERT_TRUE(dom->Close(ctx));
    IG_Document* reopened = dom->OpenFromFile(ctx, created.c_str(), Obj());
    ASSERT_NE(reopened, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(reopened->ParseDocument(), 0);
    EXPECT_EQ(reopened->PageCount(), 1);
    ASSERT_TRUE(dom->Close(ctx));

    // Extract pages 1 and 0 (in that order) of a three-page source held by another context.
    INQApiContext* other = api->NewContext(0);
    auto parts = SmallPackageParts();
    // Pages 8 and 9 share one content part with a 100 by 100 area. Extracting indexes [1, 0]
    // therefore yields page 8 (width 100) first and the original page 2, with its two objects,
    // second.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/><ofd:Page ID=\"8\" "
                        "BaseLoc=\"Pages/Page_1/Content.xml\"/><ofd:Page ID=\"9\" "
                        "BaseLoc=\"Pages/Page_1/Content.xml\"/>"));
    SetPart(parts, "Doc_0/Pages/Page_1/Content.xml", PageXml("", "0 0 100 100"));
    ofd::Bytes source = MakeZip(parts);
    NQSharedPtr<NQJson> p = Obj();
    p->SetString("DocType", "OFD");
    // The source stays open in its own context while ctx opens and closes its documents. Its bytes
    // live in the local source, which outlives the other context's Close at the end.
    IG_Document* src = other->OpenFromBuffer(source.data(), static_cast<uint32_t>(source.size()), 0, p);
    ASSERT_NE(src, nullptr) << other->GetErrorMessage();
    IG_Document* extracted = dom->ExtractDocument(ctx, src, Obj("{\"PageIndexes\": [1, 0]}"));
    ASSERT_NE(extracted, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(extracted->ParseDocument(), 0);
    ASSERT_EQ(extracted->PageCount(), 2);
    // The page is loaded and closed again before Summarise, which loads every page itself.
    EXPECT_FLOAT_EQ(extracted->LoadPage(0)->Width(), 100);
    extracted->ClosePage(0);
    EXPECT_EQ(Summarise(extracted)[1].objects, 2);
    EXPECT_STREQ(extracted->Metadata("Title").c_str(), "Small");

    // Merge appends the source's pages.
    ASSERT_EQ(extracted->MergeDocument(src, NQSharedPtr<const NQJson>(), nullptr), 0);
    EXPECT_EQ(extracted->PageCount(), 5);
    auto merged = Summarise(extracted);
    EXPECT_EQ(merged[2].objects, 2);
    ofd::Bytes saved = SaveToMemory();
    ASSERT_TRUE(dom->Close(ctx));
    IG_Document* fromSaved = OpenBytes(saved);
    ASSERT_NE(fromSaved, nullptr) << ctx->GetErrorMessage();
    // Saving and reopening must give exactly the merged summaries.
    EXPECT_EQ(Summarise(fromSaved), merged);
    ASSERT_TRUE(dom->Close(ctx));

    // Index 7 is beyond the source's three pages: extraction gives nullptr and an "out of range"
    // message on ctx.
    EXPECT_EQ(dom->ExtractDocument(ctx, src, Obj("{\"PageIndexes\": [7]}")), nullptr);
    EXPECT_NE(std::string(ctx->GetErrorMessage()).find("out of range"), std::string::npos);
    // The second context is closed and destroyed here, since TearDown only hands ctx to Stop.
    other->Close();
    api->DestroyContext(other);
}

TEST_F(OfdHost, BrokenInputIsRefusedWithAMessage) {
    struct Case {
        const char* name;
        ofd::Bytes bytes;
        const char* message;
    };
    auto noOfd = SmallPackageParts();
    DropPart(noOfd, "OFD.xml");
    auto noRoot = SmallPackageParts();
    SetPart(noRoot, "OFD.xml", OfdXml(""));
    ofd::Bytes good = MakeZip(SmallPackageParts());
    // Each case names text expected inside the message: the missing OFD.xml part, the missing
    // DocRoot element, and a ZIP cut to half its length.
    std::vector<Case> cases = {
        {"no OFD.xml", MakeZip(noOfd), "OFD.xml"},
        {"no DocRoot", MakeZip(noRoot), "DocRoot"},
        {"cut short", ofd::Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
         "ZIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenBytes(c.bytes), nullptr);
        // All three refusals share NQ_ERR_PARSE_DOCUMENT; only the message tells them apart.
        EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_PARSE_DOCUMENT);
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find(c.message), std::string::npos)
            << ctx->GetErrorMessage();
    }
    // Cut-short copies of every sample, through the DOM family.
    for (const Sample& s : Samples()) {
        ofd::Bytes full = ReadSample(s.file);
        // Each sample is cut at a third and one byte short of its end, and every cut copy must be
        // refused with a non-empty message.
        for (size_t cut : {full.size() / 3, full.size() - 1}) {
            SCOPED_TRACE(s.file + " cut at " + std::to_string(cut));
            EXPECT_EQ(OpenBytes(ofd::Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut))),
                      nullptr);
            EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_PARSE_DOCUMENT);
            EXPECT_STRNE(ctx->GetErrorMessage(), "");
        }
    }
    // A page that cannot be parsed reports its code; the document stays usable.
    auto badPage = SmallPackageParts();
    // Only the page content is broken, so the document opens and parses, and the error shows only
    // when that page's content is parsed.
    SetPart(badPage, "Doc_0/Pages/Page_0/Content.xml", "not xml");
    IG_Document* doc = OpenBytes(MakeZip(badPage));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ParseContent(), NQ_ERR_PARSE_PAGE);
    doc->ClosePage(0);
    // The package has one page, so asking for page 5 gives no page info.
    EXPECT_FALSE(dom->GetPageInfo(ctx, 5, Obj()));
}

TEST_F(OfdHost, NavigationSignaturesAndAttachmentsOfSamples) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    // Outlines with go-to actions whose destinations resolve to page indices.
    IG_Document* z = dom->OpenFromFile(ctx, (SamplesDir() + "/z.ofd").c_str(), Obj());
    ASSERT_NE(z, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(z->ParseDocument(), 0);
    G_TreeNode* outlines = z->Outlines();
    ASSERT_NE(outlines, nullptr);
    ASSERT_EQ(outlines->SubNodeCount(), 5);
    // dynamic_cast checks the node data and action types, so a different kind fails the test
    // instead of being misread.
    auto* item = dynamic_cast<G_OutlineItem*>(outlines->SubNode(2)->NodeData());
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->actions.GetSize(), 1);
    auto* go = dynamic_cast<G_ActionGoto*>(item->actions[0]);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->dest->pageIndex, 1);
    EXPECT_EQ(go->eventType, G_Action::CLICK);
    EXPECT_GE(z->Fonts().GetSize(), 1);
    ASSERT_TRUE(dom->Close(ctx));

    // An e-invoice: signature with its stamp, custom tags, an attachment.
    IG_Document* inv = dom->OpenFromFile(ctx, (SamplesDir() + "/999.ofd").c_str(), Obj());
    ASSERT_NE(inv, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(inv->ParseDocument(), 0);
    EXPECT_EQ(inv->SignatureCount(), 1);
    IG_Page* p0 = inv->LoadPage(0);
    CCA_ArrayTemplate<IG_Annot*> stamps;
    // The stamps are asked for by page ID, not by page index.
    inv->SignatureAnnots(p0->PageID(), stamps);
    ASSERT_EQ(stamps.GetSize(), 1);
    EXPECT_TRUE(stamps[0]->IsSignature());
    EXPECT_EQ(stamps[0]->Type(), G_AnnotSeal);
    EXPECT_GT(stamps[0]->Boundary().Width(), 0);
    ASSERT_EQ(p0->ParseContent(), 0);
    IG_PageObject* first = p0->Layer(0)->PageObject(0);
    ASSERT_NE(first, nullptr);
    // Looking an object up by its own ID returns the same pointer, and an ID not on the page gives
    // nullptr.
    EXPECT_EQ(p0->PageObjectByID(first->ID()), first);
    EXPECT_EQ(p0->PageObjectByID(0xFFFFFFF0u), nullptr);
    inv->ClosePage(0);
    EXPECT_GE(inv->CustomTagsCount(), 1);
    ASSERT_NE(inv->CustomTag(0), nullptr);
    EXPECT_GT(inv->CustomTag(0)->SubNodeCount(), 0);
    auto atts = inv->Attachments();
    ASSERT_EQ(atts.GetSize(), 1);
    EXPECT_STREQ(atts[0].name.c_str(), "original_invoice");
    std::unique_ptr<ICA_StreamWriter> w(ICA_StreamWriter::CreateMemoryStreamWriter());
    ASSERT_TRUE(inv->ReadAttachment(atts[0].attachID, w.get()));
    std::string xml(reinterpret_cast<const char*>(w->GetBuffer()), static_cast<size_t>(w->GetLength()));
    EXPECT_NE(xml.find("<"), std::string::npos);
    // An unknown attachment ID reads nothing and returns false.
    EXPECT_FALSE(inv->ReadAttachment(12345678, w.get()));

    // Attachments added and removed through the document model survive a save.
    const uint8_t bytes[] = {'h', 'i'};
    // AddAttachment returns the new attachment's ID, with 0 meaning failure. The original
    // attachment is removed, so after the save only the added one remains.
    unsigned int added = inv->AddAttachment(CCA_String("note.txt"), CCA_String("txt"), bytes, 2);
    ASSERT_NE(added, 0u);
    EXPECT_TRUE(inv->RemoveAttachment(atts[0].attachID));
    ofd::Bytes saved = SaveToMemory();
    ASSERT_TRUE(dom->Close(ctx));
    IG_Document* again = OpenBytes(saved);
    ASSERT_NE(again, nullptr) << ctx->GetErrorMessage();
    auto after = again->Attachments();
    ASSERT_EQ(after.GetSize(), 1);
    EXPECT_STREQ(after[0].name.c_str(), "note.txt");
    std::unique_ptr<ICA_StreamWriter> w2(ICA_StreamWriter::CreateMemoryStreamWriter());
    ASSERT_TRUE(again->ReadAttachment(added, w2.get()));
    EXPECT_EQ(w2->GetLength(), 2);
    // Changing attachments must leave the signature count at 1 after the reopen.
    EXPECT_EQ(again->SignatureCount(), 1);
}

// Attachment records give the size of the data (kilobytes), whatever the file declares; an attachment
// added (or copied by a merge) declares its true size.
TEST_F(OfdHost, AttachmentSizesAreTheSizeOfTheData) {
    auto parts = SmallPackageParts();
    // "zero" declares size 0 but has 3072 bytes, "huge" declares 99999 but has 512, and "gone"
    // declares 7 with no c.bin part. Counted in kilobytes of 1024 bytes, the data give 3.0, 0.5
    // and 0.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>", "",
                        "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>"));
    SetPart(
        parts, "Doc_0/Attachs/Attachments.xml",
        "<ofd:Attachments xmlns:ofd=\"http://www.ofdspec.org/2016\">"
        "<ofd:Attachment ID=\"30\" Name=\"zero\" Format=\"bin\" Size=\"0\"><ofd:FileLoc>a.bin</ofd:FileLoc>"
        "</ofd:Attachment><ofd:Attachment ID=\"31\" Name=\"huge\" Size=\"99999\"><ofd:FileLoc>b.bin"
        "</ofd:FileLoc></ofd:Attachment><ofd:Attachment ID=\"32\" Name=\"gone\" Size=\"7\"><ofd:FileLoc>"
        "c.bin</ofd:FileLoc></ofd:Attachment></ofd:Attachments>");
    SetPart(parts, "Doc_0/Attachs/a.bin", std::string(3072, 'a'));
    SetPart(parts, "Doc_0/Attachs/b.bin", std::string(512, 'b'));
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    auto atts = doc->Attachments();
    ASSERT_EQ(atts.GetSize(), 3);
    EXPECT_FLOAT_EQ(atts[0].size, 3.0f);
    EXPECT_FLOAT_EQ(atts[1].size, 0.5f);
    EXPECT_FLOAT_EQ(atts[2].size, 0.0f) << "no data, no size";

    std::string data(2048, 'n');
    // 2048 bytes of data give a size of 2.0.
    unsigned int added = doc->AddAttachment(CCA_String("note.txt"), CCA_String("txt"),
                                            reinterpret_cast<const uint8_t*>(data.data()), 2048);
    ASSERT_NE(added, 0u);
    EXPECT_FLOAT_EQ(doc->Attachments()[3].size, 2.0f);
    ofd::Bytes saved = SaveToMemory();
    std::string error;
    auto written = Open(saved, &error);
    ASSERT_TRUE(written) << error;
    // Read through ofd::Package, the saved file shows the sizes it declares, and the added
    // attachment declares its true 2.0.
    std::vector<ofd::Attachment> declared = written->Doc(0)->Attachments();
    ASSERT_EQ(declared.size(), 4u);
    EXPECT_DOUBLE_EQ(declared[3].sizeKB, 2.0);

    // A merge copies the attachments with the sizes of their data.
    auto target = ofd::Package::Create({});
    ASSERT_TRUE(target->Doc(0)->AppendPagesFrom(*written->Doc(0), {0}, &error)) << error;
    auto merged = Reopen(*target);
    std::vector<ofd::Attachment> copies = merged->Doc(0)->Attachments();
    ASSERT_EQ(copies.size(), 3u) << "the attachment without data is not copied (with a warning)";
    EXPECT_DOUBLE_EQ(copies[0].sizeKB, 3.0);
    EXPECT_DOUBLE_EQ(copies[1].sizeKB, 0.5);
    EXPECT_DOUBLE_EQ(copies[2].sizeKB, 2.0);
}

TEST_F(OfdHost, LayersObjectsAndBadArguments) {
    auto parts = SmallPackageParts();
    // Template page 30 is declared in CommonData and referenced by the page, so the page has two
    // layers, the template's first.
    SetPart(parts, "Doc_0/Document.xml",
            DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>",
                        "<ofd:TemplatePage ID=\"30\" BaseLoc=\"Tpl.xml\"/>"));
    SetPart(parts, "Doc_0/Tpl.xml",
            "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Content><ofd:Layer "
            "ID=\"31\"><ofd:PathObject "
            "ID=\"32\" Boundary=\"0 0 5 5\"/></ofd:Layer></ofd:Content></ofd:Page>");
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:Template "
            "TemplateID=\"30\"/><ofd:Content><ofd:Layer "
            "ID=\"3\"><ofd:TextObject ID=\"4\" Boundary=\"10 10 100 20\" Font=\"5\" Size=\"5\"><ofd:TextCode "
            "X=\"0\" "
            "Y=\"5\">Hi</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>");
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    EXPECT_EQ(doc->TemplatePageCount(), 1);
    // The template declares no Type attribute, and the test expects "Background" to be reported
    // for it.
    EXPECT_STREQ(doc->TemplatePageType(30).c_str(), "Background");
    IG_Page* page = doc->LoadPage(0);
    ASSERT_EQ(page->ParseContent(), 0);
    ASSERT_EQ(page->LayerCount(), 2) << "the template's layer, then the page's";
    EXPECT_EQ(page->TemplatePageCount(), 1);
    EXPECT_EQ(page->TemplatePageID(0), 30u);
    EXPECT_FALSE(page->RemoveLayer(0)) << "template layers are shared and not removed through a page";
    IG_Layer* added = page->InsertLayer(-1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(page->LayerCount(), 3);
    // Unknown and SVG kinds cannot be inserted: the call returns nullptr and adds nothing.
    EXPECT_EQ(added->InsertPageObject(G_PageObjUnknown, -1, false), nullptr);
    EXPECT_EQ(added->InsertPageObject(G_PageObjSVG, -1, false), nullptr);

    // Wrong JSON types and absurd values leave a valid object.
    IG_PageObject* text = page->Layer(1)->PageObject(0);
    ASSERT_NE(text, nullptr);
    // Every member has a wrong type or an absurd value. After this, a null description and an
    // array, the object must still report Type "Text" and a positive Size.
    text->FromJson(Obj(
        "{\"Boundary\":\"x\",\"CTM\":[1,2],\"Size\":-5,\"Text\":5,\"TextCodes\":\"x\",\"FillColor\":\"red\","
        "\"LineWidth\":1e300,\"Alpha\":9999,\"Font\":\"five\",\"Visible\":\"no\"}"));
    text->FromJson(NQSharedPtr<const NQJson>());
    text->FromJson(Obj("[1,2]"));
    NQSharedPtr<NQJson> j = text->ToJson();
    EXPECT_STREQ(j->GetString("Type", "").c_str(), "Text");
    EXPECT_GT(j->GetDouble("Size", 0), 0);
    IG_PageObject* path = added->InsertPageObject(G_PageObjPath, 0, false);
    ASSERT_NE(path, nullptr);
    // The path data stops at the first token that does not parse, so "M 0 0 L x y" keeps "M 0 0".
    path->FromJson(Obj("{\"AbbreviatedData\":\"M 0 0 L x y\",\"Rule\":\"Even-Odd\"}"));
    EXPECT_STREQ(path->ToJson()->GetString("AbbreviatedData", "?").c_str(), "M 0 0");
    // The last argument true makes a run-time object. It takes a ResourceID, but it is not saved,
    // as the reopen below shows.
    IG_PageObject* runtime = added->InsertPageObject(G_PageObjImage, -1, true);
    ASSERT_NE(runtime, nullptr);
    runtime->FromJson(Obj("{\"ResourceID\": 77}"));
    EXPECT_EQ(runtime->ToJson()->GetUInt("ResourceID", 0), 77u);
    // A description that is not an array adds nothing: the layer keeps the path and the run-time
    // image.
    added->Appearance()->FromJson(Obj("{\"not\":\"an array\"}"));
    EXPECT_EQ(added->PageObjectCount(), 2);
    CCA_ArrayTemplate<IG_PageObject*> hits;
    // Point 20 15 lies inside text object 4's boundary 10 10 100 20, and filtering by the text
    // type gives that single hit.
    page->PageObjectsByPoint(hits, CCA_GPoint(20, 15), G_PageObjText, Obj());
    EXPECT_EQ(hits.GetSize(), 1);
    CCA_ArrayTemplate<unsigned int> ids;
    // The rectangle 0 0 50 50 overlaps only the one text object, so one ID comes back.
    page->SelectTextObjectIDs(CCA_GRect(0, 0, 50, 50), ids);
    EXPECT_EQ(ids.GetSize(), 1);
    doc->ClosePage(0);

    // The run-time object is not saved; the path is.
    ofd::Bytes saved = SaveToMemory();
    // A null writer, and null data with a size of 5, are refused with false and ID 0.
    EXPECT_EQ(doc->ReadAttachment(1, nullptr), false);
    EXPECT_EQ(doc->AddAttachment(CCA_String("x"), CCA_String(""), nullptr, 5), 0u);
    ASSERT_TRUE(dom->Close(ctx));
    IG_Document* again = OpenBytes(saved);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->ParseDocument(), 0);
    IG_Page* p = again->LoadPage(0);
    ASSERT_EQ(p->ParseContent(), 0);
    // The added layer survives the save and holds only the path, since the run-time image is not
    // written.
    ASSERT_EQ(p->LayerCount(), 3);
    EXPECT_EQ(p->Layer(2)->PageObjectCount(), 1);
    again->ClosePage(0);
    ASSERT_TRUE(dom->Close(ctx));
    // After Close the context has no document, so metadata requests fail with NQ_ERR_DOC_NOT_OPEN.
    EXPECT_FALSE(dom->GetMetadata(ctx, Obj()));
    EXPECT_EQ(ctx->GetErrorCode(), NQ_ERR_DOC_NOT_OPEN);
}

TEST_F(OfdHost, PagesOfOneDocumentFromSeveralThreads) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    IG_Document* doc = dom->OpenFromFile(ctx, (SamplesDir() + "/doc1File.ofd").c_str(), Obj());
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    doc->SetMaxCacheCount(50);  // pages go in and out of the cache while the threads run
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int i = t; i < doc->PageCount(); i += 4) {  // each thread its own pages
                    IG_Page* page = doc->LoadPage(i);
                    // Failures are counted in an atomic rather than asserted inside the threads,
                    // and the count is checked once after all of them have joined.
                    if (!page || page->ParseContent() != 0 || !page->TextPage(Obj()) || page->Width() <= 0)
                        ++failures;
                    doc->ClosePage(i);
                }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

namespace {

std::string ImageJson(const std::string& members) {
    // Every image gets the Boundary left 10, top 20, right 50, bottom 60, a 40 by 40 box; extra
    // members are added inside the same object.
    return "{\"Type\":\"Image\",\"Boundary\":{\"Left\":10,\"Top\":20,\"Right\":50,\"Bottom\":60}" +
           (members.empty() ? "" : "," + members) + "}";
}

// The layer of the one A4 page of a new document; null (with test failures) when any step fails.
IG_Appearance* NewPage(INQApiDom* dom, INQApiContext* ctx, IG_Document*& doc) {
    // Each call makes a new folder, creates the document there and appends one 210 by 297 page.
    std::string path = TempDir() + "/new.ofd";
    doc = dom->CreateDocument(ctx, path.c_str(), Obj());
    EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
    IG_Page* page = doc ? doc->InsertPage(-1, 210, 297) : nullptr;
    EXPECT_NE(page, nullptr);
    // Gives null when the page or its first layer is missing, so callers assert on the result.
    return page && page->LayerCount() > 0 ? page->Layer(0)->Appearance() : nullptr;
}

// The saved package has no picture, no resource part and no resource file.
void ExpectNoPicture(const ofd::Bytes& saved) {
    std::string error;
    auto pkg = Open(saved, &error);
    ASSERT_TRUE(pkg) << error;
    // Three places are checked: the media map, the resource parts list, and any entry name
    // containing "/Res/".
    EXPECT_TRUE(pkg->Doc(0)->Res().media.empty());
    EXPECT_TRUE(pkg->Doc(0)->Res().parts.empty());
    for (const std::string& n : pkg->Names()) EXPECT_EQ(n.find("/Res/"), std::string::npos) << n;
}

// A JPEG as far as the signature goes: enough for a resource, which the core never decodes.
ofd::Bytes JpegLike() {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0xFF, 0xD9};
}

}  // namespace

TEST_F(OfdHost, ImageDataBecomesAPictureThatSurvivesSave) {
    IG_Document* doc = nullptr;
    IG_Appearance* a = NewPage(dom, ctx, doc);
    ASSERT_NE(a, nullptr);
    std::string png = Base64(TinyPng());
    // The PNG goes in as base64 Data, and the object gets a new picture resource whose ID is read
    // back as ResourceID.
    a->FromJson(Obj(("[" + ImageJson("\"Format\":\"PNG\",\"Data\":\"" + png + "\"") + "]").c_str()));
    ASSERT_EQ(a->PageObjectCount(), 1);
    IG_PageObject* image = a->PageObject(0);
    uint32_t picture = image->ToJson()->GetUInt("ResourceID", 0);
    EXPECT_GT(picture, image->ID()) << "a new ID above the object's";
    // Data beside a ResourceID that names a picture adds nothing.
    image->FromJson(
        Obj(("{\"ResourceID\":" + std::to_string(picture) + ",\"Data\":\"" + png + "\"}").c_str()));
    EXPECT_EQ(image->ToJson()->GetUInt("ResourceID", 0), picture);
    // A mislabelled picture keeps the format of its bytes.
    IG_PageObject* second = a->InsertPageObject(G_PageObjImage, -1, false);
    ASSERT_NE(second, nullptr);
    // JPEG-like bytes labelled PNG, with the CTM 20 0 0 10 given explicitly.
    second->FromJson(
        Obj(ImageJson("\"Format\":\"PNG\",\"CTM\":[20,0,0,10,0,0],\"Data\":\"" + Base64(JpegLike()) + "\"")
                .c_str()));
    uint32_t jpeg = second->ToJson()->GetUInt("ResourceID", 0);
    // The second picture gets its own resource with a larger ID than the first.
    EXPECT_GT(jpeg, picture);
    doc->ClosePage(0);
    ofd::Bytes saved = SaveToMemory();
    ASSERT_TRUE(dom->Close(ctx));

    IG_Document* again = OpenBytes(saved);
    ASSERT_NE(again, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(again->ParseDocument(), 0);
    IG_Page* p = again->LoadPage(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->ParseContent(), 0);
    ASSERT_EQ(p->Layer(0)->PageObjectCount(), 2);
    NQSharedPtr<NQJson> j = p->Layer(0)->PageObject(0)->ToJson();
    EXPECT_STREQ(j->GetString("Type", "").c_str(), "Image");
    EXPECT_EQ(j->GetUInt("ResourceID", 0), picture);
    auto ctm = [](const NQSharedPtr<NQJson>& o) {
        std::vector<double> v;
        NQSharedPtr<NQJson> m = o->GetMember("CTM");
        for (int i = 0; m && i < m->Size(); ++i) v.push_back(m->GetDoubleAt(i));
        return v;
    };
    // The boundary spans 10 to 50 and 20 to 60, so an image placed without a CTM is scaled by 40
    // in both directions.
    EXPECT_EQ(ctm(j), (std::vector<double>{40, 0, 0, 40, 0, 0}))
        << "placed without a CTM, it fills its Boundary";
    NQSharedPtr<NQJson> j2 = p->Layer(0)->PageObject(1)->ToJson();
    EXPECT_EQ(j2->GetUInt("ResourceID", 0), jpeg);
    EXPECT_EQ(ctm(j2), (std::vector<double>{20, 0, 0, 10, 0, 0})) << "a CTM given is kept";
    again->ClosePage(0);
    ASSERT_TRUE(dom->Close(ctx));

    // The resources resolve to the very bytes, read back from the saved package.
    std::string error;
    auto pkg = Open(saved, &error);
    ASSERT_TRUE(pkg) << error;
    const ofd::Resources& res = pkg->Doc(0)->Res();
    // Exactly two media resources are expected: one for each picture added.
    ASSERT_EQ(res.media.size(), 2u);
    struct Expect {
        uint32_t id;
        const char* format;
        const char* extension;
        ofd::Bytes bytes;
    };
    for (const Expect& e :
         {Expect{picture, "PNG", ".png", TinyPng()}, Expect{jpeg, "JPEG", ".jpg", JpegLike()}}) {
        ASSERT_TRUE(res.media.count(e.id)) << e.id;
        const ofd::MediaRes& m = res.media.at(e.id);
        EXPECT_EQ(m.type, "Image");
        EXPECT_EQ(m.format, e.format);
        EXPECT_TRUE(m.file.ends_with(e.extension)) << m.file;
        ofd::Bytes data;
        ASSERT_TRUE(pkg->Read(m.file, data, &error)) << error;
        EXPECT_EQ(data, e.bytes);
    }
    // The document's MaxUnitId must cover the largest ID given out, the JPEG's.
    EXPECT_GE(pkg->Doc(0)->MaxUnitId(), jpeg);
}

TEST_F(OfdHost, BadImageDataAddsNothing) {
    IG_Document* doc = nullptr;
    IG_Appearance* a = NewPage(dom, ctx, doc);
    ASSERT_NE(a, nullptr);
    std::string text = Base64(ofd::Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'});
    // Each case puts bad Data, or a bad companion member, on an image. The object is still made,
    // with ResourceID 0.
    const std::pair<const char*, std::string> cases[] = {
        {"invalid character", "\"Data\":\"iVBO!w0KGgo=\""},
        {"padding inside", "\"Data\":\"iVBORw0KGgo=AA==\""},
        {"unpadded", "\"Data\":\"iVBORw0KGgo\""},
        {"line break", "\"Data\":\"iVBORw0K\\nGgoA\""},
        {"not an image", "\"Data\":\"" + text + "\""},
        {"empty", "\"Data\":\"\""},
        {"number", "\"Data\":42"},
        {"null", "\"Data\":null"},
        {"array", "\"Data\":[137,80,78,71]"},
        {"unknown resource and bad data", "\"ResourceID\":999,\"Data\":\"@@@@\""},
    };
    for (const auto& [name, members] : cases) {
        IG_PageObject* image = a->InsertPageObject(G_PageObjImage, -1, false);
        ASSERT_NE(image, nullptr) << name;
        image->FromJson(Obj(ImageJson(members).c_str()));
        NQSharedPtr<NQJson> j = image->ToJson();
        EXPECT_EQ(j->GetUInt("ResourceID", 0), 0u) << name;
        // The other members still apply.
        EXPECT_FLOAT_EQ(j->GetMember("Boundary")->GetFloat("Left", 0), 10) << name;
    }
    doc->ClosePage(0);
    // After all the cases, the saved package must hold no picture at all.
    ExpectNoPicture(SaveToMemory());
}

TEST_F(OfdHost, ImageDataAboveTheEntryLimitIsRefused) {
    // MaxEntrySize is set one byte below the PNG's size, so its decoded data is too large and no
    // resource is made.
    ASSERT_TRUE(api->GetConfig()->SetInt("ofdcore/MaxEntrySize", static_cast<int>(TinyPng().size()) - 1));
    IG_Document* doc = nullptr;
    IG_Appearance* a = NewPage(dom, ctx, doc);
    ASSERT_NE(a, nullptr);
    a->FromJson(Obj(("[" + ImageJson("\"Data\":\"" + Base64(TinyPng()) + "\"") + "]").c_str()));
    ASSERT_EQ(a->PageObjectCount(), 1);
    EXPECT_EQ(a->PageObject(0)->ToJson()->GetUInt("ResourceID", 0), 0u);
    doc->ClosePage(0);
    ExpectNoPicture(SaveToMemory());
}

TEST_F(OfdHost, APageWeighsItsUnitsByOneRuleThroughParseAndEdits) {
    // One composite object whose unit holds a path: two graphic units, counted the same way after the
    // parse and after an object is added and removed again.
    auto parts = SmallPackageParts();
    // Composite unit 9 holds one path, and page object 11 refers to unit 9, so the page weighs two
    // units.
    SetPart(
        parts, "Doc_0/PublicRes.xml",
        "<ofd:Res xmlns:ofd=\"x\"><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"9\" Width=\"5\" "
        "Height=\"5\"><ofd:Content><ofd:PathObject ID=\"10\" Boundary=\"0 0 5 5\"/></ofd:Content>"
        "</ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>");
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            PageXml("<ofd:CompositeObject ID=\"11\" Boundary=\"0 0 5 5\" ResourceID=\"9\"/>"));
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ParseContent(), 0);
    int parsed = page->ParsedObjCount();
    EXPECT_EQ(parsed, 2);
    IG_Appearance* appearance = page->Layer(0)->Appearance();
    // Inserting a run-time path raises the count by one, and removing it lowers the count back to
    // the parsed value.
    IG_PageObject* added = appearance->InsertPageObject(G_PageObjPath, -1, true);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(page->ParsedObjCount(), parsed + 1);
    EXPECT_TRUE(page->RemovePageObject(added));
    EXPECT_EQ(page->ParsedObjCount(), parsed);
    doc->ClosePage(0);
}

TEST_F(OfdHost, APageThatDoesNotParseGivesTheComponentsReason) {
    auto parts = SmallPackageParts();
    // Unit 9's content is a composite object that refers to unit 9 itself, so parsing must stop
    // with NQ_ERR_PARSE_PAGE and a reason mentioning that.
    SetPart(
        parts, "Doc_0/PublicRes.xml",
        "<ofd:Res xmlns:ofd=\"x\"><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"9\" Width=\"5\" "
        "Height=\"5\"><ofd:Content><ofd:CompositeObject ID=\"10\" Boundary=\"0 0 5 5\" ResourceID=\"9\"/>"
        "</ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>");
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml",
            PageXml("<ofd:CompositeObject ID=\"11\" Boundary=\"0 0 5 5\" ResourceID=\"9\"/>"));
    IG_Document* doc = OpenBytes(MakeZip(parts));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ParseContent(), NQ_ERR_PARSE_PAGE);
    EXPECT_NE(std::string(IG_FailureReason()).find("refers to itself"), std::string::npos)
        << IG_FailureReason();
    // The reason is cleared before the second parse, so a reason seen afterwards must come from
    // the page's stored result.
    IG_SetFailureReason(nullptr);
    // The result is sticky, and so is its reason.
    EXPECT_EQ(page->ParseContent(), NQ_ERR_PARSE_PAGE);
    EXPECT_NE(std::string(IG_FailureReason()).find("refers to itself"), std::string::npos);
    doc->ClosePage(0);
}

TEST_F(OfdHost, AnnotationsListedPageByPageAreEditedWhereTheyLive) {
    // 40 pages, each with two annotations sharing one ID.
    IG_Document* doc = OpenBytes(AnnotatedPages(40));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    // Every page lists its annotations and is closed again, as a count over the document does.
    for (int i = 0; i < doc->PageCount(); ++i) {
        IG_Page* page = doc->LoadPage(i);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->LoadAnnot(), 0);
        EXPECT_EQ(page->AnnotCount(), 2) << "page " << i;
        doc->ClosePage(i);
    }
    // Two annotations share an ID on each page: the edit of the second lands on the second, the first
    // shows its appearance when asked, and once the first is removed the second is still the one edited.
    IG_Page* page = doc->LoadPage(7);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->LoadAnnot(), 0);
    IG_Annot* first = page->Annot(0);
    IG_Annot* second = page->Annot(1);
    ASSERT_TRUE(first && second);
    EXPECT_STREQ(second->Remark().c_str(), "7 b");
    second->SetRemark("7 b edited");
    // The first annotation has an appearance with one path object; the second has none.
    IG_Appearance* appearance = first->Appearance();
    ASSERT_NE(appearance, nullptr);
    EXPECT_EQ(appearance->PageObjectCount(), 1);
    EXPECT_EQ(second->Appearance(), nullptr);
    // RemoveAnnot(0, false) returns the removed annotation, and later edits to it do not reach the
    // saved file.
    IG_Annot* removed = page->RemoveAnnot(0, false);
    ASSERT_EQ(removed, first);
    removed->SetRemark("gone");  // changes the view only
    second->SetCreator("editor");
    doc->ClosePage(7);

    std::string error;
    auto saved = Open(SaveToMemory(), &error);
    ASSERT_TRUE(saved) << error;
    ofd::Document& model = *saved->Doc(0);
    // Page 7 keeps only the second annotation, with both of its edits, while page 8 keeps both of
    // its annotations untouched.
    auto seven = model.PageAnnotations(model.PageId(7), &error);
    ASSERT_EQ(seven.size(), 1u);
    EXPECT_EQ(seven[0].remark, "7 b edited");
    EXPECT_EQ(seven[0].creator, "editor");
    auto eight = model.PageAnnotations(model.PageId(8), &error);
    ASSERT_EQ(eight.size(), 2u);
    EXPECT_EQ(eight[0].remark, "8 a");
    EXPECT_EQ(eight[1].remark, "8 b");
}

// Link annotations carry their targets in the units of their appearance: the annotation gathers the click
// actions with the areas that trigger them, in page space, and moves them with the annotation.
TEST_F(OfdHost, LinkAnnotationsGiveTheClickActionsOfTheirAppearance) {
    // Page 0 carries annotations 20, 23 and 24, and page 1 a path object that goes back to page 0.
    IG_Document* doc = OpenBytes(MakeZip(LinkAnnotParts()));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->LoadAnnot(), 0);
    ASSERT_EQ(page->AnnotCount(), 3);
    auto box = [](G_Action* a) { return a->region.GetBoundingBox(); };
    auto expectBox = [](const CCA_GRect& r, float x, float y, float w, float h) {
        EXPECT_NEAR(r.left, x, 1e-3);
        EXPECT_NEAR(r.top, y, 1e-3);
        EXPECT_NEAR(r.Width(), w, 1e-3);
        EXPECT_NEAR(r.Height(), h, 1e-3);
    };

    IG_Annot* link = page->Annot(0);
    CCA_ArrayTemplate<G_Action*> actions = link->Actions();
    ASSERT_EQ(actions.GetSize(), 2);  // the DO action of the first unit is no click
    ASSERT_EQ(actions[0]->actionType, G_Action::Goto);
    EXPECT_EQ(actions[0]->eventType, G_Action::CLICK);
    auto* go = static_cast<G_ActionGoto*>(actions[0]);
    EXPECT_EQ(go->dest->pageID, 10u);
    EXPECT_EQ(go->dest->pageIndex, 1);
    EXPECT_FLOAT_EQ(go->dest->top, 20);
    // The invisible unit's boundary 0 0 100 8, offset by the appearance at 30 40, gives 30 40 100
    // 8.
    expectBox(box(actions[0]), 30, 40, 100, 8);  // the unit's boundary
    ASSERT_EQ(actions[1]->actionType, G_Action::URI);
    EXPECT_EQ(static_cast<G_ActionURI*>(actions[1])->uri.str(), "https://example.org/annot");
    // The 5 by 2 region scaled by the CTM of 2 is 10 by 4, and the unit's origin 10 0 plus the
    // appearance's origin 30 40 places it at 40 40.
    expectBox(box(actions[1]), 40, 40, 10, 4);  // its own region, scaled by its CTM
    // Asking again hands out the same records.
    EXPECT_EQ(link->Actions()[0], actions[0]);

    EXPECT_EQ(page->Annot(1)->Actions().GetSize(), 0);  // a stamp without actions
    CCA_ArrayTemplate<G_Action*> marked = page->Annot(2)->Actions();
    ASSERT_EQ(marked.GetSize(), 1);
    EXPECT_EQ(static_cast<G_ActionGoto*>(marked[0])->bookmarkName.str(), "second");

    // A moved annotation takes its trigger areas along; records handed out before stay readable.
    link->SetBoundary(CCA_GRect(50, 100, 150, 108));
    CCA_ArrayTemplate<G_Action*> moved = link->Actions();
    ASSERT_EQ(moved.GetSize(), 2);
    expectBox(box(moved[0]), 50, 100, 100, 8);
    expectBox(box(moved[1]), 60, 100, 10, 4);
    // A record handed out before the move still reads as a go-to.
    EXPECT_EQ(actions[0]->actionType, G_Action::Goto);

    // Units of the page content give their click actions to the page the same way.
    IG_Page* second = doc->LoadPage(1);
    ASSERT_NE(second, nullptr);
    // Page 1's path object 27, with boundary 10 10 40 6, gives one go-to to page index 0. Page 0's
    // own content has no click actions.
    CCA_ArrayTemplate<G_Action*> back = second->Actions();
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(static_cast<G_ActionGoto*>(back[0])->dest->pageIndex, 0);
    expectBox(box(back[0]), 10, 10, 40, 6);
    EXPECT_EQ(page->Actions().GetSize(), 0);
    doc->ClosePage(1);

    // The JSON form is the annotation's own description: actions are not part of it.
    NQSharedPtr<NQJson> json = link->ToJson(false);
    ASSERT_TRUE(json);
    EXPECT_FALSE(json->HasMember("Actions"));
    EXPECT_EQ(json->GetString("Type", "").str(), "Link");
    doc->ClosePage(0);
}

// A real table of contents: each link annotation's invisible path unit holds one go-to action, and the
// area that triggers it is the annotation's rectangle.
TEST_F(OfdHost, LinkAnnotationsOfARealTableOfContents) {
    // Skips only when this one sample is missing, whether or not the other samples are present.
    if (!std::filesystem::exists(SamplesDir() + "/ano.ofd")) GTEST_SKIP() << "no ano.ofd in " << SamplesDir();
    IG_Document* doc = OpenBytes(ReadSample("ano.ofd"));
    ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->ParseDocument(), 0);
    int links = 0;
    for (int p = 0; p < doc->PageCount(); ++p) {
        IG_Page* page = doc->LoadPage(p);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->LoadAnnot(), 0);
        for (int i = 0; i < page->AnnotCount(); ++i) {
            IG_Annot* annot = page->Annot(i);
            CCA_ArrayTemplate<G_Action*> actions = annot->Actions();
            if (annot->Type() != G_AnnotLink) {
                EXPECT_EQ(actions.GetSize(), 0);
                continue;
            }
            ++links;
            SCOPED_TRACE("annotation " + std::to_string(annot->ID()));
            ASSERT_EQ(actions.GetSize(), 1);
            ASSERT_EQ(actions[0]->actionType, G_Action::Goto);
            auto* go = static_cast<G_ActionGoto*>(actions[0]);
            EXPECT_NE(go->dest->pageID, 0u);
            // The destination's page index must equal the index found through its page ID.
            EXPECT_EQ(go->dest->pageIndex, doc->PageIndexByID(go->dest->pageID));
            // The trigger area must match the annotation's boundary on all four edges, within a
            // thousandth.
            CCA_GRect area = actions[0]->region.GetBoundingBox(), boundary = annot->Boundary();
            EXPECT_NEAR(area.left, boundary.left, 1e-3);
            EXPECT_NEAR(area.top, boundary.top, 1e-3);
            EXPECT_NEAR(area.right, boundary.right, 1e-3);
            EXPECT_NEAR(area.bottom, boundary.bottom, 1e-3);
        }
        doc->ClosePage(p);
    }
    // At least one link must be found, so the test cannot pass on a document with none.
    EXPECT_GT(links, 0);
}
