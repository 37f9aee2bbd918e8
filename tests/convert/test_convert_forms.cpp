// The conversion family through the API as a host uses it: a loaded OFD document written out as PDF or
// pictures without a save and reload (unsaved changes included), converted pages merged into a target
// document, PDF fonts embedded as small subsets, and page links kept as PDF links.
#include <cairo.h>
#include <zaz20/ca_memory.h>
#include <zaz20/ca_stream.h>
#include <zodedado/g_action.h>
#include <zodedado/ig_annot.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_x2y.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>

#include "cli/cli_test_util.h"
#include "convert/convert_test_util.h"
#include "ofd_test_util.h"
#include "api_host.h"

// fontconfig, cairo and GLib (under HarfBuzz) keep a few blocks for the life of the process; see
// tests/lsan_fontconfig.supp.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libcairo.so\nleak:libglib-2.0.so\n";
}

namespace {

using converttest::Shell;

size_t CodePoints(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// A 300 x 60 mm page of `text` (in 1.5 mm characters) in `font` (a name the document does not embed), with a
// link to a web address over its top left corner and two links to itself below it (one through a bookmark).
ofd::Bytes TextPackage(const std::string& font, const std::string& text) {
    auto parts = ofdtest::SmallPackageParts();
    ofdtest::SetPart(
        parts, "Doc_0/PublicRes.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" "
        "BaseLoc=\"Res\"><ofd:Fonts><ofd:Font ID=\"5\" FontName=\"" +
            font + "\" FamilyName=\"" + font + "\"/></ofd:Fonts></ofd:Res>");
    std::string region =
        "<ofd:Region><ofd:Area><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 10 L 0 10 C"
        "</ofd:AbbreviatedData></ofd:Area></ofd:Region>";
    std::string below =
        "<ofd:Region><ofd:Area><ofd:AbbreviatedData>M 0 30 L 20 30 L 20 40 L 0 40 C"
        "</ofd:AbbreviatedData></ofd:Area></ofd:Region>";
    ofdtest::SetPart(
        parts, "Doc_0/Pages/Page_0/Content.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">"
        "<ofd:Area><ofd:PhysicalBox>0 0 300 60</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID=\"3\">"
        "<ofd:TextObject ID=\"4\" Boundary=\"5 10 290 20\" Font=\"5\" Size=\"1.5\"><ofd:FillColor Value=\"0 "
        "0 0\"/>"
        "<ofd:TextCode X=\"0\" Y=\"6\" DeltaX=\"g " +
            std::to_string(CodePoints(text) - 1) + " 1.5\">" + text +
            "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content><ofd:Actions>"
            "<ofd:Action Event=\"CLICK\">" +
            region +
            "<ofd:URI URI=\"https://example.org/zodedado\"/></ofd:Action><ofd:Action Event=\"CLICK\">" +
            below +
            "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"2\" Left=\"0\" Top=\"0\"/></ofd:Goto></ofd:Action>"
            "<ofd:Action Event=\"CLICK\">" +
            below +
            "<ofd:Goto><ofd:Bookmark Name=\"start\"/></ofd:Goto></ofd:Action></ofd:Actions></ofd:Page>");
    ofdtest::SetPart(
        parts, "Doc_0/Document.xml",
        ofdtest::DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>", "",
                             "<ofd:Bookmarks><ofd:Bookmark Name=\"start\"><ofd:Dest Type=\"XYZ\" "
                             "PageID=\"2\" Left=\"0\" Top=\"0\"/></ofd:Bookmark></ofd:Bookmarks>"));
    return ofdtest::MakeZip(parts);
}

// A link annotation of a PDF: the page it goes to (from 1; 0 for a web address), its web address and its
// rectangle in points.
struct PdfLink {
    int page = 0;
    std::string uri;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The link annotations of each page of the PDF file at `path`, as qpdf reads them.
std::vector<std::vector<PdfLink>> PdfLinks(const std::string& path) {
    std::string text = Shell("qpdf --json=2 --json-key=pages --json-key=qpdf '" + path + "'");
    NQSharedPtr<NQJson> json = NQJsonFactory::ParseJsonString(text.c_str());
    std::vector<std::vector<PdfLink>> out;
    NQSharedPtr<NQJson> pages = json ? json->GetMember("pages") : nullptr;
    NQSharedPtr<NQJson> qpdf = json ? json->GetMember("qpdf") : nullptr;
    NQSharedPtr<NQJson> objects = qpdf && qpdf->Size() > 1 ? qpdf->At(1) : nullptr;
    EXPECT_TRUE(pages && objects) << text.substr(0, 300);
    if (!pages || !objects) return out;
    auto value = [&](const std::string& ref) {
        NQSharedPtr<NQJson> obj = objects->GetMember(("obj:" + ref).c_str());
        return obj ? obj->GetMember("value") : nullptr;
    };
    std::map<std::string, int> pageNumbers;
    for (int i = 0; i < pages->Size(); ++i) pageNumbers[pages->At(i)->GetString("object", "").str()] = i + 1;
    // Named places: the flat name tree of the catalog ("u:" marks text in qpdf's JSON).
    std::map<std::string, int> namedPages;
    NQSharedPtr<NQJson> trailerObject = objects->GetMember("trailer");
    NQSharedPtr<NQJson> trailer = trailerObject ? trailerObject->GetMember("value") : nullptr;
    NQSharedPtr<NQJson> catalog = trailer ? value(trailer->GetString("/Root", "").str()) : nullptr;
    NQSharedPtr<NQJson> names = catalog ? value(catalog->GetString("/Names", "").str()) : nullptr;
    NQSharedPtr<NQJson> dests = names ? value(names->GetString("/Dests", "").str()) : nullptr;
    NQSharedPtr<NQJson> table = dests ? dests->GetMember("/Names") : nullptr;
    for (int i = 0; table && i + 1 < table->Size(); i += 2) {
        NQSharedPtr<NQJson> dest = table->At(i + 1);
        if (dest && dest->Size() > 0)
            namedPages[table->GetStringAt(i, "").str()] = pageNumbers[dest->GetStringAt(0, "").str()];
    }
    for (int i = 0; i < pages->Size(); ++i) {
        out.emplace_back();
        NQSharedPtr<NQJson> page = value(pages->At(i)->GetString("object", "").str());
        NQSharedPtr<NQJson> annots = page ? page->GetMember("/Annots") : nullptr;
        for (int k = 0; annots && k < annots->Size(); ++k) {
            NQSharedPtr<NQJson> a = value(annots->GetStringAt(k, "").str());
            if (!a || a->GetString("/Subtype", "").str() != "/Link") continue;
            PdfLink link;
            if (NQSharedPtr<NQJson> rect = a->GetMember("/Rect"); rect && rect->Size() == 4)
                link = {0,
                        "",
                        rect->GetDoubleAt(0),
                        rect->GetDoubleAt(1),
                        rect->GetDoubleAt(2),
                        rect->GetDoubleAt(3)};
            if (NQSharedPtr<NQJson> dest = a->GetMember("/Dest"); dest && dest->Size() > 0)
                link.page = pageNumbers[dest->GetStringAt(0, "").str()];
            else if (a->HasMember("/Dest"))
                link.page = namedPages[a->GetString("/Dest", "").str()];
            if (NQSharedPtr<NQJson> action = a->GetMember("/A"))
                link.uri = action->GetString("/URI", "").str();
            out.back().push_back(link);
        }
    }
    return out;
}

class ConvertForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "the OFD core component is not built";
        for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"})
            if (!converttest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, ZOD_PLUGIN_DIR, api));
        ctx = api->NewContext(0);
        x2y = api->GetX2Y();
    }
    void TearDown() override { apihost::Stop(api, ctx); }
    IG_Document* Open(const ofd::Bytes& bytes) {
        buffer = bytes;
        IG_Document* doc =
            api->GetDom()->OpenFromBuffer(ctx, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, {});
        EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
        return doc;
    }
    static NQSharedPtr<NQJson> Param(const char* key, const char* value) {
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString(key, value);
        return p;
    }
    // What a conversion of the document to a memory stream wrote.
    std::string ToStream(IG_Document* doc, const char* type) {
        std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
        EXPECT_TRUE(x2y->Convert(ctx, doc, out.get(), Param("YDocType", type))) << ctx->GetErrorMessage();
        size_t size = 0;
        uint8_t* data = out->DetachBuffer(&size);
        std::string bytes(reinterpret_cast<char*>(data), size);
        CA_FreeMemory(data);
        return bytes;
    }

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiX2Y* x2y = nullptr;
    ofd::Bytes buffer;
    clitest::ScratchDir dir;
};

TEST_F(ConvertForms, LoadedDocumentIsWrittenAsItIsWithoutASave) {
    IG_Document* doc = Open(TextPackage("SimSun", "Hello"));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->InsertPage(-1, 50, 80), nullptr);  // an unsaved change
    std::string pdf = dir / "out.pdf";
    ASSERT_TRUE(x2y->Convert(ctx, doc, pdf.c_str(), {})) << ctx->GetErrorMessage();
    std::string info = Shell("pdfinfo -f 1 -l 2 '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page +2 size: +141\.7\d* x 226\.7\d* pts)"))) << info;
    EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));

    std::string png = ToStream(doc, "IMAGE");
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The caller's document stays open and usable.
    EXPECT_EQ(doc->PageCount(), 2);
}

TEST_F(ConvertForms, ConvertedPagesJoinTheTargetDocument) {
    IG_Document* doc = Open(TextPackage("SimSun", "Hello"));
    ASSERT_NE(doc, nullptr);
    std::string png = dir / "in.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 96, 48);
    cairo_surface_write_to_png(s, png.c_str());
    cairo_surface_destroy(s);
    ASSERT_TRUE(x2y->Convert(ctx, png.c_str(), doc, {})) << ctx->GetErrorMessage();
    EXPECT_EQ(doc->PageCount(), 2);
    std::unique_ptr<ICA_StreamReader> in(ICA_StreamReader::CreateFileStreamReader(png.c_str()));
    ASSERT_TRUE(x2y->Convert(ctx, in.get(), doc, Param("XDocType", "IMAGE"))) << ctx->GetErrorMessage();
    ASSERT_EQ(doc->PageCount(), 3);
    IG_Page* page = doc->LoadPage(2);
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(page->Width(), 25.4, 0.01);  // 96 pixels at 96 dpi
    doc->ClosePage(2);
    // A source that is not a picture leaves the document as it was.
    clitest::WriteFile(dir / "bad.png", "not a picture");
    EXPECT_FALSE(x2y->Convert(ctx, (dir / "bad.png").c_str(), doc, Param("XDocType", "IMAGE")));
    EXPECT_EQ(doc->PageCount(), 3);
}

// Fonts the document only names are embedded as subsets of the installed faces standing for them, CFF
// outlines (the Noto CJK faces) as well as TrueType: a few kilobytes for a line of text, not the
// hundreds cairo writes for a whole CFF face.
TEST_F(ConvertForms, PdfCarriesSmallFontSubsetsAndTheText) {
    // 150 different characters: a page of text, where a whole CFF face would cost hundreds of kilobytes.
    std::string text;
    for (char32_t cp = 0x4E2D; text.size() < 450; cp += 41)
        text += {char(0xE0 | (cp >> 12)), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
    for (const char* font : {"仿宋", "SimSun", "黑体"}) {
        SCOPED_TRACE(font);
        IG_Document* doc = Open(TextPackage(font, text));
        ASSERT_NE(doc, nullptr);
        std::string pdf = ToStream(doc, "PDF");
        ctx->Close();
        clitest::WriteFile(dir / "out.pdf", pdf);
        EXPECT_LT(pdf.size(), 60u * 1024) << "PDF of " << pdf.size() << " bytes";
        std::string fonts = Shell("pdffonts '" + (dir / "out.pdf") + "'");
        EXPECT_TRUE(std::regex_search(fonts, std::regex(R"(yes +yes +yes)"))) << fonts;
        EXPECT_EQ(converttest::Squeeze(Shell("pdftotext -q '" + (dir / "out.pdf") + "' -")), text);
    }
}

TEST_F(ConvertForms, PageLinksBecomePdfLinks) {
    IG_Document* doc = Open(TextPackage("SimSun", "Hello"));
    ASSERT_NE(doc, nullptr);
    std::string pdf = ToStream(doc, "PDF");
    EXPECT_NE(pdf.find("/URI (https://example.org/zodedado)"), std::string::npos);
    std::regex link(R"(/Subtype /Link)");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), link), std::sregex_iterator()), 3);
    // The web link spans 20 x 10 mm at the top left: 56.69 x 28.35 points (cairo writes whole points).
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(pdf, m, std::regex(R"(/Rect \[ *([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+) *\])")));
    EXPECT_NEAR(std::stod(m[3]) - std::stod(m[1]), 56.69, 1);
    EXPECT_NEAR(std::stod(m[4]) - std::stod(m[2]), 28.35, 1);
    // The other two go to a place in the document.
    EXPECT_NE(pdf.find("/Dest"), std::string::npos);
}

TEST_F(ConvertForms, LinkAnnotationsBecomePdfLinks) {
    if (!converttest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    IG_Document* doc = Open(ofdtest::MakeZip(ofdtest::LinkAnnotParts()));
    ASSERT_NE(doc, nullptr);
    clitest::WriteFile(dir / "links.pdf", ToStream(doc, "PDF"));
    auto links = PdfLinks(dir / "links.pdf");
    ASSERT_EQ(links.size(), 2u);
    // The first page holds the annotation's two links and the one through the bookmark; the stamp gives none.
    ASSERT_EQ(links[0].size(), 3u);
    ASSERT_EQ(links[1].size(), 1u);  // the unit going back
    // PDF space rises from the bottom of the 297 mm page: a box x, y, w, h in mm spans
    // [x, 297 - y - h] to [x + w, 297 - y] in points (cairo writes whole points).
    auto expectRect = [](const PdfLink& l, double x, double y, double w, double h) {
        constexpr double k = 72 / 25.4;
        EXPECT_NEAR(l.x1, x * k, 1);
        EXPECT_NEAR(l.y1, (297 - y - h) * k, 1);
        EXPECT_NEAR(l.x2, (x + w) * k, 1);
        EXPECT_NEAR(l.y2, (297 - y) * k, 1);
    };
    EXPECT_EQ(links[0][0].page, 2);
    expectRect(links[0][0], 30, 40, 100, 8);
    EXPECT_EQ(links[0][1].uri, "u:https://example.org/annot");
    expectRect(links[0][1], 40, 40, 10, 4);
    EXPECT_EQ(links[0][2].page, 2);
    expectRect(links[0][2], 30, 60, 50, 8);
    EXPECT_EQ(links[1][0].page, 1);
    expectRect(links[1][0], 10, 10, 40, 6);
    EXPECT_EQ(Shell("qpdf --check '" + (dir / "links.pdf") + "' >/dev/null 2>&1; echo $?"), "0\n");
}

// A real table of contents converts to a clean PDF whose links are those of its link annotations that lead
// to a page of the document: this excerpt's entries all point past its last page, and such links are left
// out rather than sent to a wrong page.
TEST_F(ConvertForms, LinkAnnotationsOfARealTableOfContents) {
    if (!converttest::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    if (!std::filesystem::exists(ofdtest::SamplesDir() + "/ano.ofd"))
        GTEST_SKIP() << "no ano.ofd in " << ofdtest::SamplesDir();
    IG_Document* doc = Open(ofdtest::ReadSample("ano.ofd"));
    ASSERT_NE(doc, nullptr);
    std::vector<std::vector<int>>
        expected;  // target pages (from 1; 0 for a web address) of each page's links
    for (int p = 0; p < doc->PageCount(); ++p) {
        IG_Page* page = doc->LoadPage(p);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->LoadAnnot(), 0);
        expected.emplace_back();
        for (int i = 0; i < page->AnnotCount(); ++i) {
            CCA_ArrayTemplate<G_Action*> actions = page->Annot(i)->Actions();
            for (int k = 0; k < actions.GetSize(); ++k) {
                if (actions[k]->actionType == G_Action::URI) expected.back().push_back(0);
                if (actions[k]->actionType != G_Action::Goto) continue;
                if (int target = static_cast<G_ActionGoto*>(actions[k])->dest->pageIndex; target >= 0)
                    expected.back().push_back(target + 1);
            }
        }
        doc->ClosePage(p);
    }
    clitest::WriteFile(dir / "ano.pdf", ToStream(doc, "PDF"));
    EXPECT_EQ(Shell("qpdf --check '" + (dir / "ano.pdf") + "' >/dev/null 2>&1; echo $?"), "0\n");
    auto links = PdfLinks(dir / "ano.pdf");
    ASSERT_EQ(links.size(), expected.size());
    for (size_t p = 0; p < links.size(); ++p) {
        std::vector<int> got;
        for (const PdfLink& l : links[p]) got.push_back(l.page);
        EXPECT_EQ(got, expected[p]) << "page " << p + 1;
    }
}

}  // namespace
