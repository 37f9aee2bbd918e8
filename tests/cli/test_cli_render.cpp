// zodedado render end to end: pictures written per page, JSON output, and the checks of OUT.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli_test_util.h"

using namespace clitest;

namespace {

// Joins the exit status and both streams so that a failed expectation shows everything the command
// printed.
std::string Describe(const RunResult& r) {
    return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
}

TEST(CliRender, DrawsPagesToPngAndJpegFiles) {
    if (!HaveOfdCore()) GTEST_SKIP() << "no OFD core component in this build";
    ScratchDir dir;
    std::string doc = dir / "demo.ofd";
    // The demo document comes from a separate program that takes the output path as its only
    // argument.
    ASSERT_EQ(RunCli({doc}, "zodedado-makedemo").status, 0);
    // %d in the -o name is replaced by the page number, giving page-1.png; with --json each page
    // is reported on stdout.
    RunResult r = RunCli({"--json", "render", doc, "--dpi", "50", "-o", dir / "page-%d.png"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;  // the demo picture decodes cleanly
    EXPECT_NE(r.out.find("\"Page\":1"), std::string::npos) << r.out;
    // 210 / 25.4 × 50 = 413.4, and the expected 414 shows that the fractional width is counted up
    // to a whole pixel.
    EXPECT_NE(r.out.find("\"Width\":414"), std::string::npos) << r.out;  // 210 mm at 50 dpi
    // The first four bytes must be the PNG file signature.
    EXPECT_EQ(ReadFile(dir / "page-1.png").substr(0, 4), "\x89PNG");

    r = RunCli({"render", doc, "--format", "jpeg", "-o", dir / "one.jpg"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(ReadFile(dir / "one.jpg").substr(0, 3), "\xFF\xD8\xFF");
}

TEST(CliRender, RefusesOutputNamesThatCannotHoldThePages) {
    if (!HaveOfdCore()) GTEST_SKIP() << "no OFD core component in this build";
    ScratchDir dir;
    std::string doc = dir / "two.ofd";
    ASSERT_EQ(RunCli({"new", doc, "--pages", "2"}).status, 0);
    // The cases are a fixed name for two pages, %s where %d is needed, a page outside the two, and
    // an unsupported format; each must fail with status 2 and name its cause.
    struct Case {
        std::vector<std::string> args;
        const char* inErr;
    } cases[] = {
        {{"render", doc, "-o", dir / "same.png"}, "%d"},
        {{"render", doc, "-o", dir / "p-%s.png"}, "%d"},
        {{"render", doc, "--pages", "3", "-o", dir / "p-%d.png"}, "3"},
        {{"render", doc, "--format", "gif", "-o", dir / "p-%d.gif"}, "gif"},
    };
    for (const Case& c : cases) {
        RunResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << Describe(r);
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << Describe(r);
    }
    // With a single page selected, one name without %d is enough.
    RunResult r = RunCli({"-q", "render", doc, "--pages", "2", "-o", dir / "only.png"});
    EXPECT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(std::filesystem::exists(dir / "only.png"));
}

}  // namespace
