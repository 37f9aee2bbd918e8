// What `zodedado convert` says when it cannot convert: the real cause in the words of the command line,
// and no output file (nor temporary file) left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli_test_util.h"

using clitest::ReadFile;
using clitest::RunCli;
using clitest::RunResult;
using clitest::ScratchDir;
using clitest::WriteFile;

namespace {

// Collects the names of the entries directly inside dir, not recursing, as a set so that order
// does not matter; the tests compare two listings to catch any file a command left behind.
std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(CliConvert, FailuresNameTheCauseAndLeaveNoOutput) {
    if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet";
    ScratchDir dir;
    // `new` makes a valid OFD; its bytes are then reused to build the damaged copy below.
    ASSERT_EQ(RunCli({"new", dir / "in.ofd"}).status, 0);
    std::string ofd = ReadFile(dir / "in.ofd");
    // PDF-looking content under an .ofd name, so the extension and the content disagree.
    WriteFile(dir / "renamed.ofd", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");
    // The first half of a valid package, so the data starts out as OFD but is cut short.
    WriteFile(dir / "damaged.ofd", ofd.substr(0, ofd.size() / 2));
    WriteFile(dir / "notes.txt", "plain words that match no known format");
    // A directory with an .ofd extension, so its name alone looks like an input file.
    std::filesystem::create_directory(dir / "folder.ofd");
    // The snapshot is taken after every input exists, so each case must leave exactly these names;
    // out.pdf is never among them.
    const std::set<std::string> inputs = Listing(dir.path());

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    std::string out = dir / "out.pdf";
    // Each case holds the arguments after `convert`, the expected exit status and a fragment that
    // stderr must contain; only the unknown `--to pfd` value expects status 2, every other case
    // expects 1.
    std::vector<Case> cases = {
        {{"/no/such.ofd", out}, 1, "cannot open /no/such.ofd: No such file or directory"},
        {{dir / "folder.ofd", out}, 1, "it is a folder, not a file"},
        {{dir / "in.ofd", dir / "none/out.pdf"}, 1, "the folder " + (dir / "none") + " does not exist"},
        {{dir / "in.ofd", dir / "out.ceb"},
         1,
         "Cannot find convert path: no converter, nor chain of converters, turns OFD (file) into CEB (file)"},
        {{dir / "in.ofd", dir / "out.txt"},
         1,
         "the extension of " + (dir / "out.txt") + " names no type; name it with --to"},
        {{dir / "notes.txt", out},
         1,
         "neither the extension nor the content of " + (dir / "notes.txt") +
             " shows its type; name it with --from"},
        {{dir / "in.ofd", out, "--to", "pfd"}, 2, "unknown document type pfd (the types are OFD, PDF,"},
        {{dir / "renamed.ofd", out}, 1, "the source holds PDF data, not OFD; name its type with --from"},
        {{dir / "damaged.ofd", out}, 1, "the source does not read as OFD data: it is damaged or truncated"},
    };
    for (const Case& c : cases) {
        // Every case has at least a source and a target, so args[1] and args[2] below always
        // exist.
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunCli(args);
        SCOPED_TRACE(args[1] + " -> " + args[2]);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A substring match, so the message may carry more, such as the rest of the type list
        // after "PDF,".
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Temporary files are named with the .zodedado- prefix; a message must never show that
        // name to the user.
        EXPECT_EQ(r.err.find(".zodedado-"), std::string::npos) << "names our temporary file: " << r.err;
        // Checked after every case, so a file left by one case fails that case rather than a later
        // one.
        EXPECT_EQ(Listing(dir.path()), inputs) << "an output or temporary file was left";
    }
}

// Several inputs of one name would write one target in the output folder: refused before anything is
// written.
TEST(CliConvert, InputsOfOneNameAreRefusedRatherThanOverwritten) {
    if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet";
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    std::filesystem::create_directories(dir.path() / "out");
    ASSERT_EQ(RunCli({"new", dir / "a/x.ofd"}).status, 0);
    // The second input has two pages, so the two files differ in content but share the name x.ofd.
    ASSERT_EQ(RunCli({"new", dir / "b/x.ofd", "--pages", "2"}).status, 0);
    // The last argument is a folder, which gives no extension, so the target type comes from --to.
    RunResult r = RunCli({"convert", dir / "a/x.ofd", dir / "b/x.ofd", dir / "out", "--to", "pdf"});
    EXPECT_EQ(r.status, 2) << r.err;
    // Both inputs map to out/x.pdf, the input's stem plus the extension of the --to type.
    EXPECT_NE(r.err.find("would both be written to " + (dir / "out/x.pdf")), std::string::npos) << r.err;
    // Even the first input is not converted: the clash is found before any output is written.
    EXPECT_TRUE(Listing(dir.path() / "out").empty());
}

// File names are bytes: a GBK name of the input, and of the folder the output goes into, converts.
TEST(CliConvert, NamesThatAreNotUtf8Convert) {
    if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet";
    ScratchDir dir;
    const std::string gbk = "\xc4\xe3\xba\xc3";  // not valid UTF-8
    // The output folder's name is also not valid UTF-8, so both the source path and the target
    // path carry such bytes.
    std::filesystem::create_directories(dir.path() / ("out" + gbk));
    ASSERT_EQ(RunCli({"new", dir / "in.ofd"}).status, 0);
    // `new` is given an ASCII name; the file is renamed afterwards to give the input a non-UTF-8
    // name.
    std::filesystem::rename(dir / "in.ofd", dir / (gbk + ".ofd"));
    RunResult r = RunCli({"convert", dir / (gbk + ".ofd"), dir / ("out" + gbk + "/page.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Exactly one name is expected, so no temporary file may remain beside page.png.
    EXPECT_EQ(Listing(dir.path() / ("out" + gbk)), std::set<std::string>{"page.png"});
}

}  // namespace
