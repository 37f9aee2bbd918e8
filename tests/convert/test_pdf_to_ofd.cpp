// PDF to OFD through `zodedado convert`: PDFs written by cairo and by groff + Ghostscript become OFDs that
// this library opens with the same pages and text; damaged, encrypted and foreign inputs fail with their
// cause and leave no file behind.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "cli/cli_test_util.h"
#include "convert/convert_test_util.h"

using clitest::RunCli;
using clitest::ScratchDir;
using converttest::Shell;
using converttest::Squeeze;

namespace {

class PdfToOfd : public ::testing::Test {
protected:
    // Every test here is skipped unless the OFD core is built and pdftotext is on the path; the
    // other tools (pdfinfo, qpdf, groff, ps2pdf, unzip) are used by individual tests, and only
    // some of those are checked.
    void SetUp() override {
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "the OFD core component is not built";
        if (!converttest::HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    }

    // Page sizes in millimetres as `zodedado info` prints them.
    static std::vector<std::pair<double, double>> OfdPageSizes(const std::string& ofd) {
        std::vector<std::pair<double, double>> sizes;
        std::string out = RunCli({"info", ofd}).out;
        // Each match of this pattern counts as one page, so the vector's size stands for the page
        // count. For example, "page 1: 210.00 x 297.00 mm" gives the pair (210, 297).
        std::regex re(R"(page \d+: ([0-9.]+) x ([0-9.]+) mm)");
        for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
            sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        return sizes;
    }

    // Converts, then holds the OFD's text and page count against pdftotext and pdfinfo of the source.
    void ExpectSameTextAndPages(const std::string& pdf, const std::string& ofd) {
        clitest::RunResult r = RunCli({"convert", pdf, ofd});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ours = RunCli({"text", ofd}).out;
        std::string theirs = Shell("pdftotext -q '" + pdf + "' -");
        // Without this check, a source with no extractable text would pass the next comparison
        // with two empty strings.
        EXPECT_FALSE(Squeeze(theirs).empty());
        EXPECT_EQ(Squeeze(ours), Squeeze(theirs));
        // The page count is taken from the "Pages:" line of pdfinfo, with the label stripped by
        // sed, and compared with the number of pages that `zodedado info` lists for the OFD.
        int pages = std::stoi(Shell("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p'"));
        EXPECT_EQ(static_cast<int>(OfdPageSizes(ofd).size()), pages);
    }
};

TEST_F(PdfToOfd, CairoPdfKeepsPagesSizesTextAndPicture) {
    ScratchDir dir;
    converttest::MakeCairoPdf(dir / "in.pdf",
                              {{595.276, 841.89, {"First page of the cairo test", "Line two: 42"}},
                               {300, 200, {"Small second page"}}});
    ExpectSameTextAndPages(dir / "in.pdf", dir / "out.ofd");
    auto sizes = OfdPageSizes(dir / "out.ofd");
    ASSERT_EQ(sizes.size(), 2u);
    // cairo's 595.276 x 841.89 points convert at 25.4/72 mm per point to 210.0 x 297.0 mm. The
    // second page's 300 x 200 points become about 105.83 x 70.56 mm.
    EXPECT_NEAR(sizes[0].first, 210, 0.01);
    EXPECT_NEAR(sizes[0].second, 297, 0.01);
    EXPECT_NEAR(sizes[1].first, 300 * 25.4 / 72, 0.01);
    EXPECT_NEAR(sizes[1].second, 200 * 25.4 / 72, 0.01);
    // The embedded font program and the picture travel into the package.
    std::string listing = Shell("unzip -l '" + dir / "out.ofd" + "'");
    EXPECT_NE(listing.find("Doc_0/Res/font_"), std::string::npos) << listing;
    EXPECT_NE(listing.find(".png"), std::string::npos) << listing;
}

TEST_F(PdfToOfd, GroffThroughGhostscriptKeepsText) {
    if (!converttest::HaveProgram("groff") || !converttest::HaveProgram("ps2pdf"))
        GTEST_SKIP() << "groff or ghostscript is not installed";
    ScratchDir dir;
    clitest::WriteFile(dir / "in.ms",
                       ".TL\nA groff document\n.PP\nPlain, \\fBbold\\fP and \\fIitalic\\fP words, "
                       "justified across a line long enough to wrap once the paragraph goes on and on.\n"
                       ".bp\n.PP\nThe second page.\n");
    int status = 0;
    // The shell's status is that of the last command in the pipeline, ps2pdf; groff's stderr is
    // discarded.
    Shell("groff -ms -Tps '" + dir / "in.ms" + "' 2>/dev/null | ps2pdf - '" + dir / "in.pdf" + "'", &status);
    ASSERT_EQ(status, 0);
    ExpectSameTextAndPages(dir / "in.pdf", dir / "out.ofd");
}

TEST_F(PdfToOfd, ThousandsOfPagesConvert) {
    ScratchDir dir;
    // The test builds 2500 empty 200 x 200 point pages; only the last one carries a line of text.
    // Only the page count is checked.
    std::vector<converttest::PdfPage> pages(2500, {200, 200, {}});
    pages.back().lines = {"last"};
    converttest::MakeCairoPdf(dir / "in.pdf", pages);
    ASSERT_EQ(RunCli({"convert", dir / "in.pdf", dir / "out.ofd"}).status, 0);
    EXPECT_EQ(OfdPageSizes(dir / "out.ofd").size(), 2500u);
}

struct BadInput {
    const char* name;
    const char* cause;  // part of the message
};

TEST_F(PdfToOfd, BadInputFailsWithItsCauseAndLeavesNoFile) {
    ScratchDir dir;
    converttest::MakeCairoPdf(dir / "good.pdf", {{200, 200, {"secret"}}});
    std::string good = clitest::ReadFile(dir / "good.pdf");
    // The cut keeps the first third of the bytes, so the file ends partway through the PDF.
    clitest::WriteFile(dir / "truncated.pdf", good.substr(0, good.size() / 3));
    // A valid PDF header followed by 300 bytes of filler.
    clitest::WriteFile(dir / "garbage.pdf", "%PDF-1.4\n" + std::string(300, 'x'));
    clitest::WriteFile(dir / "empty.pdf", "");
    bool haveQpdf = converttest::HaveProgram("qpdf");
    // qpdf encrypts with user password "user", owner password "owner", and a 256-bit key.
    if (haveQpdf)
        Shell("qpdf --encrypt user owner 256 -- '" + dir / "good.pdf" + "' '" + dir / "encrypted.pdf" + "'");
    // Each cause is a substring that must appear in stderr, not the whole message.
    const BadInput cases[] = {{"encrypted.pdf", "encrypted"},
                              {"truncated.pdf", "PDF"},
                              {"garbage.pdf", "damaged"},
                              {"empty.pdf", "PDF"}};
    for (const BadInput& c : cases) {
        // Without qpdf, encrypted.pdf was never written, so its case is skipped.
        if (std::string(c.name) == "encrypted.pdf" && !haveQpdf) continue;
        SCOPED_TRACE(c.name);
        std::string out = dir / (std::string(c.name) + ".ofd");
        // The format is forced to PDF, so even the empty file reaches the PDF converter.
        clitest::RunResult r = RunCli({"convert", dir / c.name, out, "--from", "pdf"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // After every failed conversion, only the input PDFs may remain: no .ofd output and no other
    // leftover file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension(), ".pdf") << "left behind: " << entry.path();
}

}  // namespace
