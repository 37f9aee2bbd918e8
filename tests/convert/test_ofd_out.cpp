// OFD to PDF and pictures through `zodedado convert`: every shared sample becomes a PDF that qpdf accepts,
// with our page count and sizes and our text; OFD to PDF and back keeps pages, sizes and text; a picture
// survives IMAGE to OFD to IMAGE; a chain through two converters leaves no temporary file.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "cairodev/pixel_similarity.h"
#include "cli/cli_test_util.h"
#include "convert/convert_test_util.h"

using clitest::RunCli;
using clitest::ScratchDir;
using converttest::CharacterOverlap;
using converttest::Shell;

namespace {

std::vector<std::pair<double, double>> OfdPageSizes(const std::string& ofd) {
    std::vector<std::pair<double, double>> sizes;
    std::string out = RunCli({"info", ofd}).out;
    std::regex re(R"(page \d+: ([0-9.]+) x ([0-9.]+) mm)");
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return sizes;
}

// Page sizes in millimetres as pdfinfo reports them.
std::vector<std::pair<double, double>> PdfPageSizes(const std::string& pdf) {
    std::vector<std::pair<double, double>> sizes;
    std::string out = Shell("pdfinfo -f 1 -l 100000 '" + pdf + "' 2>/dev/null");
    std::regex re(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
    for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
        sizes.emplace_back(std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72);
    return sizes;
}

class OfdOut : public ::testing::Test {
protected:
    void SetUp() override {
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "the OFD core component is not built";
        for (const char* tool : {"pdftotext", "pdfinfo", "qpdf"})
            if (!converttest::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    // The PDF's pages have the OFD's sizes, qpdf finds no fault, and the text is ours.
    static void ExpectFaithfulPdf(const std::string& ofd, const std::string& pdf) {
        int status = 0;
        Shell("qpdf --check '" + pdf + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << "qpdf --check";
        auto ours = OfdPageSizes(ofd), theirs = PdfPageSizes(pdf);
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_NEAR(ours[i].first, theirs[i].first, 0.05) << "page " << i + 1;
            EXPECT_NEAR(ours[i].second, theirs[i].second, 0.05) << "page " << i + 1;
        }
        // Annotations and seals may carry text of their own into the PDF, and layout changes the order:
        // the characters are compared as a whole.
        EXPECT_GE(CharacterOverlap(RunCli({"text", ofd}).out, Shell("pdftotext -q '" + pdf + "' -")), 0.9);
    }
};

TEST_F(OfdOut, EverySampleBecomesAFaithfulPdf) {
    auto samples = clitest::SampleFiles();
    if (samples.empty()) GTEST_SKIP() << "no samples";
    ScratchDir dir;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        std::string pdf = dir / "out.pdf";
        clitest::RunResult r = RunCli({"convert", sample, pdf});
        ASSERT_EQ(r.status, 0) << r.err;
        ExpectFaithfulPdf(sample, pdf);
    }
}

TEST_F(OfdOut, OfdToPdfAndBackKeepsPagesSizesAndText) {
    auto samples = clitest::SampleFiles();
    if (samples.empty()) GTEST_SKIP() << "no samples";
    ScratchDir dir;
    for (const char* name : {"999.ofd", "helloworld.ofd", "旋转测试.ofd"}) {
        std::string sample = clitest::SamplesDir() + "/" + name;
        if (!std::filesystem::exists(sample)) continue;
        SCOPED_TRACE(name);
        ASSERT_EQ(RunCli({"convert", sample, dir / "mid.pdf"}).status, 0);
        clitest::RunResult r = RunCli({"convert", dir / "mid.pdf", dir / "back.ofd"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto before = OfdPageSizes(sample), after = OfdPageSizes(dir / "back.ofd");
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_NEAR(before[i].first, after[i].first, 0.05);
            EXPECT_NEAR(before[i].second, after[i].second, 0.05);
        }
        EXPECT_GE(CharacterOverlap(RunCli({"text", sample}).out, RunCli({"text", dir / "back.ofd"}).out),
                  0.9);
    }
}

// poppler draws the PDF we made like our own raster render of the OFD (see cairodev/pixel_similarity.h
// for the measure; bench/convert/run.sh gives the figure of every sample).
TEST_F(OfdOut, PdfRendersLikeOurRaster) {
    if (!converttest::HaveProgram("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
    ScratchDir dir;
    int tried = 0;
    for (const char* name : {"999.ofd", "helloworld.ofd", "ano.ofd"}) {
        std::string sample = clitest::SamplesDir() + "/" + name;
        if (!std::filesystem::exists(sample)) continue;
        SCOPED_TRACE(name);
        ++tried;
        ASSERT_EQ(RunCli({"convert", sample, dir / "out.pdf"}).status, 0);
        ASSERT_EQ(RunCli({"render", sample, "--pages", "1", "--dpi", "96", "-o", dir / "ours-%d.png"}).status,
                  0);
        Shell("pdftoppm -r 96 -f 1 -l 1 -png -singlefile '" + (dir / "out.pdf") + "' '" + (dir / "theirs") +
              "'");
        EXPECT_GE(zod::cairodev::PixelSimilarity(dir / "ours-1.png", dir / "theirs.png"), 0.8);
    }
    if (!tried) GTEST_SKIP() << "no samples";
}

// A picture with sharp edges and distinct colours; 96 dpi is assumed for PNGs that do not say.
void WritePicture(const std::string& path, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (int i = 0; i < 6; ++i) {
        cairo_set_source_rgb(cr, (i % 3) / 2.0, ((i + 1) % 3) / 2.0, ((i + 2) % 3) / 2.0);
        cairo_rectangle(cr, i * 8, i * 5, 16, 12);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// Largest difference of any channel between two PNGs of one size; -1 when the sizes differ.
int MaxDifference(const std::string& a, const std::string& b) {
    cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
    cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
    int worst = -1;
    int w = cairo_image_surface_get_width(sa), h = cairo_image_surface_get_height(sa);
    if (w > 0 && w == cairo_image_surface_get_width(sb) && h == cairo_image_surface_get_height(sb)) {
        worst = 0;
        for (int y = 0; y < h; ++y) {
            auto* ra = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(sa) +
                                                   y * cairo_image_surface_get_stride(sa));
            auto* rb = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(sb) +
                                                   y * cairo_image_surface_get_stride(sb));
            for (int x = 0; x < w; ++x)
                for (int shift : {0, 8, 16})
                    worst = std::max(worst,
                                     std::abs(int((ra[x] >> shift) & 0xFF) - int((rb[x] >> shift) & 0xFF)));
        }
    }
    cairo_surface_destroy(sa);
    cairo_surface_destroy(sb);
    return worst;
}

TEST_F(OfdOut, PictureToOfdToPictureKeepsPixels) {
    ScratchDir dir;
    WritePicture(dir / "in.png", 96, 64);
    ASSERT_EQ(RunCli({"convert", dir / "in.png", dir / "mid.ofd"}).status, 0);
    auto sizes = OfdPageSizes(dir / "mid.ofd");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, 25.4, 0.01);  // 96 pixels at 96 dpi
    clitest::RunResult r = RunCli({"convert", dir / "mid.ofd", dir / "out.png", "--dpi", "96"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(MaxDifference(dir / "in.png", dir / "out.png"), 8);
}

TEST_F(OfdOut, ChainThroughTwoConvertersLeavesNoTemporaryFile) {
    ScratchDir dir, tmp;
    WritePicture(dir / "in.png", 40, 30);
    int status = 0;
    // IMAGE to PDF has no converter of its own: the chain goes through OFD and a temporary file.
    std::string log = Shell("TMPDIR='" + tmp.path().string() + "' '" + std::string(ZOD_BIN_DIR) +
                                "/zodedado' convert '" + dir / "in.png" + "' '" + dir / "out.pdf" + "' 2>&1",
                            &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(PdfPageSizes(dir / "out.pdf").size(), 1u) << log;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "in.png" || entry.path().filename() == "out.pdf")
            << entry.path();
}

TEST_F(OfdOut, UnsupportedOrAbsurdPicturesFailWithTheirCause) {
    ScratchDir dir;
    clitest::WriteFile(dir / "text.png", "this is not a picture");
    // A PNG header claiming 100000 x 100000 pixels.
    std::string huge = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                       std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8) +
                       std::string("\x08\x02\x00\x00\x00", 5) + std::string(4, '\0');
    clitest::WriteFile(dir / "huge.png", huge);
    for (const char* name : {"text.png", "huge.png"}) {
        SCOPED_TRACE(name);
        clitest::RunResult r = RunCli({"convert", dir / name, dir / "out.ofd", "--from", "image"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("IMAGE to OFD"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.ofd"));
    }
}

}  // namespace
