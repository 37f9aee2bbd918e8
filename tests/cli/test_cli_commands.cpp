// The built zodedado command, run as a subprocess: exit statuses and messages, JSON shapes, and edits
// checked by reopening the results through the library itself.
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <memory>
#include <set>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>

#include "cli_test_util.h"
#include "json_out.h"
#include "nq_bridge.h"

using clitest::RunCli;
using clitest::RunResult;
using clitest::ScratchDir;
using zcli::JsonDoc;
using zcli::ParseJson;

namespace {

// Skips the test, rather than failing it, when ofdcore.so is absent beside the library; the
// do/while makes the macro a single statement.
#define REQUIRE_OFDCORE()                                                           \
    do {                                                                            \
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet"; \
    } while (0)

// Attached to failed expectations so the whole outcome of a run is visible.
std::string Describe(const RunResult& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Counts newline characters; the tests use it to require that a message is exactly one terminated
// line.
size_t CountLines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The library answering directly, for comparison with what the command prints.
class Library {
public:
    // Init gets an empty configuration, so the library uses its defaults; the single context made
    // here serves every Open.
    Library() {
        api_ = NQApi_Create(&logger_);
        api_->Init(NQSharedPtr<const NQJson>());
        ctx_ = api_->NewContext(0);
    }
    ~Library() {
        // Tears down in the reverse order of construction: document, then context, then API.
        if (ctx_->GetDocument()) api_->GetDom()->Close(ctx_);
        api_->DestroyContext(ctx_);
        NQApi_Destroy(api_);
    }
    IG_Document* Open(const std::string& path) {
        // Each context holds one document at a time, so any previous document is closed first. A
        // null return means the open failed and leaves the reason on the context.
        if (ctx_->GetDocument()) api_->GetDom()->Close(ctx_);
        IG_Document* doc = api_->GetDom()->OpenFromFile(ctx_, path.c_str(), NQSharedPtr<NQJson>());
        // The document is parsed before callers ask for page counts, metadata or pages.
        if (doc) doc->ParseDocument();
        return doc;
    }
    JsonDoc PageInfo(int index) {
        // Converts the library's NQJson into the same JsonDoc type the command's output is parsed
        // into, so the two can be compared directly.
        return zcli::FromNQJson(api_->GetDom()->GetPageInfo(ctx_, index, nullptr));
    }
    JsonDoc Metadata() { return zcli::FromNQJson(api_->GetDom()->GetMetadata(ctx_, nullptr)); }
    INQApi* Api() { return api_; }
    INQApiContext* Ctx() { return ctx_; }

private:
    // Logging is off so library messages do not mix into the test output.
    NQConsoleLogger logger_{NQLOG_OFF};
    INQApi* api_ = nullptr;
    INQApiContext* ctx_ = nullptr;
};

TEST(CliUsage, ExitStatusesOfTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inErr;  // expected in standard error (null: not checked)
    } cases[] = {
        {{}, 2, "required"},
        {{"frobnicate"}, 2, "frobnicate"},
        {{"info"}, 2, "FILE"},
        {{"info", "--no-such-option", "x.ofd"}, 2, "--no-such-option"},
        {{"--jobs", "0", "info", "x.ofd"}, 2, nullptr},
        {{"--jobs", "many", "info", "x.ofd"}, 2, nullptr},
        {{"pages", "x.ofd", "-o", "y.ofd"}, 2, "exactly one of"},
        {{"pages", "x.ofd", "--delete", "3-1", "-o", "y.ofd"}, 2, "reversed page range"},
        {{"pages", "x.ofd", "--delete", "abc", "-o", "y.ofd"}, 2, "bad page number"},
        {{"pages", "x.ofd", "--move", "1", "-o", "y.ofd"}, 2, "expected A:B"},
        {{"pages", "x.ofd", "--insert", "0", "-o", "y.ofd"}, 2, "pages are numbered from 1"},
        {{"pages", "x.ofd", "--insert", "z", "-o", "y.ofd"}, 2, "bad insert position"},
        {{"extract", "x.ofd", "--pages", "0", "-o", "y.ofd"}, 2, "pages are numbered from 1"},
        {{"extract", "x.ofd", "--pages", "z", "-o", "y.ofd"}, 2, "bad page number"},
        {{"text", "x.ofd", "--page", "1,,2"}, 2, "empty item"},
        {{"new", "y.ofd", "--size", "10x"}, 2, "bad page size"},
        {{"meta", "x.ofd", "--set", "novalue"}, 2, "KEY=VALUE"},
        {{"merge", "x.ofd", "-o", "y.ofd"}, 2, "at least two"},
        {{"convert", "x.ofd", "y.pdf", "--to", "pfd"}, 2, "unknown document type"},
        {{"--plugins", "/no/such/folder", "plugins"}, 2, "is not a folder"},
    };
    // Each case runs the real program once, so the table is checked in order, one subprocess per
    // row.
    for (const Case& c : cases) {
        RunResult r = RunCli(c.args);
        std::string args;
        // The arguments joined by spaces label any failing row.
        for (const auto& a : c.args) args += a + " ";
        EXPECT_EQ(r.status, c.status) << args << Describe(r);
        if (c.inErr) {
            EXPECT_NE(r.err.find(c.inErr), std::string::npos) << args << Describe(r);
        }
        // Usage errors go to standard error only.
        EXPECT_TRUE(r.out.empty()) << args << Describe(r);
    }
}

TEST(CliUsage, HelpAndVersionSucceed) {
    // The top-level help must name every command.
    RunResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0) << Describe(help);
    for (const char* command : {"info", "text", "objects", "meta", "pages", "extract", "merge", "new",
                                "attachments", "plugins", "convert"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    // Per-command help is printed on standard output and must contain a Usage line.
    for (const char* command : {"info", "pages", "attachments"}) {
        RunResult r = RunCli({command, "--help"});
        EXPECT_EQ(r.status, 0) << Describe(r);
        EXPECT_NE(r.out.find("Usage"), std::string::npos);
    }
    RunResult version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The same version string is required in the JSON of the plugins command.
    EXPECT_NE(version.out.find("5.11.22.0215.1835"), std::string::npos) << version.out;
}

// A missing input gives status 1 and a single line naming the path, the system reason and the
// error code.
TEST(CliFailures, MissingFileGivesTheContextMessageOnOneLine) {
    ScratchDir dir;
    std::string missing = dir / "missing.ofd";
    RunResult r = RunCli({"info", missing});
    EXPECT_EQ(r.status, 1) << Describe(r);
    // Exactly one line: the message is not spread over several lines.
    EXPECT_EQ(CountLines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot open " + missing + ": No such file or directory (error 0x2000002)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());

    // Every command that opens a document reports the same way.
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"text", missing},
                                               {"objects", missing, "--page", "1"},
                                               {"meta", missing},
                                               {"attachments", missing},
                                               {"pages", missing, "--delete", "1", "-o", dir / "o.ofd"},
                                               {"extract", missing, "--pages", "1", "-o", dir / "o.ofd"}}) {
        // Every document-opening command must fail the same way; the edit commands must also not
        // create o.ofd.
        RunResult each = RunCli(args);
        EXPECT_EQ(each.status, 1) << args[0] << Describe(each);
        EXPECT_NE(each.err.find(": No such file or directory (error 0x2000002)"), std::string::npos)
            << args[0] << each.err;
        // Checked after every command, so no failing edit leaves an output file behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "o.ofd"));
    }
}

// A plain text file is refused as an unknown document type, with the matching code.
TEST(CliFailures, FileThatIsNotOfdFails) {
    ScratchDir dir;
    clitest::WriteFile(dir / "notes.txt", "just some words, not a document at all\n");
    RunResult r = RunCli({"info", dir / "notes.txt"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("Document type is unknown (error 0x2000005)"), std::string::npos) << r.err;
    EXPECT_EQ(CountLines(r.err), 1u) << r.err;

    // Named like an OFD file but not a ZIP package: the OFD reader (or its absence) refuses it.
    clitest::WriteFile(dir / "fake.ofd", "this is not a zip archive, only text pretending to be one\n");
    // With -q the error still reaches standard error as one line. Only the path prefix and the
    // presence of a code are checked, because the reason depends on whether the OFD reader is
    // built.
    RunResult fake = RunCli({"-q", "info", dir / "fake.ofd"});
    EXPECT_EQ(fake.status, 1) << Describe(fake);
    EXPECT_NE(fake.err.find("fake.ofd: "), std::string::npos) << fake.err;
    EXPECT_NE(fake.err.find("(error 0x"), std::string::npos) << fake.err;
    EXPECT_EQ(CountLines(fake.err), 1u) << fake.err;

    // A PDF renamed .ofd: the message names what the file really is.
    clitest::WriteFile(dir / "renamed.ofd", "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    RunResult pdf = RunCli({"info", dir / "renamed.ofd"});
    EXPECT_EQ(pdf.status, 1) << Describe(pdf);
    EXPECT_NE(pdf.err.find("the file is a PDF document"), std::string::npos) << pdf.err;
    EXPECT_EQ(CountLines(pdf.err), 1u) << pdf.err;
}

// Two jobs and three bad inputs: the JSON must still hold one entry per input, in input order, and
// the overall status is 1.
TEST(CliFailures, JsonListsFailedFilesAndGoesOn) {
    ScratchDir dir;
    clitest::WriteFile(dir / "notes.txt", "words\n");
    // a.ofd and b.ofd do not exist, while notes.txt exists but is not a document.
    RunResult r = RunCli({"--json", "--jobs", "2", "info", dir / "a.ofd", dir / "notes.txt", dir / "b.ofd"});
    EXPECT_EQ(r.status, 1) << Describe(r);
    JsonDoc doc = ParseJson(r.out);
    ASSERT_TRUE(doc.IsArray()) << r.out;
    ASSERT_EQ(doc.Size(), 3u);
    const char* names[] = {"a.ofd", "notes.txt", "b.ofd"};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(zcli::MemberText(doc[i], "File"), dir / names[i]);
        EXPECT_TRUE(doc[i]["Error"].IsString());
        EXPECT_TRUE(doc[i]["ErrorCode"].IsInt());
    }
    // The expected codes match the ones seen in the text messages of the earlier tests for an
    // unknown type and a missing file.
    EXPECT_EQ(doc[1]["ErrorCode"].GetInt(), 0x2000005);
    EXPECT_EQ(doc[0]["ErrorCode"].GetInt(), 0x2000002);
}

// The JSON of the plugins command always has these members, whether or not Init succeeded.
TEST(CliPlugins, ReportsInitAndRegistry) {
    RunResult r = RunCli({"--json", "plugins"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    JsonDoc doc = ParseJson(r.out);
    ASSERT_TRUE(doc.IsObject()) << r.out;
    EXPECT_EQ(zcli::MemberText(doc, "Version"), "5.11.22.0215.1835");
    ASSERT_TRUE(doc["Init"].IsObject());
    EXPECT_TRUE(doc["Init"]["ErrorCode"].IsInt());
    EXPECT_TRUE(doc["Init"]["WarnMessage"].IsArray());
    EXPECT_TRUE(doc["Interfaces"].IsArray());
    EXPECT_TRUE(doc["Converters"].IsArray());
    EXPECT_TRUE(doc["ConvertTable"].IsObject());
    // The default plugins folder is the one beside the library.
    if (doc["Init"]["ErrorCode"].GetInt() == 0) {
        EXPECT_EQ(zcli::MemberText(doc, "PluginDir"), std::string(ZOD_LIB_DIR) + "/plugins");
    }
    // With the core component built, at least one registered interface must be of family DOM for
    // document type OFD.
    if (clitest::HaveOfdCore()) {
        bool domOfd = false;
        for (const auto& i : doc["Interfaces"].GetArray())
            domOfd |= zcli::MemberText(i, "Family") == "DOM" && zcli::MemberText(i, "DocType") == "OFD";
        EXPECT_TRUE(domOfd) << r.out;
    }
    RunResult text = RunCli({"plugins"});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Interfaces:"), std::string::npos);

    // An empty plugins folder of our choosing is honoured.
    ScratchDir empty;
    // An empty ScratchDir given with --plugins still gives status 0, and becomes the reported
    // PluginDir when Init succeeds.
    RunResult custom = RunCli({"--json", "--plugins", empty.path().string(), "plugins"});
    ASSERT_EQ(custom.status, 0) << Describe(custom);
    JsonDoc c = ParseJson(custom.out);
    if (c["Init"]["ErrorCode"].GetInt() == 0) {
        EXPECT_EQ(zcli::MemberText(c, "PluginDir"), empty.path().string());
    }
}

TEST(CliPlugins, TextNamesEveryMethodAndPlugin) {
    // A plugin that does not load is reported by name and reason, as text, not as JSON.
    ScratchDir dir;
    // The file has a shared-object name but not its content, so it fails to load.
    clitest::WriteFile(dir / "broken.so", "not a shared object");
    RunResult r = RunCli({"--plugins", dir.path().string(), "plugins"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // No braces or quotes means the output is plain text, not JSON.
    EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('"'), std::string::npos) << r.out;
    // The line for the broken plugin is checked only when the listing counts exactly one plugin.
    if (r.out.find("Plugins (1):") != std::string::npos) {
        EXPECT_NE(r.out.find("  broken: not loaded ("), std::string::npos) << r.out;
    }
    // Every method has a name (SaveAs was once shown as "7").
    for (const char* number : {", 7,", ": 7,", ", 7\n"})
        EXPECT_EQ(r.out.find(number), std::string::npos) << r.out;
    // Raw enumerator-style names must not appear either.
    EXPECT_EQ(r.out.find("METHOD_"), std::string::npos) << r.out;
    if (clitest::HaveOfdCore()) {
        // With the core component, the save methods are listed by name in this order.
        EXPECT_NE(r.out.find("SAVE, SAVEAS, SAVETOFILE"), std::string::npos) << r.out;
    }
}

// Claims an HTML source for a PDF target; the test is skipped when a converter for that pair
// exists.
TEST(CliConvert, FailsWithTheLibrarysMessageWhenNoConverterJoinsTheTypes) {
    ScratchDir dir;
    clitest::WriteFile(dir / "in.txt", "text\n");
    RunResult r = RunCli({"convert", dir / "in.txt", dir / "out.pdf", "--from", "HTML"});
    if (r.status == 0) GTEST_SKIP() << "an HTML to PDF converter is registered";
    // Otherwise the command fails with the library's coded message and creates no output.
    EXPECT_EQ(r.status, 1) << Describe(r);
    EXPECT_NE(r.err.find("(error 0x"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

// ---- with the OFD core component -----------------------------------------------------------

TEST(CliInfo, JsonMatchesTheLibrarysOwnAnswersOnTheSamples) {
    // Runs info over all samples in one two-job run, then checks each entry against the Library
    // opening the same file.
    REQUIRE_OFDCORE();
    std::vector<std::string> files = clitest::SampleFiles();
    if (files.empty()) GTEST_SKIP() << "no samples";
    std::vector<std::string> args = {"--json", "--jobs", "2", "info"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = RunCli(args);
    JsonDoc doc = ParseJson(r.out);
    ASSERT_TRUE(doc.IsArray()) << Describe(r);
    // One entry per sample, failures included.
    ASSERT_EQ(doc.Size(), files.size());
    Library lib;
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& info = doc[static_cast<unsigned>(i)];
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(zcli::MemberText(info, "File"), files[i]);
        IG_Document* d = lib.Open(files[i]);
        // When the library cannot open a file, the command's Error must be exactly the context's
        // error message.
        if (!d) {
            EXPECT_TRUE(info.HasMember("Error"));
            EXPECT_EQ(zcli::MemberText(info, "Error"), lib.Ctx()->GetErrorMessage());
            continue;
        }
        ASSERT_FALSE(info.HasMember("Error")) << zcli::MemberText(info, "Error");
        EXPECT_EQ(zcli::MemberText(info, "DocType"), "OFD");
        // Documents is the number of documents in the package, not the page count.
        EXPECT_EQ(info["Documents"].GetInt(), d->Package()->DocumentCount());
        ASSERT_EQ(info["PageCount"].GetInt(), d->PageCount());
        ASSERT_EQ(static_cast<int>(info["Pages"].Size()), d->PageCount());
        for (int p = 0; p < d->PageCount(); ++p) {
            const auto& page = info["Pages"][p];
            JsonDoc own = lib.PageInfo(p);
            EXPECT_EQ(page["Index"].GetInt(), p);
            ASSERT_TRUE(own.IsObject());
            // Sizes are doubles, so they are compared within 1e-4.
            EXPECT_NEAR(page["Width"].GetDouble(), own["Width"].GetDouble(), 1e-4);
            EXPECT_NEAR(page["Height"].GetDouble(), own["Height"].GetDouble(), 1e-4);
            EXPECT_EQ(page["Rotate"].GetInt(), own["Rotate"].GetInt());
        }
        JsonDoc meta = lib.Metadata();
        // Metadata is compared only when the library returns an object; rapidjson's == compares
        // the values member by member.
        if (meta.IsObject()) {
            EXPECT_TRUE(info["Metadata"] == meta) << zcli::PrettyJson(info["Metadata"]);
        }
        int annots = 0;
        // Annotations are summed over pages whose annotations load; each loaded page is closed
        // after counting.
        for (int p = 0; p < d->PageCount(); ++p) {
            IG_Page* page = d->LoadPage(p);
            if (page && !NQFailed(page->LoadAnnot())) annots += page->AnnotCount();
            if (page) d->ClosePage(p);
        }
        EXPECT_EQ(info["Annotations"].GetInt(), annots);
        for (const char* key : {"Outlines", "Bookmarks"}) EXPECT_TRUE(info[key].IsInt()) << key;
        // Signatures are compared only when loading them succeeds.
        if (!NQFailed(d->LoadSignature())) {
            EXPECT_EQ(info["Signatures"].GetInt(), d->SignatureCount());
        }
        CCA_ObjArrayTemplate<G_AttachmentInfo> attachments = d->Attachments();
        ASSERT_TRUE(info["Attachments"].IsArray());
        ASSERT_EQ(static_cast<int>(info["Attachments"].Size()), attachments.GetSize());
        for (int a = 0; a < attachments.GetSize(); ++a) {
            EXPECT_EQ(zcli::MemberText(info["Attachments"][a], "Name"), attachments[a].name.c_str());
            // The size of the real data (the declared one is often wrong), in KB and exactly.
            const auto& listed = info["Attachments"][a];
            ASSERT_TRUE(listed.HasMember("Bytes"));
            // Size is Bytes divided by 1024; for example, 9 bytes give about 0.00879 KB.
            EXPECT_NEAR(listed["Size"].GetDouble(), listed["Bytes"].GetInt64() / 1024.0, 1e-5);
        }
    }
}

// The same inputs run with one job and with two must print byte-identical text and end with the
// same status.
TEST(CliInfo, OutputOrderFollowsTheInputWithAnyNumberOfJobs) {
    REQUIRE_OFDCORE();
    std::vector<std::string> files = clitest::SampleFiles();
    if (files.size() < 3) GTEST_SKIP() << "not enough samples";
    std::vector<std::string> args1 = {"info"}, args2 = {"--jobs", "2", "info"};
    args1.insert(args1.end(), files.begin(), files.end());
    args2.insert(args2.end(), files.begin(), files.end());
    RunResult one = RunCli(args1), two = RunCli(args2);
    EXPECT_EQ(one.status, two.status);
    EXPECT_EQ(one.out, two.out);
    EXPECT_FALSE(one.out.empty());
    // Not a terminal: no progress bar on standard error.
    EXPECT_EQ(two.err.find('\r'), std::string::npos);
}

// Each test gets a fresh ScratchDir, so out.ofd never exists until a command writes it.
class CliEdits : public ::testing::Test {
protected:
    void SetUp() override {
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet";
        // Three pages of different sizes, so that page order is visible in the sizes.
        RunResult r = RunCli({"new", base(), "--pages", "1", "--size", "100x100"});
        ASSERT_EQ(r.status, 0) << Describe(r);
        // Giving the input file itself as -o rewrites it in place.
        ASSERT_EQ(RunCli({"pages", base(), "--insert", "2:200x200", "-o", base()}).status, 0);
        ASSERT_EQ(RunCli({"pages", base(), "--insert", "3:300x300", "-o", base()}).status, 0);
    }
    std::string base() const { return dir_ / "base.ofd"; }
    std::string out() const { return dir_ / "out.ofd"; }

    // Page widths of a document as the library reads it.
    std::vector<int> Widths(const std::string& path) {
        // A fresh Library on each call leaves nothing open between reads. The result {-1} marks a
        // file the library could not open, and it never equals a real width list.
        Library lib;
        std::vector<int> widths;
        IG_Document* d = lib.Open(path);
        if (!d) return {-1};
        for (int i = 0; i < d->PageCount(); ++i)
            widths.push_back(static_cast<int>(lib.PageInfo(i)["Width"].GetDouble() + 0.5));
        return widths;
    }

    ScratchDir dir_;
};

TEST_F(CliEdits, NewMakesBlankPagesOfTheGivenSize) {
    EXPECT_EQ(Widths(base()), (std::vector<int>{100, 200, 300}));
    RunResult r = RunCli({"new", dir_ / "a4.ofd", "--pages", "2"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // Without --size the new pages are 210 wide.
    EXPECT_EQ(Widths(dir_ / "a4.ofd"), (std::vector<int>{210, 210}));
}

// Each case edits the three-page base (100, 200, 300) into out.ofd. For example, move 1:3 takes
// the first page to position 3, giving 200, 300, 100, and "2-" deletes from page 2 to the end.
// Insert at 4, one past the last page, appends.
TEST_F(CliEdits, PageEditsSurviveReopening) {
    struct Case {
        std::vector<std::string> edit;
        std::vector<int> widths;
    } cases[] = {
        {{"--delete", "2"}, {100, 300}},
        {{"--delete", "1,3"}, {200}},
        {{"--delete", "2-"}, {100}},
        {{"--move", "1:3"}, {200, 300, 100}},
        {{"--move", "3:1"}, {300, 100, 200}},
        {{"--swap", "1:3"}, {300, 200, 100}},
        {{"--insert", "1"}, {100, 100, 200, 300}},
        {{"--insert", "4:50x60"}, {100, 200, 300, 50}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"pages", base()};
        args.insert(args.end(), c.edit.begin(), c.edit.end());
        // Every case writes the same out.ofd, always starting from the unchanged base.
        args.insert(args.end(), {"-o", out()});
        RunResult r = RunCli(args);
        ASSERT_EQ(r.status, 0) << c.edit[0] << " " << c.edit[1] << Describe(r);
        EXPECT_EQ(Widths(out()), c.widths) << c.edit[0] << " " << c.edit[1];
    }
    // After all the cases the input must still have its three original pages.
    EXPECT_EQ(Widths(base()), (std::vector<int>{100, 200, 300})) << "the input was changed";
}

// Against three pages: deleting page 4, deleting every page, moving to 4, swapping a page with
// itself, and inserting at 5 are all refused. Insert at 4 is accepted in the previous test.
TEST_F(CliEdits, BadRangesAreRefusedAndWriteNothing) {
    for (std::vector<std::string> edit : std::vector<std::vector<std::string>>{{"--delete", "4"},
                                                                               {"--delete", "1-3"},
                                                                               {"--move", "1:4"},
                                                                               {"--swap", "2:2"},
                                                                               {"--insert", "5"}}) {
        std::vector<std::string> args = {"pages", base()};
        args.insert(args.end(), edit.begin(), edit.end());
        args.insert(args.end(), {"-o", out()});
        RunResult r = RunCli(args);
        // Status 2, one line of error and no output file for every refused edit.
        EXPECT_EQ(r.status, 2) << edit[0] << " " << edit[1] << Describe(r);
        EXPECT_EQ(CountLines(r.err), 1u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out()));
    }
    // An out-of-range page in text is also a usage error.
    RunResult text = RunCli({"text", base(), "--page", "9"});
    EXPECT_EQ(text.status, 2);
    EXPECT_NE(text.err.find("page 9 is out of range"), std::string::npos) << text.err;
}

// Pages come out in the listed order, so 3,1 gives widths 300, 100.
TEST_F(CliEdits, ExtractKeepsTheListedPagesInOrder) {
    RunResult r = RunCli({"extract", base(), "--pages", "3,1", "-o", out()});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(Widths(out()), (std::vector<int>{300, 100}));
    // Listing the same page twice is refused.
    EXPECT_EQ(RunCli({"extract", base(), "--pages", "2,2", "-o", out()}).status, 2);
}

TEST_F(CliEdits, MergeAppendsThePages) {
    RunResult made = RunCli({"new", dir_ / "two.ofd", "--pages", "2", "--size", "50x50"});
    ASSERT_EQ(made.status, 0) << Describe(made);
    RunResult r = RunCli({"merge", base(), dir_ / "two.ofd", "-o", out()});
    // Skipped only when the command reports that merging is not supported.
    if (r.status == 1 && r.err.find("not supported") != std::string::npos)
        GTEST_SKIP() << "the OFD document model does not merge: " << r.err;
    ASSERT_EQ(r.status, 0) << Describe(r);
    // The base's three pages followed by the two 50-wide pages.
    EXPECT_EQ(Widths(out()), (std::vector<int>{100, 200, 300, 50, 50}));
}

TEST_F(CliEdits, MetadataEditsSurviveReopening) {
    RunResult set =
        RunCli({"meta", base(), "--set", "Title=Quarterly report", "--set", "Author=Zhang San", "-o", out()});
    ASSERT_EQ(set.status, 0) << Describe(set);
    {
        // The block ends this Library, which closes out.ofd, before the commands below read and
        // rewrite it.
        Library lib;
        IG_Document* d = lib.Open(out());
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->Metadata("Title").c_str(), "Quarterly report");
        EXPECT_STREQ(d->Metadata("Author").c_str(), "Zhang San");
    }
    RunResult shown = RunCli({"--json", "meta", out()});
    ASSERT_EQ(shown.status, 0) << Describe(shown);
    JsonDoc meta = ParseJson(shown.out);
    ASSERT_TRUE(meta.IsObject()) << shown.out;
    EXPECT_NE(shown.out.find("Quarterly report"), std::string::npos);

    // The removal is checked by reopening with a new Library.
    RunResult removed = RunCli({"meta", out(), "--remove", "Author"});  // in place
    ASSERT_EQ(removed.status, 0) << Describe(removed);
    Library lib;
    IG_Document* d = lib.Open(out());
    ASSERT_NE(d, nullptr);
    // A removed key reads back as an empty string, while the other key is kept.
    EXPECT_STREQ(d->Metadata("Author").c_str(), "");
    EXPECT_STREQ(d->Metadata("Title").c_str(), "Quarterly report");
}

TEST(CliDemo, MadeDocumentShowsItsTextShapeAndImage) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    // zodedado-makedemo takes the output path as its only argument and writes a one-page document.
    RunResult made = RunCli({dir / "demo.ofd"}, "zodedado-makedemo");
    ASSERT_EQ(made.status, 0) << Describe(made);
    RunResult text = RunCli({"text", dir / "demo.ofd"});
    ASSERT_EQ(text.status, 0) << Describe(text);
    EXPECT_NE(text.out.find("Hello from zodedado"), std::string::npos) << text.out;
    RunResult json = RunCli({"--json", "text", dir / "demo.ofd"});
    ASSERT_EQ(json.status, 0) << Describe(json);
    JsonDoc pages = ParseJson(json.out);
    // The text JSON is an object whose Pages array has one entry per page, with a zero-based
    // Index.
    ASSERT_TRUE(pages.IsObject() && pages["Pages"].IsArray()) << json.out;
    ASSERT_EQ(pages["Pages"].Size(), 1u);
    EXPECT_EQ(pages["Pages"][0]["Index"].GetInt(), 0);
    EXPECT_NE(zcli::MemberText(pages["Pages"][0], "Text").find("Hello from zodedado"), std::string::npos);
    RunResult objects = RunCli({"objects", dir / "demo.ofd", "--page", "1"});
    ASSERT_EQ(objects.status, 0) << Describe(objects);
    JsonDoc doc = ParseJson(objects.out);
    ASSERT_TRUE(doc.IsObject()) << objects.out;
    std::string all = objects.out;
    // The kinds are only searched for in the raw output, not in particular members.
    for (const char* kind : {"Text", "Path", "Image"}) EXPECT_NE(all.find(kind), std::string::npos) << kind;
    // Without its path argument, the demo maker exits with status 2.
    EXPECT_EQ(RunCli({}, "zodedado-makedemo").status, 2);
}

// `objects` prints its document in pieces, one page object at a time; the result must be exactly the
// document the library's lists make when printed whole: {"File", "Pages": [{"Index", "Layers": [{"Index",
// "Objects": the layer's ToJson}]}]}.
TEST(CliObjects, PrintsTheLibrarysObjectListsAsOneDocument) {
    // The expected document is built from the library's own calls, in the shape described above,
    // and compared byte for byte with the command's output.
    REQUIRE_OFDCORE();
    ScratchDir dir;
    ASSERT_EQ(RunCli({dir / "demo.ofd"}, "zodedado-makedemo").status, 0);
    ASSERT_EQ(RunCli({"new", dir / "blank.ofd", "--pages", "2"}).status, 0);
    std::vector<std::string> files = {dir / "demo.ofd", dir / "blank.ofd"};
    for (const std::string& sample : clitest::SampleFiles()) files.push_back(sample);
    Library lib;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        IG_Document* doc = lib.Open(file);
        ASSERT_TRUE(doc);
        JsonDoc expected(rapidjson::kObjectType);
        zcli::JsonAlloc& a = expected.GetAllocator();
        expected.AddMember("File", zcli::JsonString(file, a), a);
        zcli::JsonValue pages(rapidjson::kArrayType);
        bool loads = true;
        // Stops at the first page that is missing, invalid or fails to parse; loads then records
        // that the command is expected to fail.
        for (int p = 0; p < doc->PageCount() && loads; ++p) {
            IG_Page* page = doc->LoadPage(p);
            loads = page && page->IsValid() && !NQFailed(page->ParseContent());
            if (!loads) break;
            zcli::JsonValue layers(rapidjson::kArrayType);
            for (int l = 0; l < page->LayerCount(); ++l) {
                IG_Appearance* appearance = page->Layer(l) ? page->Layer(l)->Appearance() : nullptr;
                // A layer without an appearance, or whose ToJson is not an array, contributes an
                // empty Objects array.
                JsonDoc objects = appearance ? zcli::FromNQJson(appearance->ToJson()) : JsonDoc();
                if (!objects.IsArray()) objects.SetArray();
                zcli::JsonValue layer(rapidjson::kObjectType);
                layer.AddMember("Index", l, a);
                // This JsonValue constructor deep-copies into expected's allocator, which is
                // needed because objects is destroyed at the end of each layer loop.
                layer.AddMember("Objects", zcli::JsonValue(objects, a), a);
                layers.PushBack(layer, a);
            }
            zcli::JsonValue entry(rapidjson::kObjectType);
            entry.AddMember("Index", p, a);
            entry.AddMember("Layers", layers, a);
            pages.PushBack(entry, a);
            // Each page is closed once its layers have been captured.
            doc->ClosePage(p);
        }
        expected.AddMember("Pages", pages, a);
        // "1-" selects every page from the first to the last.
        RunResult r = RunCli({"objects", file, "--page", "1-"});
        if (!loads) {
            // A page that does not load fails the command before anything is printed.
            EXPECT_EQ(r.status, 1) << Describe(r);
            EXPECT_EQ(r.out, "");
            continue;
        }
        ASSERT_EQ(r.status, 0) << Describe(r);
        // Exact match with the pretty-printed expected document plus one trailing newline.
        EXPECT_EQ(r.out, zcli::PrettyJson(expected) + "\n");
    }
}

}  // namespace

namespace {

// Adds attachments with the given names to an OFD package made by `zodedado new`, editing the ZIP
// directly: attachment names in real files are whatever their producer wrote.
bool AddHostileAttachments(const std::string& path, const std::vector<std::string>& names) {
    // Opens the package for editing and inserts an Attachments reference before the last closing
    // Document tag. It writes a list giving attachment i the ID 100+i and the file f<i>.txt, then
    // adds the data files. Any failure discards the changes and returns false.
    int err = 0;
    zip_t* z = zip_open(path.c_str(), 0, &err);
    if (!z) return false;
    zip_stat_t st;
    if (zip_stat(z, "Doc_0/Document.xml", 0, &st) != 0) {
        zip_discard(z);
        return false;
    }
    std::string docXml(st.size, '\0');
    zip_file_t* f = zip_fopen(z, "Doc_0/Document.xml", 0);
    zip_fread(f, docXml.data(), st.size);
    zip_fclose(f);
    // rfind finds the last closing tag, so the reference goes inside the root element.
    size_t end = docXml.rfind("</ofd:Document>");
    if (end == std::string::npos) {
        zip_discard(z);
        return false;
    }
    docXml.insert(end, "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments>");
    std::string list =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments "
        "xmlns:ofd=\"http://www.ofdspec.org/2016\">";
    // The names are written into the Name attribute exactly as given.
    for (size_t i = 0; i < names.size(); ++i)
        list += "<ofd:Attachment ID=\"" + std::to_string(100 + i) + "\" Name=\"" + names[i] +
                "\" Format=\"txt\" Size=\"0.01\"><ofd:FileLoc>f" + std::to_string(i) +
                ".txt</ofd:FileLoc></ofd:Attachment>";
    list += "</ofd:Attachments>";
    // The sources must outlive zip_close, which is when libzip reads them.
    static std::vector<std::string> keep;
    // keep[0] is the edited Document.xml, keep[1] is the list, and keep[2+i] is the data of
    // attachment i, matching the indexes used below.
    keep = {docXml, list};
    // Each "content i" is 9 bytes for i below 10, which is what the test expects in Bytes.
    for (size_t i = 0; i < names.size(); ++i) keep.push_back("content " + std::to_string(i));
    auto add = [&](const std::string& name, const std::string& data) {
        // A free flag of 0 means libzip does not take ownership of the buffer.
        zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
        // ZIP_FL_OVERWRITE replaces the existing Document.xml entry instead of failing on the
        // duplicate name.
        return s && zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) >= 0;
    };
    bool ok = add("Doc_0/Document.xml", keep[0]) && add("Doc_0/Attachs/Attachments.xml", keep[1]);
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = add("Doc_0/Attachs/f" + std::to_string(i) + ".txt", keep[2 + i]);
    if (!ok) {
        zip_discard(z);
        return false;
    }
    // libzip writes all the changes at zip_close, so its result is the real success.
    return zip_close(z) == 0;
}

TEST(CliAttachments, ExtractRefusesNamesThatWouldLeaveTheFolder) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    std::string doc = dir / "att.ofd";
    ASSERT_EQ(RunCli({"new", doc}).status, 0);
    // The names are a harmless name, a parent escape, an absolute path, a nested name, a nested
    // escape, a backslash escape, and a repeat of the first name.
    const std::vector<std::string> names = {"good.xml",       "../evil.txt",    "/tmp/zod_cli_abs.txt",
                                            "sub/dir/ok.txt", "a/../../up.txt", "..\\win.txt",
                                            "good.xml"};
    ASSERT_TRUE(AddHostileAttachments(doc, names));
    RunResult list = RunCli({"--json", "attachments", doc});
    ASSERT_EQ(list.status, 0) << Describe(list);
    JsonDoc listed = ParseJson(list.out);
    ASSERT_TRUE(listed.IsArray()) << list.out;
    // Skipped when the document model lists no attachments.
    if (listed.Size() == 0) GTEST_SKIP() << "the document model does not list attachments yet";
    ASSERT_EQ(listed.Size(), names.size());
    // The documents declare 0.01 KB; the data is 9 bytes.
    EXPECT_EQ(listed[0]["Bytes"].GetInt64(), 9);
    EXPECT_NEAR(listed[0]["Size"].GetDouble(), 9 / 1024.0, 1e-5);
    // A text row is name, format and byte count, separated by tabs.
    EXPECT_NE(RunCli({"attachments", doc}).out.find("good.xml\ttxt\t9 bytes\n"), std::string::npos);

    std::filesystem::path out = dir.path() / "out" / "inner";
    // The target folder does not exist yet. Status 1 because some names are refused, while the
    // rest are still written.
    RunResult r = RunCli({"--json", "attachments", doc, "--extract", out.string()});
    EXPECT_EQ(r.status, 1) << Describe(r);
    // Exactly the two harmless names were written, inside the folder; nothing anywhere else.
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "out"))
        if (entry.is_regular_file()) written.insert(std::filesystem::relative(entry.path(), out).string());
    EXPECT_EQ(written, (std::set<std::string>{"good.xml", "ok.txt"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "up.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/zod_cli_abs.txt"));
    EXPECT_EQ(clitest::ReadFile((out / "good.xml").string()), "content 0");
    // Each refusal is one line on standard error; the JSON says which and why.
    EXPECT_EQ(CountLines(r.err), 5u) << r.err;
    JsonDoc result = ParseJson(r.out);
    ASSERT_TRUE(result.IsArray()) << r.out;
    ASSERT_EQ(result.Size(), names.size());
    EXPECT_TRUE(result[0].HasMember("File"));
    EXPECT_TRUE(result[1].HasMember("Error"));
    EXPECT_TRUE(result[3].HasMember("File"));
    // Result entries follow the order of the names, with File for written entries and Error for
    // refused ones.
    EXPECT_TRUE(result[6].HasMember("Error"));  // the second good.xml does not replace the first

    // Running again does not overwrite what is there, unless asked.
    RunResult again = RunCli({"attachments", doc, "--extract", out.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    RunResult forced = RunCli({"-q", "attachments", doc, "--extract", out.string(), "--force"});
    // --force still refuses the escaping names, and good.xml still holds the first attachment's
    // data.
    EXPECT_EQ(forced.status, 1) << "the hostile names are still refused";
    EXPECT_EQ(clitest::ReadFile((out / "good.xml").string()), "content 0");
}

}  // namespace

// Each assignment is written to out.ofd. Values with control characters, invalid UTF-8 or a
// noncharacter, and impossible days or months, are refused with status 2. A leap day in a leap
// year, with or without time and offset, is accepted.
TEST_F(CliEdits, MetadataADocumentCannotHoldIsRefusedAndEditsAreDated) {
    struct Case {
        std::string assignment;
        int status;
        std::string says;
    } cases[] = {
        {"Title=a\x01"
         "b",
         2, "U+0001"},
        {"Title=\xff\xfe", 2, "not valid UTF-8"},
        {"Custom=\xef\xbf\xbf", 2, "U+FFFF"},
        {"CreationDate=yesterday", 2, "is not a date"},
        {"ModDate=2023-02-29", 2, "is not a date"},
        {"ModDate=2024-13-01", 2, "is not a date"},
        {"CreationDate=2024-02-29", 0, ""},
        {"CreationDate=2024-02-29T23:59:59.5+08:00", 0, ""},
        {"Department=Sales", 0,
         "Department is not a document information field: it is stored as custom data"},
    };
    for (const Case& c : cases) {
        RunResult r = RunCli({"meta", base(), "--set", c.assignment, "-o", out()});
        EXPECT_EQ(r.status, c.status) << c.assignment << Describe(r);
        // An empty says always matches, since find("") returns 0.
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.assignment << Describe(r);
        // The output must exist exactly when the command succeeded; it is removed so the next case
        // starts clean.
        EXPECT_EQ(std::filesystem::exists(out()), c.status == 0) << c.assignment;
        std::filesystem::remove(out());
    }
    // -q silences the custom-data notice.
    EXPECT_EQ(RunCli({"-q", "meta", base(), "--set", "Department=Sales", "-o", out()}).err, "");

    // Every saved edit carries today's modification date, unless the user gave one.
    time_t t = time(nullptr);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    char today[16];
    strftime(today, sizeof today, "%Y-%m-%d", &tmv);
    // An old ModDate is first stored in base, so each edit below has to replace it.
    ASSERT_EQ(RunCli({"meta", base(), "--set", "ModDate=2001-01-01"}).status, 0);
    for (std::vector<std::string> edit : std::vector<std::vector<std::string>>{
             {"pages", base(), "--delete", "1", "-o", out()},
             {"extract", base(), "--pages", "1", "-o", out()},
             {"merge", base(), base(), "-o", out()},
             {"meta", base(), "--set", "Title=T", "-o", out()},
         }) {
        ASSERT_EQ(RunCli(edit).status, 0) << edit[0];
        Library lib;
        IG_Document* d = lib.Open(out());
        ASSERT_NE(d, nullptr);
        // The saved ModDate must equal the date string exactly, with no time part.
        EXPECT_STREQ(d->Metadata("ModDate").c_str(), today) << edit[0];
    }
    // An explicitly given ModDate is kept instead of today's.
    ASSERT_EQ(RunCli({"meta", base(), "--set", "ModDate=2002-02-02", "-o", out()}).status, 0);
    Library lib;
    IG_Document* d = lib.Open(out());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Metadata("ModDate").c_str(), "2002-02-02");
}

namespace {

// Returns an empty string when the entry is missing, cannot be opened or is read short.
std::string ZipEntry(zip_t* z, const std::string& name) {
    zip_stat_t st;
    if (zip_stat(z, name.c_str(), 0, &st) != 0) return {};
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen(z, name.c_str(), 0);
    if (!f) return {};
    zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    return got == static_cast<zip_int64_t>(st.size) ? data : std::string();
}

// Writes to `out` a package holding the document of `first` and then that of `second`.
bool MakeTwoDocuments(const std::string& first, const std::string& second, const std::string& out) {
    // Starts from a copy of first and adds every Doc_0/ entry of second as Doc_1/. It then appends
    // a DocBody titled Second that points at Doc_1/Document.xml to the copy's OFD.xml.
    std::filesystem::copy_file(first, out, std::filesystem::copy_options::overwrite_existing);
    int err = 0;
    zip_t* src = zip_open(second.c_str(), ZIP_RDONLY, &err);
    zip_t* z = zip_open(out.c_str(), 0, &err);
    if (!src || !z) return false;
    static std::vector<std::string> keep;  // libzip reads the sources at zip_close
    keep.clear();
    // The reserve keeps the strings from being moved while fewer than 64 are held, so the buffers
    // given to zip_source_buffer stay where they are.
    keep.reserve(64);
    for (zip_int64_t i = 0; i < zip_get_num_entries(src, 0); ++i) {
        std::string name = zip_get_name(src, static_cast<zip_uint64_t>(i), 0);
        // rfind with position 0 is a starts-with test.
        if (name.rfind("Doc_0/", 0) != 0) continue;
        keep.push_back(ZipEntry(src, name));
        zip_source_t* s = zip_source_buffer(z, keep.back().data(), keep.back().size(), 0);
        // substr(6) drops the 6-character "Doc_0/" prefix.
        zip_file_add(z, ("Doc_1/" + name.substr(6)).c_str(), s, ZIP_FL_OVERWRITE);
    }
    // This OFD.xml is the copy of first's, not yet modified.
    std::string ofd = ZipEntry(z, "OFD.xml");
    size_t end = ofd.rfind("</ofd:OFD>");
    if (end == std::string::npos) return false;
    ofd.insert(end,
               "<ofd:DocBody><ofd:DocInfo><ofd:DocID>second</ofd:DocID><ofd:Title>Second</ofd:Title>"
               "</ofd:DocInfo><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody>");
    keep.push_back(ofd);
    zip_file_add(z, "OFD.xml", zip_source_buffer(z, keep.back().data(), keep.back().size(), 0),
                 ZIP_FL_OVERWRITE);
    // The source archive is only read, so closing it writes nothing.
    zip_close(src);
    return zip_close(z) == 0;
}

}  // namespace

TEST_F(CliEdits, EveryCommandReachesLaterDocumentsOfAPackage) {
    // Two 50x60 pages, so that pages of the second document are recognisable by their width.
    RunResult made = RunCli({"new", dir_ / "second.ofd", "--pages", "2", "--size", "50x60"});
    ASSERT_EQ(made.status, 0) << Describe(made);
    std::string two = dir_ / "two.ofd";
    ASSERT_TRUE(MakeTwoDocuments(base(), dir_ / "second.ofd", two));

    RunResult info = RunCli({"info", two});
    ASSERT_EQ(info.status, 0) << Describe(info);
    // The text info lists each document with its page count, and names --doc for the later one.
    EXPECT_NE(info.out.find("2 documents"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("document 1: 3 pages"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("document 2: 2 pages, Second (--doc 2)"), std::string::npos) << info.out;
    // --doc counts from 1, so 2 selects the added document.
    RunResult second = RunCli({"--json", "--doc", "2", "info", two});
    ASSERT_EQ(second.status, 0) << Describe(second);
    JsonDoc doc = ParseJson(second.out);
    ASSERT_TRUE(doc.IsObject()) << second.out;
    EXPECT_EQ(doc["PageCount"].GetInt(), 2);
    EXPECT_EQ(static_cast<int>(doc["Pages"][0]["Width"].GetDouble() + 0.5), 50);
    EXPECT_EQ(zcli::MemberText(doc["Metadata"], "Title"), "Second");
    // DocumentList covers every document of the package even when one is selected.
    EXPECT_EQ(doc["DocumentList"].Size(), 2u);

    // Edits of the second document leave the first as it was.
    RunResult edited = RunCli({"pages", two, "--doc", "2", "--insert", "3:70x70", "-o", out()});
    ASSERT_EQ(edited.status, 0) << Describe(edited);
    ASSERT_EQ(RunCli({"meta", out(), "--doc", "2", "--set", "Author=Li"}).status, 0);
    RunResult after = RunCli({"--json", "--doc", "2", "info", out()});
    JsonDoc a = ParseJson(after.out);
    ASSERT_TRUE(a.IsObject()) << Describe(after);
    EXPECT_EQ(a["PageCount"].GetInt(), 3);
    EXPECT_EQ(zcli::MemberText(a["Metadata"], "Author"), "Li");
    // Widths opens the package without --doc, so it reads the first document.
    EXPECT_EQ(Widths(out()), (std::vector<int>{100, 200, 300})) << "the first document is untouched";
    RunResult extracted = RunCli({"extract", two, "--doc", "2", "--pages", "2", "-o", dir_ / "x.ofd"});
    ASSERT_EQ(extracted.status, 0) << Describe(extracted);
    // Page 2 of document 2 is one of its 50-wide pages.
    EXPECT_EQ(Widths(dir_ / "x.ofd"), std::vector<int>{50});
    RunResult text = RunCli({"text", two, "--doc", "2"});
    EXPECT_EQ(text.status, 0) << Describe(text);
    // Merged into another document, a package brings every one of its documents, and says so.
    RunResult merged = RunCli({"merge", base(), two, "-o", dir_ / "m.ofd"});
    ASSERT_EQ(merged.status, 0) << Describe(merged);
    EXPECT_NE(merged.err.find("holds 2 documents"), std::string::npos) << merged.err;
    JsonDoc m = ParseJson(RunCli({"--json", "info", dir_ / "m.ofd"}).out);
    ASSERT_TRUE(m.IsObject());
    EXPECT_EQ(m["PageCount"].GetInt(), 3 + 3 + 2);

    // Asking for a document past the last one is a usage error that reports how many documents
    // there are.
    RunResult missing = RunCli({"info", two, "--doc", "3"});
    EXPECT_EQ(missing.status, 2) << Describe(missing);
    EXPECT_NE(missing.err.find("has 2 documents"), std::string::npos) << missing.err;
}

// Pages copied out of a signed document cannot take its signatures along: extract and merge say so.
TEST(CliEditsOfSignedFiles, SignaturesLeftBehindAreNamed) {
    REQUIRE_OFDCORE();
    // 999.ofd is used as the signed sample and ano.ofd as the plain one; the test is skipped if
    // either is absent.
    std::string signedFile = clitest::SamplesDir() + "/999.ofd", plain = clitest::SamplesDir() + "/ano.ofd";
    if (!std::filesystem::exists(signedFile) || !std::filesystem::exists(plain)) GTEST_SKIP() << "no samples";
    ScratchDir dir;
    const std::string says = "999.ofd: its signature (with its seal stamps) is not carried";
    // Both edits succeed, and each prints the same notice naming the signed file.
    RunResult extracted = RunCli({"extract", signedFile, "--pages", "1", "-o", dir / "e.ofd"});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_NE(extracted.err.find(says), std::string::npos) << extracted.err;
    RunResult merged = RunCli({"merge", plain, signedFile, "-o", dir / "m.ofd"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(merged.err.find(says), std::string::npos) << merged.err;
    // Extracting from the unsigned file prints no such notice.
    RunResult unsignedOnly = RunCli({"extract", plain, "--pages", "1", "-o", dir / "p.ofd"});
    EXPECT_EQ(unsignedOnly.err.find("not carried"), std::string::npos) << unsignedOnly.err;
}
