// The OCR plugin as a host reaches it: loaded by Init from the plugins folder, called through the OCR
// family. The pictures of text are drawn here with cairo, so the expected text and its place are known.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zodedado/zodedado.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api_host.h"

namespace {

NQSharedPtr<NQJson> Json(const char* text = "{}") { return NQJsonFactory::ParseJsonString(text); }

std::u32string Utf32(const std::string& s) {
    CCA_WString w = CCA_StringConverter::utf8_to_unicode(s.c_str());
    std::u32string out;
    for (int i = 0; i < w.GetLength(); ++i) {
        char16_t c = w[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.GetLength()) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Characters recognised right, counted as 1 - edit distance / expected length, spaces ignored: the
// measure OCR evaluations use (character accuracy).
double CharacterAccuracy(const std::string& expected, const std::string& found) {
    auto strip = [](std::u32string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char32_t c) { return c == U' ' || c == U'\n'; }), s.end());
        return s;
    };
    std::u32string a = strip(Utf32(expected)), b = strip(Utf32(found));
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return 1.0 - static_cast<double>(row[b.size()]) / std::max<size_t>(1, a.size());
}

struct Drawn {
    CCA_Dib dib;
    std::vector<uint8_t> png;
    double left = 0, top = 0, right = 0, bottom = 0;  // ink box of the text, pixels
};

// Black text on white at (x, baseline) in `font`, `px` pixels high, in a w x h bitmap.
Drawn DrawText(const char* text, const char* font, double px, int w, int h, double x, double baseline) {
    Drawn d;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, px);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    d.left = x + ext.x_bearing;
    d.top = baseline + ext.y_bearing;
    d.right = d.left + ext.width;
    d.bottom = d.top + ext.height;
    d.dib.Create(w, h, CA_DIB_32BPP_BGRA);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* src = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; ++y) std::copy_n(src + y * stride, w * 4, d.dib.GetScanline(y));
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &d.png);
    cairo_surface_destroy(surface);
    return d;
}

class Ocr : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, nullptr, api));
        ctx = api->NewContext(0);
        ocr = api->GetOcr();
        if (!std::filesystem::exists("/usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata"))
            GTEST_SKIP() << "no Tesseract language data (scripts/setup-deps installs it)";
    }
    void TearDown() override {
        if (ctx) api->DestroyContext(ctx);
        NQApi_Destroy(api);
    }

    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiOcr* ocr = nullptr;
};

// Clean printed text at a scanner's size is what OCR is for; on such text Tesseract's models read more
// than 95% of characters right, so 90% leaves room for a model update without letting a broken pipeline
// (wrong channel order, inverted grey, lost resolution) through: those fall far below half.
TEST_F(Ocr, ReadsDrawnEnglishAndChineseText) {
    struct Case {
        const char* text;
        const char* font;
        const char* lang;
    } cases[] = {
        {"The quick brown fox jumps over 13 lazy dogs", "Liberation Serif", "eng"},
        {"中华人民共和国电子发票", "Noto Sans CJK SC", "chi_sim"},
        {"发票号码 12345678 合计金额", "Noto Sans CJK SC", "chi_sim+eng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Drawn d = DrawText(c.text, c.font, 48, 1400, 160, 40, 100);
        NQSharedPtr<NQJson> param = Json();
        param->SetString("Language", c.lang);
        NQSharedPtr<NQJson> result = ocr->ImageToJson(ctx, &d.dib, param);
        ASSERT_TRUE(result) << ctx->GetErrorMessage();
        std::string text = result->GetString("Text", "").str();
        EXPECT_GE(CharacterAccuracy(c.text, text), 0.9) << text;
        // The line lies where the text was drawn: a few pixels of slack for the engine's box rules up and
        // down, one glyph's width sideways (a missed first or last character moves the box by one glyph).
        NQSharedPtr<NQJson> lines = result->GetMember("Lines");
        ASSERT_TRUE(lines && lines->Size() == 1) << NQJsonFactory::BuildJsonString(result).str();
        NQSharedPtr<NQJson> box = lines->At(0)->GetMember("Box");
        SCOPED_TRACE(text);
        EXPECT_NEAR(box->GetDoubleAt(0), d.left, 48);
        EXPECT_NEAR(box->GetDoubleAt(1), d.top, 8);
        EXPECT_NEAR(box->GetDoubleAt(0) + box->GetDoubleAt(2), d.right, 48);
        EXPECT_NEAR(box->GetDoubleAt(1) + box->GetDoubleAt(3), d.bottom, 8);
        double confidence = lines->At(0)->GetDouble("Confidence", -1);
        EXPECT_GT(confidence, 0.5);
        EXPECT_LE(confidence, 1.0);
    }
}

TEST_F(Ocr, EveryFormGivesTheSameText) {
    Drawn d = DrawText("Invoice 2026 total 1234.50", "Liberation Sans", 48, 1000, 140, 30, 90);
    NQSharedPtr<NQJson> param = Json(R"({"Language": "eng"})");
    CCA_String fromDib = ocr->ImageToString(ctx, &d.dib, param);
    ASSERT_FALSE(fromDib.IsEmpty()) << ctx->GetErrorMessage();
    EXPECT_GE(CharacterAccuracy("Invoice 2026 total 1234.50", fromDib.c_str()), 0.9) << fromDib.c_str();

    // The encoded forms need the image decoder; without it the failure must say why, not crash.
    CCA_String fromBuffer = ocr->ImageToString(ctx, d.png.data(), static_cast<uint32_t>(d.png.size()), param);
    if (fromBuffer.IsEmpty()) GTEST_SKIP() << "encoded images: " << ctx->GetErrorMessage();
    EXPECT_EQ(fromBuffer, fromDib);
    std::string path = std::filesystem::temp_directory_path() / ("zod-ocr-" + std::to_string(getpid()) + ".png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.png.data()), d.png.size());
    EXPECT_EQ(ocr->ImageToString(ctx, path.c_str(), param), fromDib);
    IG_TextPage* page = ocr->ImageToTextpage(ctx, path.c_str(), param);
    ASSERT_NE(page, nullptr) << ctx->GetErrorMessage();
    EXPECT_EQ(page->GetText(), fromDib);
    ASSERT_GT(page->GetRunCount(), 0);
    // PNG files from cairo carry no resolution, so the runs' boxes are in pixels, inside the image.
    IG_TextRun run = page->GetRun(0);
    EXPECT_GE(run.Bounds.left, 20);
    EXPECT_LE(run.Bounds.bottom, 140);
    delete page;
    std::filesystem::remove(path);
}

TEST_F(Ocr, BadInputFailsWithAReason) {
    CCA_Dib tiny;
    ASSERT_TRUE(tiny.Create(1, 1, CA_DIB_24BPP_BGR));
    CCA_Dib empty;
    uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* message;  // a part of the expected message
    } cases[] = {
        {"null bitmap", [&] { return ocr->ImageToJson(ctx, static_cast<CCA_Dib*>(nullptr), Json()) != nullptr; },
         "dib(nullptr) is incorrect"},
        {"empty bitmap", [&] { return ocr->ImageToJson(ctx, &empty, Json()) != nullptr; }, "dib format is unknown"},
        {"one pixel", [&] { return ocr->ImageToJson(ctx, &tiny, Json()) != nullptr; }, "too small"},
        {"no such language",
         [&] { return ocr->ImageToJson(ctx, &tiny, Json(R"({"Language": "xx_yy"})")) != nullptr; }, ""},
        {"unknown bytes", [&] { return !ocr->ImageToString(ctx, garbage, sizeof garbage, Json()).IsEmpty(); },
         "Document type is unknown"},
        {"missing file", [&] { return ocr->ImageToTextpage(ctx, "/nonexistent/x.png", Json()) != nullptr; },
         "is incorrect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_NE(ctx->GetErrorCode() & 0x2000000, 0);
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find(c.message), std::string::npos) << ctx->GetErrorMessage();
    }
}

TEST_F(Ocr, MissingLanguageDataNamesThePackage) {
    Drawn d = DrawText("abc", "Liberation Sans", 40, 200, 80, 10, 60);
    for (const char* lang : {"xx_yy", "eng+kor_vert"}) {
        NQSharedPtr<NQJson> param = Json();
        param->SetString("Language", lang);
        EXPECT_FALSE(ocr->ImageToJson(ctx, &d.dib, param));
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find("tesseract-ocr-"), std::string::npos)
            << ctx->GetErrorMessage();
    }
    // A language name becomes a file name: anything but a plain name is refused before the file system.
    NQSharedPtr<NQJson> param = Json(R"({"Language": "../../etc/passwd"})");
    EXPECT_FALSE(ocr->ImageToJson(ctx, &d.dib, param));
    EXPECT_NE(std::string(ctx->GetErrorMessage()).find("not a language name"), std::string::npos);
}

TEST_F(Ocr, TwoThreadsRecogniseAtOnce) {
    Drawn a = DrawText("Parallel engines one", "Liberation Sans", 44, 900, 120, 20, 80);
    Drawn b = DrawText("Second picture two", "Liberation Sans", 44, 900, 120, 20, 80);
    std::string results[2];
    auto work = [&](int i, CCA_Dib* dib) {
        INQApiContext* own = api->NewContext(0);
        for (int k = 0; k < 3; ++k) results[i] = ocr->ImageToString(own, dib, Json(R"({"Language": "eng"})")).c_str();
        api->DestroyContext(own);
    };
    std::thread t1(work, 0, &a.dib), t2(work, 1, &b.dib);
    t1.join();
    t2.join();
    EXPECT_GE(CharacterAccuracy("Parallel engines one", results[0]), 0.9) << results[0];
    EXPECT_GE(CharacterAccuracy("Second picture two", results[1]), 0.9) << results[1];
}

// A scan: an OFD whose only page is a picture of text. Made searchable, its words come back as page text.
TEST_F(Ocr, ScannedOfdBecomesSearchable) {
    if (!api->GetRender()->CheckSupportMethod(NQDOC_OFD, 1)) GTEST_SKIP() << "no rendering plugin for OFD";
    Drawn d = DrawText("Archive scan 2026 searchable", "Liberation Sans", 60, 1654, 400, 120, 200);
    const std::string dir = std::filesystem::temp_directory_path() / ("zod-ocr-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string scan = dir + "/scan.ofd", out = dir + "/searchable.ofd";
    {
        IG_Document* doc = ctx->CreateDocument(scan.c_str(), nullptr);
        ASSERT_NE(doc, nullptr) << ctx->GetErrorMessage();
        IG_Page* page = doc->InsertPage(-1, 140.0f, 33.867f);  // the picture at 300 dpi
        IG_Layer* layer = page->LayerCount() > 0 ? page->Layer(0) : page->InsertLayer(-1);
        std::string data;
        static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (size_t i = 0; i < d.png.size(); i += 3) {
            uint32_t v = d.png[i] << 16 | (i + 1 < d.png.size() ? d.png[i + 1] << 8 : 0) |
                         (i + 2 < d.png.size() ? d.png[i + 2] : 0);
            data += kB64[v >> 18 & 63];
            data += kB64[v >> 12 & 63];
            data += i + 1 < d.png.size() ? kB64[v >> 6 & 63] : '=';
            data += i + 2 < d.png.size() ? kB64[v & 63] : '=';
        }
        NQSharedPtr<NQJson> objects = Json(R"([{"Type": "Image", "Format": "PNG",
            "Boundary": {"Left": 0, "Top": 0, "Right": 140, "Bottom": 33.867}}])");
        objects->At(0)->SetString("Data", data.c_str());
        layer->Appearance()->FromJson(objects);
        doc->ClosePage(0);
        ASSERT_TRUE(api->GetDom()->Save(ctx, nullptr)) << ctx->GetErrorMessage();
        ctx->Close();
    }
    NQSharedPtr<NQJson> param = Json(R"({"Language": "eng", "Searchable": true})");
    param->SetString("Output", out.c_str());
    NQSharedPtr<NQJson> result = ocr->ImageToJson(ctx, scan.c_str(), param);
    ASSERT_TRUE(result) << ctx->GetErrorMessage();
    ASSERT_EQ(result->GetMember("Pages")->Size(), 1);

    // The command line's text extraction reads the words that were only pixels before.
    std::string command = std::string(ZOD_BIN_DIR) + "/zodedado text '" + out + "' > '" + dir + "/text.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir + "/text.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(CharacterAccuracy("Archive scan 2026 searchable", text), 0.9) << text;

    // Everything else of the page is kept: the picture is still there, under the new text layer.
    IG_Document* doc = ctx->OpenFromFile(out.c_str(), nullptr);
    ASSERT_NE(doc, nullptr);
    IG_Page* page = doc->LoadPage(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ParseContent(), 0);
    int images = 0, texts = 0;
    for (int l = 0; l < page->LayerCount(); ++l)
        for (int i = 0; i < page->Layer(l)->PageObjectCount(); ++i) {
            G_PageObjType type = page->Layer(l)->PageObject(i)->Type();
            images += type == G_PageObjImage;
            texts += type == G_PageObjText;
        }
    EXPECT_EQ(images, 1);
    EXPECT_GE(texts, 3);
    doc->ClosePage(0);
    ctx->Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
