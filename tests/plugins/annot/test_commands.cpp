// The watermark, annots, form and official commands of the zodedado host, run as a user runs them.
#include "annot_test_util.h"
#include "cli_test_util.h"

using namespace annottest;
using clitest::RunCli;

namespace {

class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh scratch directory and a two-page input. Page 1 holds plain text
        // and page 2 holds a {{Who}} placeholder.
        ofd::Bytes bytes = MakePackage(
            {TextObject(30, "20 20 100 10", 5, "Body"), TextObject(31, "20 20 100 10", 5, "{{Who}}")});
        input = scratch / "in.ofd";
        WriteFileBytes(input, std::string(bytes.begin(), bytes.end()));
    }
    clitest::ScratchDir scratch;
    std::string input;
};

TEST_F(Commands, WatermarkAddListAndRemove) {
    std::string marked = scratch / "marked.ofd", clean = scratch / "clean.ofd";
    // The watermark goes on page 2 only, so the listing below finds exactly one entry, reporting
    // Page 2.
    auto r = RunCli({"watermark", input, "--text", "COPY 副本", "--opacity", "0.4", "--angle", "45",
                     "--pages", "2", "-o", marked});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"annots", marked, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    NQSharedPtr<NQJson> list = Json(r.out);
    ASSERT_TRUE(list && list->IsArray()) << r.out;
    ASSERT_EQ(list->Size(), 1);
    NQSharedPtr<NQJson> w = list->At(0);
    EXPECT_EQ(w->GetInt("Page", 0), 2);
    EXPECT_EQ(w->GetString("Type", "").str(), "Watermark");
    EXPECT_EQ(w->GetString("Text", "").str(), "COPY 副本");
    EXPECT_EQ(w->GetMember("Boundary")->Size(), 4);
    EXPECT_GT(w->GetUInt("ID", 0), 0u);
    // Without --json the listing is plain text and is checked only for the type name.
    r = RunCli({"annots", marked});
    EXPECT_NE(r.out.find("Watermark"), std::string::npos);

    // --remove reads the marked file and writes a separate output, whose listing is an empty
    // array.
    r = RunCli({"watermark", marked, "--remove", "-o", clean});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"annots", clean, "--json"});
    EXPECT_EQ(Json(r.out)->Size(), 0) << r.out;
}

TEST_F(Commands, WatermarkMistakesLeaveTheInputAlone) {
    std::string before = ReadFileBytes(input), out = scratch / "out.ofd";
    std::string junk = scratch / "junk.png";
    WriteFileBytes(junk, "not a picture");
    // The cases expect exit 2 when the options clash or are out of range: no text or image, text
    // together with --remove, empty text, or opacity 3. They expect exit 1 when the options parse
    // but the work fails: 2000-character text, a file that is not a picture, or page 7 of a
    // two-page input.
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"watermark", input, "-o", out}, 2},
        {{"watermark", input, "--text", "A", "--remove", "-o", out}, 2},
        {{"watermark", input, "--text", "", "-o", out}, 2},
        {{"watermark", input, "--text", std::string(2000, 'x'), "-o", out}, 1},
        {{"watermark", input, "--image", junk, "-o", out}, 1},
        {{"watermark", input, "--text", "A", "--pages", "7", "-o", out}, 1},
        {{"watermark", input, "--text", "A", "--opacity", "3", "-o", out}, 2},
    };
    // No case may leave an output file, and the input bytes are compared afterwards, so a failed
    // run must write nothing at all.
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[2] << " " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args[2];
    }
    EXPECT_EQ(ReadFileBytes(input), before);
}

TEST_F(Commands, FormListAndFill) {
    auto r = RunCli({"form", input, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    NQSharedPtr<NQJson> fields = Json(r.out);
    // Only the placeholder on page 2 is a field; the plain text on page 1 is not.
    ASSERT_EQ(fields->Size(), 1) << r.out;
    EXPECT_EQ(fields->At(0)->GetString("Name", "").str(), "Who");
    std::string values = scratch / "values.json", out = scratch / "filled.ofd";
    WriteFileBytes(values, R"({"Who": "王五"})");
    r = RunCli({"form", input, "--fill", values, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The text command reads the filled copy back to find the value in the page content.
    r = RunCli({"text", out});
    EXPECT_NE(r.out.find("王五"), std::string::npos) << r.out << r.err;
    WriteFileBytes(values, R"({"Nobody": "x"})");
    // A name that is not a field makes the command exit 1 with the plugin's message and leaves no
    // output file.
    r = RunCli({"form", input, "--fill", values, "-o", scratch / "bad.ofd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Field(Nobody) does not exist"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "bad.ofd"));
}

TEST_F(Commands, OfficialData) {
    auto r = RunCli({"official", input, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    NQSharedPtr<NQJson> d = Json(r.out);
    ASSERT_TRUE(d && d->IsObject()) << r.out;
    // The input has no official-document tags, so the data comes from the layout.
    EXPECT_EQ(d->GetString("Source", "").str(), "Layout");
    r = RunCli({"official", input});
    // The plain listing prints the DocumentNumber label even though this input has no number.
    EXPECT_NE(r.out.find("DocumentNumber: "), std::string::npos) << r.out;
}

}  // namespace
