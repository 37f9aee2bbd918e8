// Watermarks and annotations through the ANNOT family: added, found, redrawn, removed, refused.
#include <zaz20/ca_dib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "annot_test_util.h"

using namespace annottest;

namespace {

// Each page body is one text object; the id argument lets OpenPages give every page a different
// one.
std::string Page(unsigned id) { return TextObject(id, "20 20 100 10", 5, "Body text"); }

class Watermarks : public PluginHost {
protected:
    // Object ids count up from 30, one per page. A failed open is recorded as a non-fatal failure
    // and null is still returned.
    IG_Document* OpenPages(int n) {
        std::vector<std::string> bodies;
        for (int i = 0; i < n; ++i) bodies.push_back(Page(30 + i));
        IG_Document* doc = OpenBytes(MakePackage(bodies));
        EXPECT_NE(doc, nullptr);
        return doc;
    }
    // PageIndex of each result in result order; -1 marks an entry without one, which makes any
    // comparison with an expected list fail.
    std::vector<int> PagesOf(const NQSharedPtr<NQJson>& found) {
        std::vector<int> pages;
        for (int i = 0; i < found->Size(); ++i) pages.push_back(found->At(i)->GetInt("PageIndex", -1));
        return pages;
    }
    // Counts the appearance objects of result i whose Type equals type; a result without an
    // Appearance member counts as 0, so callers query with WithAppearance.
    int ObjectCount(const NQSharedPtr<NQJson>& found, int i, const char* type) {
        NQSharedPtr<NQJson> ap = found->At(i)->GetMember("Appearance");
        int n = 0;
        for (int k = 0; ap && k < ap->Size(); ++k) n += ap->At(k)->GetString("Type", "").str() == type;
        return n;
    }
};

TEST_F(Watermarks, TextWatermarkIsAddedSavedFoundAndRemoved) {
    OpenPages(1);
    ASSERT_TRUE(annot->AddTextWatermark(ctx, "CONFIDENTIAL 机密", Json(R"({"Opacity": 0.5, "Angle": 30})")))
        << Error();
    // The checks below run after a save and reopen, so everything set here must survive being
    // written out.
    ASSERT_NE(Reopen(), nullptr);
    NQSharedPtr<NQJson> found = Query(R"({"Type": "Watermark", "WithAppearance": true})");
    ASSERT_EQ(found->Size(), 1);
    NQSharedPtr<NQJson> w = found->At(0);
    EXPECT_EQ(w->GetString("Text", "").str(), "CONFIDENTIAL 机密");
    // The plugin's own marks carry this Creator; ForeignWatermarksStayUnlessAllAreAsked relies on
    // telling marks apart by it.
    EXPECT_EQ(w->GetString("Creator", "").str(), "zodedado");
    EXPECT_EQ(ObjectCount(found, 0, "Text"), 1);
    // Centred on the A4 page by default.
    NQSharedPtr<NQJson> rect = w->GetMember("Rect");
    // Rect is x, y, width, height: x + w/2 = 105 is half the 210 mm width and y + h/2 = 148.5 half
    // the 297 mm height.
    EXPECT_NEAR(rect->GetDoubleAt(0) + rect->GetDoubleAt(2) / 2, 105, 0.01);
    EXPECT_NEAR(rect->GetDoubleAt(1) + rect->GetDoubleAt(3) / 2, 148.5, 0.01);
    NQSharedPtr<NQJson> text = w->GetMember("Appearance")->At(0);
    EXPECT_EQ(text->GetString("Text", "").str(), "CONFIDENTIAL 机密");
    // Opacity 0.5 becomes an 8-bit alpha: 0.5 × 255 = 127.5, expected as 128.
    EXPECT_EQ(text->GetInt("Alpha", 0), 128);
    EXPECT_EQ(text->GetUInt("Font", 0), 4u) << "the document's own SimSun is reused";

    // An empty parameter object removes the plugin's own watermark; the reopen shows the removal
    // is saved as well.
    ASSERT_TRUE(annot->RemoveWatermark(ctx, Json())) << Error();
    ASSERT_NE(Reopen(), nullptr);
    EXPECT_EQ(Query()->Size(), 0);
}

TEST_F(Watermarks, PagesAndTilingFollowTheParameters) {
    struct Case {
        const char* param;
        std::vector<int> pages;
    } cases[] = {
        {R"({})", {0, 1, 2, 3}},         {R"({"Pages": "odd"})", {0, 2}},  {R"({"Pages": "even"})", {1, 3}},
        {R"({"Pages": "2-3"})", {1, 2}}, {R"({"Pages": "4, 1"})", {0, 3}}, {R"({"PageIndexes": [2]})", {2}},
    };
    // Pages counts from 1 and PageIndexes from 0, while results report 0-based PageIndex in page
    // order: "2-3" gives 1 and 2, "4, 1" gives 0 and 3 whatever the listed order, "odd" means
    // pages 1 and 3, that is 0 and 2, and no parameter marks all four.
    for (const Case& c : cases) {
        OpenPages(4);
        ASSERT_TRUE(annot->AddTextWatermark(ctx, "DRAFT", Json(c.param))) << c.param << " " << Error();
        EXPECT_EQ(PagesOf(Query()), c.pages) << c.param;
        // Each case opens its own fresh four-page package and closes it, so marks of one case
        // never reach the next.
        CloseDocument();
    }
    OpenPages(1);
    ASSERT_TRUE(
        annot->AddTextWatermark(ctx, "DRAFT", Json(R"({"Tile": true, "Angle": 45, "FontSize": 10})")));
    NQSharedPtr<NQJson> found = Query(R"({"WithAppearance": true})");
    ASSERT_EQ(found->Size(), 1);
    // Tiling repeats the text, so one annotation is expected to hold more than four text objects
    // and to be as wide as the 210 mm page.
    EXPECT_GT(ObjectCount(found, 0, "Text"), 4);
    EXPECT_NEAR(found->At(0)->GetMember("Rect")->GetDoubleAt(2), 210, 0.01) << "a tiled mark spans the page";
}

TEST_F(Watermarks, ImageWatermarkInItsThreeForms) {
    ofd::Bytes png = ofdtest::TinyPng();
    std::string path = dir + "/mark.png";
    WriteFileBytes(path, std::string(png.begin(), png.end()));
    CCA_Dib dib;
    ASSERT_TRUE(dib.Create(4, 2, CA_DIB_32BPP_BGRA));
    std::unique_ptr<ICA_StreamReader> stream(
        ICA_StreamReader::CreateMemoryStreamReader(png.data(), png.size(), 0));

    OpenPages(2);
    // The bitmap goes on page 1 only, the stream with no Pages on both pages, the tiled file on
    // page 2 only: 1 + 2 + 1 = 4 watermarks in the query below.
    ASSERT_TRUE(annot->AddImageWatermark(ctx, &dib, Json(R"({"Width": 40, "Pages": "1"})"))) << Error();
    ASSERT_TRUE(annot->AddImageWatermark(ctx, stream.get(), Json(R"({"Height": 30, "Position": "TopLeft"})")))
        << Error();
    ASSERT_TRUE(
        annot->AddImageWatermark(ctx, path.c_str(), Json(R"({"Tile": true, "Width": 50, "Pages": "2"})")))
        << Error();
    ASSERT_NE(Reopen(), nullptr);
    NQSharedPtr<NQJson> found = Query(R"({"Type": "Watermark", "WithAppearance": true})");
    ASSERT_EQ(found->Size(), 4);
    std::set<unsigned> resources;
    for (int i = 0; i < found->Size(); ++i) {
        NQSharedPtr<NQJson> ap = found->At(i)->GetMember("Appearance");
        ASSERT_GT(ap->Size(), 0);
        for (int k = 0; k < ap->Size(); ++k) {
            EXPECT_EQ(ap->At(k)->GetString("Type", "").str(), "Image");
            resources.insert(ap->At(k)->GetUInt("ResourceID", 0));
        }
    }
    EXPECT_EQ(resources.size(), 3u) << "one stored picture per call, shared by its marks";
    // ResourceID 0 is GetUInt's default here, so finding it would mean an image object that names
    // no stored picture.
    EXPECT_EQ(resources.count(0), 0u);
    // The bitmap is 4 x 2: 40 mm wide gives 20 mm high.
    NQSharedPtr<NQJson> first = found->At(0)->GetMember("Rect");
    // At(0) is expected to be the bitmap call's mark, which gave only a Width, so its height
    // follows the picture's shape.
    EXPECT_NEAR(first->GetDoubleAt(2), 40, 0.01);
    EXPECT_NEAR(first->GetDoubleAt(3), 20, 0.01);
}

TEST_F(Watermarks, PathWatermarkIsScaledAndPlaced) {
    OpenPages(1);
    ASSERT_TRUE(annot->AddPathWatermark(ctx, "M 0 0 L 10 0 L 10 5 L 0 5 C",
                                        Json(R"({"Width": 100, "X": 60, "Y": 70, "FillColor": "#FF0000"})")))
        << Error();
    NQSharedPtr<NQJson> found = Query(R"({"WithAppearance": true})");
    ASSERT_EQ(found->Size(), 1);
    NQSharedPtr<NQJson> rect = found->At(0)->GetMember("Rect");
    // The path is a 10 × 5 rectangle; Width 100 scales it by 10 to 100 × 50, and X, Y place its
    // centre, so the Rect is (60 − 50, 70 − 25, 100, 50) = (10, 45, 100, 50).
    EXPECT_NEAR(rect->GetDoubleAt(0), 10, 0.01);
    EXPECT_NEAR(rect->GetDoubleAt(1), 45, 0.01);
    EXPECT_NEAR(rect->GetDoubleAt(2), 100, 0.01);
    EXPECT_NEAR(rect->GetDoubleAt(3), 50, 0.01);
    NQSharedPtr<NQJson> path = found->At(0)->GetMember("Appearance")->At(0);
    EXPECT_EQ(path->GetString("Type", "").str(), "Path");
    // #FF0000 comes back with red, 255, at FillColor index 0.
    EXPECT_EQ(path->GetMember("FillColor")->GetDoubleAt(0), 255);
}

TEST_F(Watermarks, BadInputIsRefusedAndChangesNothing) {
    std::string longText(1001, 'x');
    struct Case {
        std::string text, param;
    } texts[] = {
        {"", "{}"},
        {" \n ", "{}"},
        {longText, "{}"},
        {"\xC3\x28", "{}"},
        {"ok", R"({"Opacity": 2})"},
        {"ok", R"({"Opacity": "half"})"},
        {"ok", R"({"Pages": "0"})"},
        {"ok", R"({"Pages": "9"})"},
        {"ok", R"({"Pages": "1-x"})"},
        {"ok", R"({"PageIndexes": "1"})"},
        {"ok", R"({"FontSize": "big"})"},
        {"ok", R"({"Color": [1, 2]})"},
        {"ok", R"({"Position": "Middle"})"},
        {"ok", R"({"Tile": true, "FontSize": 0.5, "GapX": 0, "GapY": 0})"},
        {"ok", "[1]"},
    };
    OpenPages(2);
    // All cases run on one two-page document: Pages "0" and "9" fall outside pages 1 to 2, "1-x"
    // is no range, PageIndexes is given as a string, Color has only two numbers and "[1]" is no
    // JSON object. Every refusal must leave the same error code and a non-empty message.
    for (const Case& c : texts) {
        EXPECT_FALSE(annot->AddTextWatermark(ctx, c.text.c_str(), Json(c.param))) << c.param;
        EXPECT_EQ(ctx->GetErrorCode(), 0x2000002) << c.param;
        EXPECT_STRNE(ctx->GetErrorMessage(), "") << c.param;
    }
    EXPECT_FALSE(annot->AddTextWatermark(ctx, nullptr, Json()));
    std::string junk = dir + "/junk.png";
    WriteFileBytes(junk, "\x89PNG\r\n\x1a\n truncated");
    // The truncated file must be refused with a message saying it does not decode; the next file
    // holds no picture the plugin stores, and the third path does not exist.
    EXPECT_FALSE(annot->AddImageWatermark(ctx, junk.c_str(), Json()));
    EXPECT_NE(std::string(ctx->GetErrorMessage()).find("does not decode"), std::string::npos) << Error();
    WriteFileBytes(junk, "GIF89a not a picture we store");
    EXPECT_FALSE(annot->AddImageWatermark(ctx, junk.c_str(), Json()));
    EXPECT_FALSE(annot->AddImageWatermark(ctx, (dir + "/missing.png").c_str(), Json()));
    EXPECT_FALSE(annot->AddImageWatermark(ctx, static_cast<const CCA_Dib*>(nullptr), Json()));
    // A coordinate that is not a number, and an empty path, are both refused.
    EXPECT_FALSE(annot->AddPathWatermark(ctx, "M 0 0 L x", Json()));
    EXPECT_FALSE(annot->AddPathWatermark(ctx, "", Json()));
    EXPECT_FALSE(annot->RemoveAnnots(ctx, Json())) << "an empty filter would remove everything";
    // None of the refused calls added anything: the query over both pages still finds no
    // annotation.
    EXPECT_EQ(Query()->Size(), 0);
}

TEST_F(Watermarks, ForeignWatermarksStayUnlessAllAreAsked) {
    IG_Document* doc = OpenPages(1);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_EQ(page->LoadAnnot(), 0);
    // The foreign mark is inserted straight through the page model with Creator "other" and given
    // a boundary, then the page is closed before the plugin is called.
    IG_Annot* foreign =
        page->InsertAnnot(G_AnnotWatermark, CCA_String(), -1, false, Json(R"({"Creator": "other"})"));
    ASSERT_NE(foreign, nullptr);
    foreign->SetBoundary(CCA_GRect(10, 10, 50, 50));
    doc->ClosePage(0);
    ASSERT_TRUE(annot->AddTextWatermark(ctx, "MINE", Json()));
    // Without All, RemoveWatermark leaves a mark whose Creator is not the plugin's own; with All
    // true the foreign one goes too.
    ASSERT_TRUE(annot->RemoveWatermark(ctx, Json()));
    NQSharedPtr<NQJson> left = Query();
    ASSERT_EQ(left->Size(), 1);
    EXPECT_EQ(left->At(0)->GetString("Creator", "").str(), "other");
    ASSERT_TRUE(annot->RemoveWatermark(ctx, Json(R"({"All": true})")));
    EXPECT_EQ(Query()->Size(), 0);
}

TEST_F(Watermarks, QueryAndRemoveFilterByTypeCreatorAndRect) {
    IG_Document* doc = OpenPages(2);
    // Each of the two pages gets a link by creator a with its box inside [0, 0, 50, 50] and a
    // highlight by creator b far from it, so each filter below splits the four annotations in a
    // known way.
    for (int p = 0; p < 2; ++p) {
        IG_Page* page = doc->LoadPage(p);
        ASSERT_EQ(page->LoadAnnot(), 0);
        IG_Annot* link = page->InsertAnnot(G_AnnotLink, CCA_String(), -1, false, Json(R"({"Creator": "a"})"));
        link->SetBoundary(CCA_GRect(10, 10, 30, 20));
        IG_Annot* mark =
            page->InsertAnnot(G_AnnotHighlight, CCA_String(), -1, false, Json(R"({"Creator": "b"})"));
        mark->SetBoundary(CCA_GRect(100, 200, 150, 210));
        doc->ClosePage(p);
    }
    struct Case {
        const char* param;
        int count;
    } cases[] = {
        {"{}", 4},
        {R"({"Type": "Link"})", 2},
        {R"({"Type": ["Link", "Highlight"], "Pages": "2"})", 2},
        {R"({"Type": 4})", 2},
        {R"({"Creator": "b"})", 2},
        {R"({"Rect": [0, 0, 50, 50]})", 2},
        {R"({"Rect": [140, 205, 5, 5], "Pages": "1"})", 1},
        {R"({"Rect": [300, 300, 5, 5]})", 0},
    };
    // Type may be a name, a list or a number, and filters combine with Creator, Pages counted from
    // 1 and Rect; [140, 205, 5, 5] on page 1 meets only that page's highlight, and [300, 300, 5,
    // 5] meets nothing.
    for (const Case& c : cases) EXPECT_EQ(Query(c.param)->Size(), c.count) << c.param;
    NQSharedPtr<NQJson> found;
    int32_t count = 0;
    // An unknown type name and a Rect that is not an array make the query fail rather than match
    // nothing.
    EXPECT_FALSE(annot->QueryAnnots(ctx, Json(R"({"Type": "Sticker"})"), found, count));
    EXPECT_FALSE(annot->QueryAnnots(ctx, Json(R"({"Rect": "everywhere"})"), found, count));
    // Removing links on page 1 leaves page 2's link and both highlights: 1 link, 3 annotations in
    // all.
    ASSERT_TRUE(annot->RemoveAnnots(ctx, Json(R"({"Type": "Link", "Pages": "1"})"))) << Error();
    EXPECT_EQ(Query(R"({"Type": "Link"})")->Size(), 1);
    EXPECT_EQ(Query()->Size(), 3);
}

TEST_F(Watermarks, AppearancesAreRedrawnFromParameters) {
    IG_Document* doc = OpenPages(1);
    ASSERT_TRUE(annot->AddTextWatermark(ctx, "OLD", Json(R"({"FontSize": 20})")));
    IG_Page* page = doc->LoadPage(0);
    ASSERT_EQ(page->LoadAnnot(), 0);
    IG_Annot* highlight = page->InsertAnnot(G_AnnotHighlight, CCA_String(), -1, false, Json());
    highlight->SetBoundary(CCA_GRect(20, 30, 80, 40));
    IG_Annot* link = page->InsertAnnot(G_AnnotLink, CCA_String(), -1, false, Json());
    // The watermark was added before the page was loaded, so it is annotation 0 and the two
    // inserted by hand come after it.
    IG_Annot* mark = page->Annot(0);
    // Only Text and Color are given; the FontSize 20 from the add must be kept, as checked after
    // the reopen.
    ASSERT_TRUE(annot->UpdateAnnotAppearance(ctx, mark, Json(R"({"Text": "NEW TEXT", "Color": "#0000FF"})")))
        << Error();
    ASSERT_TRUE(annot->UpdateAnnotAppearance(ctx, highlight, Json(R"({"Color": [0, 255, 0]})"))) << Error();
    // The update is refused for a link and for a null annotation.
    EXPECT_FALSE(annot->UpdateAnnotAppearance(ctx, link, Json()));
    EXPECT_FALSE(annot->UpdateAnnotAppearance(ctx, nullptr, Json()));
    doc->ClosePage(0);
    ASSERT_NE(Reopen(), nullptr);
    NQSharedPtr<NQJson> found = Query(R"({"WithAppearance": true})");
    // The watermark, the highlight and the link; results are expected with the watermark first and
    // the highlight second.
    ASSERT_EQ(found->Size(), 3);
    NQSharedPtr<NQJson> text = found->At(0)->GetMember("Appearance")->At(0);
    EXPECT_EQ(text->GetString("Text", "").str(), "NEW TEXT");
    EXPECT_EQ(text->GetDouble("Size", 0), 20) << "parameters not overridden are kept";
    // #0000FF puts 255 at FillColor index 2; the highlight is redrawn as a Path filled with green
    // at index 1.
    EXPECT_EQ(text->GetMember("FillColor")->GetDoubleAt(2), 255);
    NQSharedPtr<NQJson> fill = found->At(1)->GetMember("Appearance")->At(0);
    EXPECT_EQ(fill->GetString("Type", "").str(), "Path");
    EXPECT_EQ(fill->GetMember("FillColor")->GetDoubleAt(1), 255);
}

// Watermarks go into annotation parts of their own: the signature parts of signed samples stay byte for byte,
// and so does every page content. (Whether the signature still verifies is the signature plugin's to tell:
// producers sign Document.xml, which must name the annotation list.)
TEST_F(Watermarks, SignedSamplesKeepTheirSignatureParts) {
    auto samples = ofdtest::Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    int tried = 0;
    for (const auto& s : samples) {
        // Only samples whose facts record signed value files are tried.
        if (s.facts->GetInt("signed_value_files", 0) == 0) continue;
        ofd::Bytes original = ofdtest::ReadSample(s.file);
        ASSERT_NE(OpenBytes(original), nullptr) << s.file;
        ASSERT_TRUE(annot->AddTextWatermark(ctx, "COPY", Json())) << s.file << " " << Error();
        auto before = Entries(original);
        // Entries gives each part's bytes, once from the package as read and once as saved with
        // the watermark added.
        auto after = Entries(SaveToMemory());
        CloseDocument();
        for (const auto& [name, data] : before) {
            bool signature = name.find("Sign") != std::string::npos;
            bool content = name.find("Content.xml") != std::string::npos;
            // Only signature parts, names containing Sign, and page contents, Content.xml, are
            // compared; folder entries end in '/' and are skipped.
            if ((!signature && !content) || name.back() == '/') continue;
            ASSERT_TRUE(after.count(name)) << s.file << ": " << name;
            EXPECT_TRUE(after[name] == data) << s.file << ": " << name << " changed";
        }
        ++tried;
    }
    // Guards against a run where no sample was signed and the loop compared nothing.
    EXPECT_GT(tried, 0);
}

// Ink where the watermark is, when a rendering plugin is there to draw it.
TEST_F(Watermarks, WatermarkIsDrawnWhereItIs) {
    if (!api->GetRender()->CheckSupportMethod(NQDOC_OFD, 1)) GTEST_SKIP() << "no RENDER plugin for OFD";
    OpenBytes(MakePackage({""}));
    // A 10 × 10 square scaled to 60 mm and centred at (105, 148.5) covers x 75 to 135 and y 118.5
    // to 178.5.
    ASSERT_TRUE(annot->AddPathWatermark(ctx, "M 0 0 L 10 0 L 10 10 L 0 10 C",
                                        Json(R"({"Width": 60, "X": 105, "Y": 148.5, "Opacity": 1,
                                                 "FillColor": [0, 0, 0]})")));
    // Drawn as added (before any save) and as saved: the mark lies at its place both times.
    for (const char* when : {"unsaved", "saved"}) {
        SCOPED_TRACE(when);
        // Only the second pass reopens, so the first draws the mark from the in-memory document
        // before any save.
        if (std::string(when) == "saved") {
            ASSERT_NE(Reopen(), nullptr) << Error();
        }
        CCA_Dib dib;
        // The bitmap is sized like the page in millimetres, so the test reads the millimetre
        // positions above as pixel positions: (105, 148) inside the square, (20, 20) outside it.
        ASSERT_TRUE(dib.Create(210, 297, CA_DIB_32BPP_BGRA));
        ASSERT_TRUE(api->GetRender()->RenderPage(ctx, 0, &dib, CCA_GRect(), 0x77, CCA_GRect(), 0,
                                                 Json(R"({"Background": "white"})")))
            << Error();
        // Reads the first byte of the 4-byte BGRA pixel, the blue channel: on the white background
        // it is 255, under black ink below 128.
        auto dark = [&](int x, int y) { return dib.GetScanline(y)[x * 4] < 128; };
        EXPECT_TRUE(dark(105, 148));
        EXPECT_FALSE(dark(20, 20));
    }
}

}  // namespace
