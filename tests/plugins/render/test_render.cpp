// The rendering plugin as a host uses it: pages built here with shapes, text and pictures at known places,
// checked by the colour of chosen pixels; the shared samples; damaged resources; threads.
#include <cairo.h>
#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_config.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_render.h>

#include <thread>

#include "ofd_test_util.h"
#include "api_host.h"

using namespace ofdtest;

// fontconfig leaks a few bytes while parsing its configuration (once per process); see
// tests/lsan_fontconfig.supp.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer reads the returned text as suppression rules, one per line, and a "leak:" rule
    // hides every report whose stack passes through a library matching the pattern.
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr double kDpi = 254;  // 10 pixels per millimetre
// Content and annotation flags together, passed to every RenderPage call here so that each check
// sees everything the page holds.
constexpr uint32_t kAll = NQ_RENDER_CONTENT | NQ_RENDER_ANNOTS_MASK;

struct Rgb {
    int r, g, b;
};

// Colour at a point given in page millimetres of a 32-bit bitmap rendered at kDpi.
Rgb At(const CCA_Dib& dib, double xmm, double ymm) {
    // Millimetres become pixels by kDpi / 25.4 and are truncated, so (10, 10) mm reads pixel (100,
    // 100); there is no bounds check, so callers must keep points inside the bitmap.
    int x = static_cast<int>(xmm * kDpi / 25.4), y = static_cast<int>(ymm * kDpi / 25.4);
    const uint8_t* p = dib.GetScanline(y) + 4 * x;
    // Each pixel takes four bytes stored blue, green, red, then a fourth, so red is read from
    // index 2 and blue from index 0.
    return {p[2], p[1], p[0]};
}
// Every channel may differ by up to tolerance; the default of 12 absorbs antialiasing and
// rounding, so (250, 5, 3) still counts as red.
bool Near(Rgb c, int r, int g, int b, int tolerance = 12) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}
// White allows only 2 per channel, so even faint ink at a shape's edge fails it.
bool White(Rgb c) { return Near(c, 255, 255, 255, 2); }

// Pixels that are not white within a box of page millimetres.
int Ink(const CCA_Dib& dib, double x0, double y0, double x1, double y1) {
    // s is 10 pixels per millimetre at kDpi; the box corners are truncated, so x from 5 to 22 mm
    // scans pixel columns 50 to 219.
    double s = kDpi / 25.4;
    int n = 0;
    // Both loops also stop at the bitmap's edge, so a box reaching past the page is cut short
    // rather than read out of range.
    for (int y = static_cast<int>(y0 * s); y < static_cast<int>(y1 * s) && y < dib.GetHeight(); ++y)
        for (int x = static_cast<int>(x0 * s); x < static_cast<int>(x1 * s) && x < dib.GetWidth(); ++x) {
            const uint8_t* p = dib.GetScanline(y) + 4 * x;
            // A pixel is ink when any of its first three bytes falls below 200; the fourth byte is
            // never looked at.
            if (p[0] < 200 || p[1] < 200 || p[2] < 200) ++n;
        }
    return n;
}

// Font 5 is named only and must come from the system, font 7 points at broken.ttf, which Package
// fills with bytes that are not a font, picture 8 is red.png, and picture 9 names gone.png, which
// Package never writes.
const char* kRes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" "
    "BaseLoc=\"Res\">"
    "<ofd:Fonts><ofd:Font ID=\"5\" FontName=\"SimSun\" FamilyName=\"SimSun\"/>"
    "<ofd:Font ID=\"7\" FontName=\"Broken\"><ofd:FontFile>broken.ttf</ofd:FontFile></ofd:Font></ofd:Fonts>"
    "<ofd:MultiMedias><ofd:MultiMedia ID=\"8\" Type=\"Image\"><ofd:MediaFile>red.png</ofd:MediaFile>"
    "</ofd:MultiMedia><ofd:MultiMedia ID=\"9\" Type=\"Image\"><ofd:MediaFile>gone.png</ofd:MediaFile>"
    "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";

// The outline is always a 10 x 10 square in object units, so a Boundary of size 10 x 10 is filled
// exactly; extra adds attributes to the element and inner adds children after the fill colour,
// such as clips.
std::string Rect(const std::string& id, const std::string& boundary, const std::string& fill,
                 const std::string& extra = "", const std::string& inner = "") {
    return "<ofd:PathObject ID=\"" + id + "\" Boundary=\"" + boundary + "\" Fill=\"true\" Stroke=\"false\" " +
           extra + "><ofd:FillColor Value=\"" + fill + "\"/>" + inner +
           "<ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C</ofd:AbbreviatedData></ofd:PathObject>";
}

// A 60 x 40 mm page with the given content, in a package with fonts and pictures (one of them missing).
ofd::Bytes Package(const std::string& content, int pages = 1) {
    auto parts = SmallPackageParts();
    std::string list;
    // Every page entry points at the same content part, so all pages draw alike; page IDs count up
    // from 30.
    for (int i = 0; i < pages; ++i)
        list += "<ofd:Page ID=\"" + std::to_string(30 + i) + "\" BaseLoc=\"Pages/Page_0/Content.xml\"/>";
    SetPart(parts, "Doc_0/Document.xml", DocumentXml(list));
    SetPart(parts, "Doc_0/PublicRes.xml", kRes);
    SetPart(parts, "Doc_0/Pages/Page_0/Content.xml", PageXml(content, "0 0 60 40"));
    ofd::Bytes png = TinyPng();
    SetPart(parts, "Doc_0/Res/red.png", std::string(png.begin(), png.end()));
    // The explicit length keeps the leading zero bytes, where a plain C-string constructor would
    // stop at the first one and leave the string empty.
    SetPart(parts, "Doc_0/Res/broken.ttf", std::string("\x00\x01\x00\x00 this is not a font", 24));
    return MakeZip(parts);
}

// In page millimetres: red square at x 5 to 15 and y 5 to 15, blue at x 20 to 30 clipped to 20 to
// 25, green at x 35 to 45, picture at x 48 to 56 and y 5 to 13, text from y 20, and the line along
// y 30 from x 40 to 55.
const std::string kShapes =
    Rect("10", "5 5 10 10", "255 0 0") +
    // Blue square clipped to its left half.
    Rect("11", "20 5 10 10", "0 0 255", "",
         "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 5 10\"><ofd:AbbreviatedData>M 0 0 L 5 0 L "
         "5 10 "
         "L 0 10 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>") +
    Rect("12", "35 5 10 10", "0 255 0", "Alpha=\"128\"") +
    "<ofd:ImageObject ID=\"13\" Boundary=\"48 5 8 8\" CTM=\"8 0 0 8 0 0\" ResourceID=\"8\"/>"
    "<ofd:TextObject ID=\"14\" Boundary=\"5 20 30 15\" Font=\"5\" Size=\"8\"><ofd:FillColor Value=\"0 0 0\"/>"
    "<ofd:TextCode X=\"0\" Y=\"8\" DeltaX=\"8\">HH</ofd:TextCode></ofd:TextObject>"
    "<ofd:PathObject ID=\"15\" Boundary=\"40 30 15 1\" LineWidth=\"1\"><ofd:AbbreviatedData>M 0 0 L 15 0"
    "</ofd:AbbreviatedData></ofd:PathObject>";

// Each test gets a freshly started API with one context and the render interface, and both are
// stopped after the test.
class Render : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, ZOD_PLUGIN_DIR, api));
        ctx = api->NewContext(0);
        render = api->GetRender();
    }
    void TearDown() override { apihost::Stop(api, ctx); }
    IG_Document* Open(const ofd::Bytes& bytes) {
        // The fixture keeps the bytes in buffer, so the raw pointer handed to OpenFromBuffer stays
        // valid until the next Open replaces them.
        buffer = bytes;
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetString("DocType", "OFD");
        IG_Document* doc =
            api->GetDom()->OpenFromBuffer(ctx, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, p);
        // EXPECT rather than ASSERT lets Open return nullptr, so each caller decides what to do;
        // the sample test skips such files.
        EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
        return doc;
    }
    // Only DPI is set; rotate counts quarter turns, and 1 is used below for a clockwise turn.
    bool Draw(int page, CCA_Dib& dib, double dpi = kDpi, int rotate = 0) {
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetDouble("DPI", dpi);
        return render->RenderPage(ctx, page, &dib, CCA_GRect(), kAll, CCA_GRect(), rotate, p);
    }
    std::string Warnings() {
        std::string all;
        while (const char* w = ctx->GetNextWarning()) all += std::string(w) + "\n";
        return all;
    }

    // Logging is off so that the render tests print nothing.
    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiRender* render = nullptr;
    ofd::Bytes buffer;
};

TEST_F(Render, ShapesTextAndPicturesLandWhereThePageSays) {
    ASSERT_TRUE(Open(Package(kShapes)));
    CCA_Dib dib;
    ASSERT_TRUE(Draw(0, dib)) << ctx->GetErrorMessage();
    // 60 mm by 40 mm at 10 pixels per millimetre gives 600 by 400 pixels.
    ASSERT_EQ(dib.GetWidth(), 600);
    ASSERT_EQ(dib.GetHeight(), 400);
    EXPECT_TRUE(Near(At(dib, 10, 10), 255, 0, 0));         // filled rectangle
    EXPECT_TRUE(White(At(dib, 3, 10)));                    // left of it
    EXPECT_TRUE(White(At(dib, 17, 10)));                   // right of it
    EXPECT_TRUE(Near(At(dib, 22, 10), 0, 0, 255));         // clip keeps the left half
    EXPECT_TRUE(White(At(dib, 28, 10)));                   // and removes the right half
    // Alpha 128 of 255 over white gives about 255 - 255 * 128 / 255 = 127 in red and blue, while
    // green stays 255.
    EXPECT_TRUE(Near(At(dib, 40, 10), 127, 255, 127, 4));  // half-transparent green over white
    EXPECT_TRUE(Near(At(dib, 52, 9), 255, 0, 0));          // picture scaled to 8 x 8 mm
    // 15 mm lies below the picture, whose boundary ends at 5 + 8 = 13 mm.
    EXPECT_TRUE(White(At(dib, 52, 15)));
    // The baseline comes from the text boundary top of 20 plus TextCode Y of 8; the box runs to
    // 28.5 to allow for antialiasing.
    EXPECT_GT(Ink(dib, 5, 20, 22, 28.5), 100);     // two letters on the baseline at y = 28
    // The box stops at x = 38 so it does not reach the stroked line, which starts at x = 40.
    EXPECT_EQ(Ink(dib, 0, 29.5, 38, 40), 0);       // nothing below them
    // A 1 mm stroke along y = 30 covers 29.5 to 30.5, so this box lies wholly inside it, and x 41
    // to 54 lies inside the line's length of 40 to 55.
    EXPECT_GT(Ink(dib, 41, 29.7, 54, 30.3), 100);  // a stroked 1 mm line
    EXPECT_EQ(Ink(dib, 41, 31, 54, 34), 0);
}

TEST_F(Render, ShadingsFollowTheirAxisAndExtendRules) {
    // A 40 x 10 mm rectangle filled by a red-to-blue axis from x = 10 to x = 30, painted beyond its end
    // only (Extend 2).
    const std::string content =
        "<ofd:PathObject ID=\"10\" Boundary=\"0 5 40 10\" Fill=\"true\" Stroke=\"false\"><ofd:FillColor>"
        "<ofd:AxialShd StartPoint=\"10 0\" EndPoint=\"30 0\" Extend=\"2\"><ofd:Segment Position=\"0\">"
        "<ofd:Color Value=\"255 0 0\"/></ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 "
        "255\"/>"
        "</ofd:Segment></ofd:AxialShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 10 L 0 10 C"
        "</ofd:AbbreviatedData></ofd:PathObject>";
    ASSERT_TRUE(Open(Package(content)));
    CCA_Dib dib;
    ASSERT_TRUE(Draw(0, dib)) << ctx->GetErrorMessage();
    EXPECT_TRUE(White(At(dib, 5, 10)));                   // before the start: not painted
    // 10.2 mm is pixel 102, just past the start of the axis, so it is sure to be painted.
    EXPECT_TRUE(Near(At(dib, 10.2, 10), 255, 0, 0, 20));  // the start colour
    // x = 20 is halfway between 10 and 30, so red and blue are mixed evenly, about 128 each.
    EXPECT_TRUE(Near(At(dib, 20, 10), 128, 0, 128, 20));  // halfway
    EXPECT_TRUE(Near(At(dib, 35, 10), 0, 0, 255, 4));     // beyond the end: the end colour
}

TEST_F(Render, QuarterTurnsAndHostDevicesPlaceThePageAsAsked) {
    IG_Document* doc = Open(Package(kShapes));
    ASSERT_TRUE(doc);
    CCA_Dib turned;
    ASSERT_TRUE(Draw(0, turned, kDpi, 1)) << ctx->GetErrorMessage();
    // A quarter turn swaps the sides: 400 by 600.
    ASSERT_EQ(turned.GetWidth(), 400);
    ASSERT_EQ(turned.GetHeight(), 600);
    // Turned clockwise: page (10, 10) lands at (40 - 10, 10) in the turned bitmap's millimetres.
    EXPECT_TRUE(Near(At(turned, 30, 10), 255, 0, 0));
    // Turned point (10, 10) maps back to page point (10, 30), below the text, where nothing is
    // drawn.
    EXPECT_TRUE(White(At(turned, 10, 10)));

    // The surface has the page's pixel size at 10 per millimetre; it starts fully transparent, so
    // it is painted white before the page is drawn.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 400);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(render->RenderPage(ctx, page, kAll, cr, CCA_GRect(0, 0, 600, 400), nullptr))
        << ctx->GetErrorMessage();
    // Pending drawing is flushed so that the raw data read next is complete.
    cairo_surface_flush(surface);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
    // The stride is in bytes, so dividing by 4 gives 32-bit pixels per row.
    int stride = cairo_image_surface_get_stride(surface) / 4;
    // Pixel (100, 100) is at 10 mm, inside the red square; masking off the top byte drops alpha
    // and leaves RGB. Column 280 is at 28 mm, in the clipped-away half of the blue square.
    EXPECT_EQ(px[100 * stride + 100] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[100 * stride + 280] & 0xFFFFFF, 0xFFFFFFu);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The page taken from LoadPage is closed by index once drawing is done.
    doc->ClosePage(0, false);
}

TEST_F(Render, MissingPicturesAndBrokenFontsAreSkippedWithWarnings) {
    const std::string content =
        Rect("10", "5 5 10 10", "255 0 0") +
        "<ofd:ImageObject ID=\"13\" Boundary=\"20 5 8 8\" CTM=\"8 0 0 8 0 0\" ResourceID=\"9\"/>"
        "<ofd:TextObject ID=\"14\" Boundary=\"5 20 30 15\" Font=\"7\" Size=\"8\">"
        "<ofd:TextCode X=\"0\" Y=\"8\" DeltaX=\"8\">HH</ofd:TextCode></ofd:TextObject>";
    ASSERT_TRUE(Open(Package(content)));
    CCA_Dib dib;
    ASSERT_TRUE(Draw(0, dib)) << ctx->GetErrorMessage();
    std::string warnings = Warnings();
    // Picture 9's file is absent and font 7's file is not a font, so each is expected to leave its
    // own warning.
    EXPECT_NE(warnings.find("Image(9)"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("damaged"), std::string::npos) << warnings;
    EXPECT_TRUE(Near(At(dib, 10, 10), 255, 0, 0));
    // The area where picture 9 would be stays fully white: no placeholder is drawn.
    EXPECT_EQ(Ink(dib, 20, 5, 28, 13), 0);
    EXPECT_GT(Ink(dib, 5, 20, 22, 28.5), 100);  // the text falls back to a system font
}

TEST_F(Render, HostileContentDrawsWhatItCan) {
    // A composite unit that contains itself, an absurd transform and a picture claiming a huge size.
    ofd::Bytes huge = TinyPng();
    // A PNG's 8-byte signature, chunk length and chunk type put the big-endian width at byte 16
    // and the height at byte 20; 0x7F in the top byte makes each at least 0x7F000000 pixels.
    huge[16] = 0x7F, huge[20] = 0x7F;  // IHDR width and height
    auto parts = SmallPackageParts();
    SetPart(
        parts, "Doc_0/PublicRes.xml",
        "<?xml version=\"1.0\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">"
        "<ofd:MultiMedias><ofd:MultiMedia ID=\"8\" Type=\"Image\"><ofd:MediaFile>huge.png</ofd:MediaFile>"
        "</ofd:MultiMedia></ofd:MultiMedias><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"9\" "
        "Width=\"10\" Height=\"10\"><ofd:Content><ofd:CompositeObject ID=\"16\" Boundary=\"0 0 10 10\" "
        "ResourceID=\"9\"/></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits></ofd:Res>");
    SetPart(
        parts, "Doc_0/Pages/Page_0/Content.xml",
        PageXml(Rect("10", "5 5 10 10", "255 0 0") +
                    "<ofd:ImageObject ID=\"13\" Boundary=\"20 5 8 8\" CTM=\"8 0 0 8 0 0\" ResourceID=\"8\"/>"
                    "<ofd:PathObject ID=\"11\" Boundary=\"0 0 60 40\" CTM=\"0 0 0 0 1e6 1e6\">"
                    "<ofd:AbbreviatedData>M 0 0 L 9 9</ofd:AbbreviatedData></ofd:PathObject>",
                "0 0 60 40"));
    SetPart(parts, "Doc_0/Res/huge.png", std::string(huge.begin(), huge.end()));
    ASSERT_TRUE(Open(MakeZip(parts)));
    CCA_Dib dib;
    // The self-containing composite makes the page unparsable: a clear error, no crash.
    bool drawn = Draw(0, dib);
    // Either outcome passes: a drawn page must still show the red square, and a refused one must
    // say why.
    if (drawn) {
        EXPECT_TRUE(Near(At(dib, 10, 10), 255, 0, 0));
    } else {
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find("itself"), std::string::npos)
            << ctx->GetErrorMessage();
    }
    // Without the cycle the rest draws, and the huge picture is refused with a warning.
    SetPart(parts, "Doc_0/PublicRes.xml",
            "<?xml version=\"1.0\"?><ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">"
            "<ofd:MultiMedias><ofd:MultiMedia ID=\"8\" Type=\"Image\"><ofd:MediaFile>huge.png</ofd:MediaFile>"
            "</ofd:MultiMedia></ofd:MultiMedias></ofd:Res>");
    // The first document is closed before Open replaces buffer, the bytes it was opened from.
    ctx->Close();
    ASSERT_TRUE(Open(MakeZip(parts)));
    ASSERT_TRUE(Draw(0, dib)) << ctx->GetErrorMessage();
    // With the cycle gone, the huge PNG is the only thing left to refuse.
    EXPECT_NE(Warnings().find("Picture (PNG) skipped"), std::string::npos);
    EXPECT_TRUE(Near(At(dib, 10, 10), 255, 0, 0));
}

TEST_F(Render, BitmapsAboveTheLimitAreRefusedBeforeAllocation) {
    ASSERT_TRUE(Open(Package(kShapes)));
    // At kDpi the page needs 600 * 400 = 240000 pixels, well over 10000; at 25.4 DPI it needs 60 *
    // 40 = 2400, which fits. The limit stays set for both draws.
    ASSERT_TRUE(api->GetConfig()->SetUInt("render/MaxBitmapPixels", 10000));
    CCA_Dib dib;
    EXPECT_FALSE(Draw(0, dib));
    EXPECT_NE(std::string(ctx->GetErrorMessage()).find("larger than the limit"), std::string::npos)
        << ctx->GetErrorMessage();
    // A failed draw leaves the bitmap with no format, so nothing was allocated for it.
    EXPECT_EQ(dib.GetFormat(), CA_DIB_NONE);
    EXPECT_TRUE(Draw(0, dib, 25.4));  // 60 x 40 pixels fit
}

TEST_F(Render, ParametersAreChecked) {
    ASSERT_TRUE(Open(Package(kShapes)));
    // Each entry is wrong in type or range: a number or an unknown name as the background, a
    // string for AntiAlias, a number inside FontFolders, and a negative DPI.
    for (const char* text : {R"({"Background": 3})", R"({"Background": "pink"})", R"({"AntiAlias": "no"})",
                             R"({"FontFolders": [1]})", R"({"DPI": -5})"}) {
        CCA_Dib dib;
        EXPECT_FALSE(render->RenderPage(ctx, 0, &dib, CCA_GRect(), kAll, CCA_GRect(), 0,
                                        NQJsonFactory::ParseJsonString(text)))
            << text;
        EXPECT_NE(ctx->GetErrorCode(), 0) << text;
    }
    CCA_Dib clear;
    ASSERT_TRUE(
        render->RenderPage(ctx, 0, &clear, CCA_GRect(), kAll, CCA_GRect(), 0,
                           NQJsonFactory::ParseJsonString(R"({"Background": "transparent", "DPI": 254})")));
    // Byte 3 is the fourth byte of the pixel. Pixel (10, 10) is 1 mm from the corner, outside
    // every shape; (100, 100) is 10 mm in, inside the red square.
    EXPECT_EQ(clear.GetScanline(10)[4 * 10 + 3], 0);      // nothing drawn: transparent
    EXPECT_EQ(clear.GetScanline(100)[4 * 100 + 3], 255);  // the red square is opaque
}

TEST_F(Render, TwoThreadsDrawPagesOfOneDocumentAlike) {
    // Both pages share one content part, so page 1 must match the page 0 reference byte for byte.
    IG_Document* doc = Open(Package(kShapes, 2));
    ASSERT_TRUE(doc);
    IG_Page* pages[2] = {doc->LoadPage(0), doc->LoadPage(1)};
    ASSERT_TRUE(pages[0] && pages[1]);
    CCA_Dib reference;
    // Null parameters both here and in the threads give the same defaults, so the buffer sizes are
    // comparable.
    ASSERT_TRUE(render->RenderPage(ctx, pages[0], &reference, CCA_GRect(), kAll, CCA_GRect(), 0, nullptr));
    // Atomic because both threads increment it.
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                CCA_Dib dib;
                if (render->RenderPage(ctx, pages[t], &dib, CCA_GRect(), kAll, CCA_GRect(), 0, nullptr) &&
                    dib.GetBufferSize() == reference.GetBufferSize() &&
                    std::equal(dib.GetBuffer(), dib.GetBuffer() + dib.GetBufferSize(), reference.GetBuffer()))
                    ++same;
            }
        });
    for (auto& t : threads) t.join();
    // Two threads times five renders each gives 10 matches.
    EXPECT_EQ(same.load(), 10);
    doc->ClosePage(0, false);
    doc->ClosePage(1, false);
}

TEST_F(Render, EverySamplePageRendersWithInk) {
    auto samples = Samples();
    SKIP_WITHOUT_SAMPLES(samples);
    for (const Sample& s : samples) {
        IG_Document* doc = Open(ReadSample(s.file));
        if (!doc) continue;
        for (int i = 0; i < doc->PageCount(); ++i) {
            CCA_Dib dib;
            // 24 DPI keeps each sample page's bitmap small.
            ASSERT_TRUE(Draw(i, dib, 24)) << s.file << " page " << i + 1 << ": " << ctx->GetErrorMessage();
            int ink = 0;
            for (int y = 0; y < dib.GetHeight(); ++y)
                for (int x = 0; x < dib.GetWidth(); ++x) ink += dib.GetScanline(y)[4 * x] < 200;
            EXPECT_GT(ink, 0) << s.file << " page " << i + 1;
        }
        // Each sample is closed before the next Open replaces buffer.
        ctx->Close();
    }
}

}  // namespace
