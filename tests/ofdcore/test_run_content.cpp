// Pages run into a content device that records what it receives: drawing order, draw-parameter chains,
// glyph placement, composite units, clips and the warnings of missing resources.
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_device.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>

#include "ofd_test_util.h"
#include "api_host.h"

using namespace ofdtest;

namespace {

// A device that logs each draw call as text, such as "fill 255,0,128". It also keeps the stroke
// states, text runs, fill matrices and warnings, and tracks clip pushes and pops as a depth.
struct Recorder : INQContentDevice {
    std::vector<std::string> calls;
    std::vector<NQTextRun> runs;
    std::vector<NQStrokeState> strokes;
    std::vector<std::string> warnings;
    std::vector<NQMatrix> fillCtms;
    int clipDepth = 0, maxClipDepth = 0;

    // Converts the paint colour to RGB and scales each component from 0..1 to 0..255 with
    // rounding; 0.5 gives 128.
    static std::string Colour(const NQPaint& p) {
        float rgb[3];
        p.color.ToRgb(rgb);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d,%d,%d", int(rgb[0] * 255 + .5), int(rgb[1] * 255 + .5),
                      int(rgb[2] * 255 + .5));
        return buf;
    }
    void FillPath(const NQPath&, const NQMatrix& m, NQFillRule, const NQPaint& p) override {
        calls.push_back("fill " + Colour(p));
        fillCtms.push_back(m);
    }
    void StrokePath(const NQPath&, const NQMatrix&, const NQStrokeState& s, const NQPaint& p) override {
        calls.push_back("stroke " + Colour(p));
        strokes.push_back(s);
    }
    void PushClipPath(const NQPath&, const NQMatrix&, NQFillRule) override {
        // The depth rises on each push and falls on each pop, and maxClipDepth keeps the deepest
        // level. A run with balanced clips therefore ends with clipDepth at 0.
        maxClipDepth = std::max(maxClipDepth, ++clipDepth);
    }
    void PushClipRect(const NQDeviceRect&, const NQMatrix&) override {
        maxClipDepth = std::max(maxClipDepth, ++clipDepth);
    }
    void PopClip() override { --clipDepth; }
    void DrawText(const NQTextRun& run) override {
        calls.push_back("text " + run.text);
        runs.push_back(run);
    }
    void DrawImage(const NQImage& image, const NQMatrix&) override {
        calls.push_back("image " + image.format);
    }
    void Warning(const char* text) override { warnings.push_back(text); }
};

// Builds a closed square path that fills and does not stroke, so each one gives exactly one "fill"
// call named by its colour. extra adds attributes to the PathObject start tag.
std::string Fill(const std::string& id, const std::string& colour, const std::string& extra = "") {
    return "<ofd:PathObject ID=\"" + id + "\" Boundary=\"0 0 10 10\" Fill=\"true\" Stroke=\"false\" " +
           extra + "><ofd:FillColor Value=\"" + colour +
           "\"/><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 C"
           "</ofd:AbbreviatedData></ofd:PathObject>";
}

// Wraps template references and layers into a page document, with the templates placed before
// Content.
std::string Page(const std::string& templates, const std::string& layers) {
    return "<?xml version=\"1.0\"?><ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">" + templates +
           "<ofd:Content>" + layers + "</ofd:Content></ofd:Page>";
}

class RunContent : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT_NO_FATAL_FAILURE ends the setup if the host fails to start; the context is
        // created only after it has started.
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, TempDir().c_str(), api));
        ctx = api->NewContext(0);
    }
    void TearDown() override { apihost::Stop(api, ctx); }
    // Runs page 1 of a package made of the small package with these parts replaced.
    Recorder Run(const std::vector<std::pair<std::string, std::string>>& replace,
                 uint32_t flags = NQ_RUN_ALL) {
        auto parts = SmallPackageParts();
        for (const auto& [name, text] : replace) SetPart(parts, name, text);
        // The zip bytes are kept in a member, so they stay alive until the fixture ends.
        buffer = MakeZip(parts);
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString("DocType", "OFD");
        IG_Document* doc =
            api->GetDom()->OpenFromBuffer(ctx, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, p);
        Recorder rec;
        EXPECT_TRUE(doc) << ctx->GetErrorMessage();
        // On failure, an empty Recorder is returned after the failed expectation, and the test's
        // own checks then fail on it.
        if (!doc) return rec;
        IG_Page* page = doc->LoadPage(0);
        EXPECT_EQ(page->RunContent(&rec, flags), NQ_OK);
        // The page and the context are closed before returning. The Recorder is returned by value,
        // so the test can read it afterwards.
        doc->ClosePage(0, false);
        ctx->Close();
        return rec;
    }

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    ofd::Bytes buffer;
};

// Shared resources for the tests: grey space 50 with 4 bits, RGB space 51 with a two-entry
// palette, and draw parameters 60 and 61 that name each other as Relative. It also has font 5 and
// MultiMedia 8, whose file the package does not hold; the warning test relies on that.
const std::string kRes =
    "<?xml version=\"1.0\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">"
    "<ofd:ColorSpaces><ofd:ColorSpace ID=\"50\" Type=\"GRAY\" BitsPerComponent=\"4\"/>"
    "<ofd:ColorSpace ID=\"51\" Type=\"RGB\"><ofd:Palette><ofd:CV>0 0 0</ofd:CV><ofd:CV>0 128 255</ofd:CV>"
    "</ofd:Palette></ofd:ColorSpace></ofd:ColorSpaces>"
    "<ofd:DrawParams><ofd:DrawParam ID=\"60\" Relative=\"61\" LineWidth=\"2\"/>"
    "<ofd:DrawParam ID=\"61\" Relative=\"60\" Join=\"Round\" Cap=\"Square\" DashPattern=\"1 2\">"
    "<ofd:StrokeColor Value=\"0 0 255\"/></ofd:DrawParam></ofd:DrawParams>"
    "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"SimSun\"/></ofd:Fonts>"
    "<ofd:MultiMedias><ofd:MultiMedia ID=\"8\" Type=\"Image\"><ofd:MediaFile>gone.png</ofd:MediaFile>"
    "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";

TEST_F(RunContent, TemplatesAndLayersRunBackgroundToForeground) {
    std::string doc =
        DocumentXml("<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>",
                    "<ofd:TemplatePage ID=\"40\" BaseLoc=\"Tpl/Front.xml\" ZOrder=\"Foreground\"/>"
                    "<ofd:TemplatePage ID=\"41\" BaseLoc=\"Tpl/Back.xml\"/>");
    Recorder rec = Run(
        {{"Doc_0/Document.xml", doc},
         {"Doc_0/Tpl/Front.xml", Page("", "<ofd:Layer ID=\"42\">" + Fill("43", "3 3 3") + "</ofd:Layer>")},
         {"Doc_0/Tpl/Back.xml", Page("", "<ofd:Layer ID=\"44\">" + Fill("45", "1 1 1") + "</ofd:Layer>")},
         {"Doc_0/Pages/Page_0/Content.xml",
          Page("<ofd:Template TemplateID=\"40\"/><ofd:Template TemplateID=\"41\"/>",
               "<ofd:Layer ID=\"46\" Type=\"Foreground\">" + Fill("47", "4 4 4") +
                   "</ofd:Layer>"
                   "<ofd:Layer ID=\"48\">" +
                   Fill("49", "2 2 2") + "</ofd:Layer>")}});
    // The page lists the foreground items first, yet the drawing order is: the background template
    // 41, body layer 48, foreground template 40, then foreground layer 46.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"fill 1,1,1", "fill 2,2,2", "fill 3,3,3", "fill 4,4,4"}));
}

TEST_F(RunContent, ColoursAndDrawParamsResolveWithTheirDefaults) {
    std::string layer =
        "<ofd:Layer ID=\"3\">" + Fill("10", "15", "") +  // replaced below with a grey colour space
        "<ofd:PathObject ID=\"11\" Boundary=\"0 0 10 10\" DrawParam=\"60\"><ofd:AbbreviatedData>M 0 0 L 5 5"
        "</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:PathObject ID=\"12\" Boundary=\"0 0 10 10\" Fill=\"true\"><ofd:FillColor ColorSpace=\"51\" "
        "Index=\"1\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 5 5 L 0 5 C</ofd:AbbreviatedData></ofd:PathObject>"
        "<ofd:PathObject ID=\"13\" Boundary=\"0 0 10 10\"><ofd:StrokeColor Value=\"#FF #00 #80\"/>"
        "<ofd:AbbreviatedData>M 0 0 L 5 5</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>";
    // extra in Fill can only add attributes to the PathObject, so the ColorSpace is spliced into
    // the FillColor tag instead. 10 is the length of Value="15".
    size_t at = layer.find("Value=\"15\"");
    layer.replace(at, 10, "ColorSpace=\"50\" Value=\"15\"");
    Recorder rec = Run({{"Doc_0/PublicRes.xml", kRes}, {"Doc_0/Pages/Page_0/Content.xml", Page("", layer)}});
    ASSERT_EQ(rec.calls.size(), 5u);
    EXPECT_EQ(rec.calls[0], "fill 255,255,255");  // 15 of 4 bits is full white
    // Path 11 uses DrawParam 60, which gives LineWidth 2 and takes the stroke colour, join, cap
    // and dash from 61 through Relative. 61 names 60 in turn, so resolving the chain must stop
    // instead of looping.
    EXPECT_EQ(rec.calls[1], "stroke 0,0,255");    // colour from the Relative draw parameter
    ASSERT_GE(rec.strokes.size(), 1u);
    EXPECT_DOUBLE_EQ(rec.strokes[0].width, 2);
    EXPECT_EQ(rec.strokes[0].join, NQ_JOIN_ROUND);
    EXPECT_EQ(rec.strokes[0].cap, NQ_CAP_SQUARE);
    EXPECT_EQ(rec.strokes[0].dash, (std::vector<double>{1, 2}));
    EXPECT_EQ(rec.calls[2], "fill 0,128,255");    // palette entry 1
    EXPECT_EQ(rec.calls[3], "stroke 0,0,0");      // Stroke defaults to true, black
    EXPECT_EQ(rec.calls[4], "stroke 255,0,128");  // hexadecimal values
    // The second stroke comes from path 12, which has no DrawParam, so it gets the default width
    // of 0.353.
    EXPECT_DOUBLE_EQ(rec.strokes[1].width, 0.353);
}

TEST_F(RunContent, GlyphsTakeTheirIdsAndPlacesFromTheText) {
    std::string layer =
        "<ofd:Layer ID=\"3\"><ofd:TextObject ID=\"10\" Boundary=\"10 20 50 10\" Font=\"5\" Size=\"4\" "
        "CTM=\"2 0 0 2 0 0\"><ofd:CGTransform CodePosition=\"1\" CodeCount=\"2\" "
        "GlyphCount=\"2\"><ofd:Glyphs>"
        "77 88</ofd:Glyphs></ofd:CGTransform><ofd:TextCode X=\"1\" Y=\"5\" DeltaX=\"g 2 "
        "3\">abcd</ofd:TextCode>"
        "</ofd:TextObject></ofd:Layer>";
    Recorder rec = Run({{"Doc_0/PublicRes.xml", kRes}, {"Doc_0/Pages/Page_0/Content.xml", Page("", layer)}});
    ASSERT_EQ(rec.runs.size(), 1u);
    const NQTextRun& run = rec.runs[0];
    EXPECT_EQ(run.text, "abcd");
    ASSERT_EQ(run.glyphs.size(), 4u);
    // X is 1, and "g 2 3" expands to two deltas of 3. Four characters need three deltas, so the
    // positions are 1, 4, 7 and 10.
    double xs[] = {1, 4, 7, 10};  // too few deltas: the last one repeats
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(run.glyphs[i].x, xs[i]) << i;
    // CodePosition 1 with CodeCount 2 covers the characters b and c, so character a has no
    // transform and no glyph id.
    EXPECT_FALSE(run.glyphs[0].hasGlyphId);
    EXPECT_TRUE(run.glyphs[1].hasGlyphId);
    EXPECT_EQ(run.glyphs[1].glyphId, 77u);
    EXPECT_EQ(run.glyphs[2].glyphId, 88u);
    EXPECT_EQ(run.glyphs[1].textLength, 2u);  // one cluster "bc" for the transform's two glyphs
    EXPECT_EQ(run.glyphs[2].textLength, 0u);
    // Text space: CTM, then the boundary's origin.
    EXPECT_DOUBLE_EQ(run.ctm.a, 2);
    // e and f equal the Boundary origin (10, 20), while a keeps the CTM's scale of 2.
    EXPECT_DOUBLE_EQ(run.ctm.e, 10);
    EXPECT_DOUBLE_EQ(run.ctm.f, 20);
    EXPECT_EQ(run.font.fontName, "SimSun");
}

TEST_F(RunContent, MissingResourcesAreReportedAndClipsBalance) {
    std::string layer =
        "<ofd:Layer ID=\"3\"><ofd:ImageObject ID=\"10\" Boundary=\"0 0 10 10\" CTM=\"10 0 0 10 0 0\" "
        "ResourceID=\"8\"/><ofd:ImageObject ID=\"11\" Boundary=\"0 0 10 10\" ResourceID=\"99\"/>"
        "<ofd:CompositeObject ID=\"12\" Boundary=\"5 5 10 10\" ResourceID=\"98\"/>" +
        Fill("13", "9 9 9") + "</ofd:Layer>";
    // The Clips element is inserted inside path 13, just before its FillColor.
    layer.insert(
        layer.find("<ofd:FillColor Value=\"9 9 9\"/>"),
        "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 5 5\"><ofd:AbbreviatedData>M 0 0 L 5 0 "
        "L 5 5 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>");
    Recorder rec = Run({{"Doc_0/PublicRes.xml", kRes}, {"Doc_0/Pages/Page_0/Content.xml", Page("", layer)}});
    std::string all;
    for (const auto& w : rec.warnings) all += w + "\n";
    // Image 8 is listed, but its file is not in the package; image 99 is not listed at all. Both
    // must produce a warning.
    EXPECT_NE(all.find("Image(8)"), std::string::npos) << all;
    EXPECT_NE(all.find("Image(99)"), std::string::npos) << all;
    // Neither image and not the composite draws anything, so the clipped fill is the only call
    // recorded.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"fill 9,9,9"}));
    EXPECT_EQ(rec.clipDepth, 0);
    EXPECT_EQ(rec.maxClipDepth, 2);  // the Clips area and the boundary
}

}  // namespace
