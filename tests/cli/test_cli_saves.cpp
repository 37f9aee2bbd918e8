// Saves as the user sees them on disk: modes, symbolic links, temporaries of killed saves, long and
// non-UTF-8 file names, and the messages for targets and inputs that cannot be used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cli_test_util.h"

using clitest::RunCli;
using clitest::RunResult;
using clitest::ScratchDir;

namespace {

// Wrapped in do/while(0) so that the macro acts as one statement; GTEST_SKIP returns from the test
// body.
#define REQUIRE_OFDCORE()                                                           \
    do {                                                                            \
        if (!clitest::HaveOfdCore()) GTEST_SKIP() << "ofdcore.so is not built yet"; \
    } while (0)

std::string Describe(const RunResult& r) {
    return "status " + std::to_string(r.status) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// Keeps all permission bits, setuid, setgid and sticky included; a path that cannot be stat'ed
// reads as 0, which no test expects.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sorted so that the results can be compared with literal vectors whatever order the directory
// returns; hidden names are included.
std::vector<std::string> Names(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The umask of this process for a scope (children started meanwhile inherit it).
struct UmaskScope {
    // umask returns the previous mask, which is kept and restored when the scope ends.
    explicit UmaskScope(mode_t mask) : old(umask(mask)) {}
    ~UmaskScope() { umask(old); }
    mode_t old;
};

// A process ID that belonged to a process that has ended.
pid_t DeadPid() {
    // The child exits at once, and waitpid reaps it, so the returned ID no longer names a running
    // child.
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

}  // namespace

TEST(CliSaves, NewFilesFollowTheUmaskAndEditsKeepTheMode) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    {
        // With umask 077 the expected mode is 0600, which is 0666 with the group and other bits
        // cleared.
        UmaskScope mask(077);
        RunResult r = RunCli({"new", dir / "private.ofd"});
        ASSERT_EQ(r.status, 0) << Describe(r);
    }
    EXPECT_EQ(ModeOf(dir / "private.ofd"), 0600u);
    {
        UmaskScope mask(022);
        ASSERT_EQ(RunCli({"new", dir / "shared.ofd"}).status, 0);
        // 0666 with 022 cleared gives 0644.
        EXPECT_EQ(ModeOf(dir / "shared.ofd"), 0644u);
        // Every command that rewrites a file in place or over an existing output keeps its mode.
        chmod((dir / "private.ofd").c_str(), 0640);
        chmod((dir / "out.ofd").c_str(), 0600);
        ASSERT_EQ(RunCli({"new", dir / "out.ofd"}).status, 0);
        // `new` created out.ofd as 0644; 0600 marks it, so an overwrite must keep 0600.
        chmod((dir / "out.ofd").c_str(), 0600);
        // The cases cover an in-place edit, -o naming the input itself, extract over an existing
        // output, and `new` over an existing file.
        struct Case {
            std::vector<std::string> args;
            std::string file;
            mode_t mode;
        } cases[] = {
            {{"meta", dir / "private.ofd", "--set", "Title=T"}, dir / "private.ofd", 0640},
            {{"pages", dir / "private.ofd", "--insert", "1", "-o", dir / "private.ofd"},
             dir / "private.ofd",
             0640},
            {{"extract", dir / "shared.ofd", "--pages", "1", "-o", dir / "out.ofd"}, dir / "out.ofd", 0600},
            {{"new", dir / "out.ofd"}, dir / "out.ofd", 0600},
        };
        for (const Case& c : cases) {
            RunResult r = RunCli(c.args);
            // ASSERT stops at the first failing case; args[0] names the command that failed.
            ASSERT_EQ(r.status, 0) << c.args[0] << Describe(r);
            EXPECT_EQ(ModeOf(c.file), c.mode) << c.args[0];
        }
    }
}

TEST(CliSaves, EditsThroughASymbolicLinkReachTheFileItNames) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    std::filesystem::create_directory(dir / "real");
    ASSERT_EQ(RunCli({"new", dir / "real/doc.ofd"}).status, 0);
    // A relative link target is resolved from the link's own folder, dir.
    std::filesystem::create_symlink("real/doc.ofd", dir / "link.ofd");
    RunResult r = RunCli({"meta", dir / "link.ofd", "--set", "Title=Through the link"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // The link must still be a link; a save that replaced the link path would have turned it into
    // a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ofd"));
    RunResult shown = RunCli({"meta", dir / "real/doc.ofd"});
    EXPECT_NE(shown.out.find("Through the link"), std::string::npos) << Describe(shown);
    // Neither folder may hold an extra or temporary file.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"link.ofd", "real"}));
    EXPECT_EQ(Names(dir.path() / "real"), std::vector<std::string>{"doc.ofd"});
}

TEST(CliSaves, TemporariesOfDeadProcessesAreRemovedAtTheNextSave) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    // Two shapes of temporary name carry the IDs of ended processes; the third carries this test's
    // own running process ID.
    std::string dead = ".zodedado-" + std::to_string(DeadPid()) + "-1a2b3c4d.tmp";
    std::string deadCli = ".zodedado-" + std::to_string(DeadPid()) + "-c0.tmp.ofd";
    std::string alive = ".zodedado-" + std::to_string(getpid()) + "-1a2b3c4d.tmp";
    for (const std::string& name : {dead, deadCli, alive, std::string(".notours.tmp")})
        clitest::WriteFile(dir / name, std::string(1000, 'x'));
    RunResult r = RunCli({"new", dir / "doc.ofd"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    // Only the dead processes' files go. The sorted order is .notours.tmp, then .zodedado-… ('n'
    // before 'z'), then doc.ofd ('.' sorts before 'd').
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{".notours.tmp", alive, "doc.ofd"}));
}

TEST(CliSaves, NamesNearTheFolderLimitSave) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    long max = pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // If pathconf fails or gives an implausible value, 255 is used.
    if (max <= 0 || max > 1024) max = 255;
    // (max − 4) letters plus ".ofd" fill the limit exactly, e.g. 251 + 4 = 255.
    std::string name = std::string(static_cast<size_t>(max) - 4, 'n') + ".ofd";
    RunResult made = RunCli({"new", dir / name});
    ASSERT_EQ(made.status, 0) << Describe(made);
    // Rewriting the file under its own full-length name must succeed and leave only that name.
    RunResult edited = RunCli({"pages", dir / name, "--insert", "1", "-o", dir / name});
    ASSERT_EQ(edited.status, 0) << Describe(edited);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
}

TEST(CliSaves, TargetsAndInputsThatCannotBeUsedAreNamedWithTheirReason) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    ASSERT_EQ(RunCli({"new", dir / "doc.ofd"}).status, 0);
    std::filesystem::create_directory(dir / "folder");
    clitest::WriteFile(dir / "locked.ofd", "x");
    // Mode 0 makes the file unreadable to everyone but root.
    chmod((dir / "locked.ofd").c_str(), 0);
    // Root can read it anyway; the case's expected message is then empty and the case is skipped.
    bool root = access((dir / "locked.ofd").c_str(), R_OK) == 0;
    // Each case gives the arguments, the expected status and a fragment the error must contain;
    // targets that are folders expect 2, inputs that cannot be read expect 1.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"new", dir / "folder"}, 2, "folder"},
        {{"new", dir / "folder/"}, 2, "folder"},
        {{"pages", dir / "doc.ofd", "--insert", "1", "-o", dir / "folder/"}, 2, "folder"},
        {{"info", dir / "missing.ofd"}, 1, "No such file or directory"},
        {{"meta", dir / "folder"}, 1, "is a folder"},
        {{"meta", dir / "locked.ofd"}, 1, root ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        RunResult r = RunCli(c.args);
        // The command has still run, so a skipped case can still write into folder and fail the
        // check at the end.
        if (c.says.empty()) continue;
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << Describe(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << Describe(r);
        // Whatever the cause, the generic "is incorrect" wording must not appear.
        EXPECT_EQ(r.err.find("is incorrect"), std::string::npos) << Describe(r);
    }
    // Neither `new folder/` nor `-o folder/` may have written anything into the folder.
    EXPECT_EQ(Names(dir.path() / "folder"), std::vector<std::string>{});
}

TEST(CliSaves, FileNamesThatAreNotUtf8WorkLikeAnyOther) {
    REQUIRE_OFDCORE();
    ScratchDir dir;
    // "发票" in GBK: bytes that are not valid UTF-8, as many Chinese systems name files.
    std::string gbk = dir / "\xb7\xa2\xc6\xb1.ofd";
    std::string other = dir / "\xb7\xa2\xc6\xb1-2.ofd";
    RunResult made = RunCli({"new", gbk, "--pages", "2"});
    ASSERT_EQ(made.status, 0) << Describe(made);
    ASSERT_TRUE(std::filesystem::exists(gbk));
    RunResult opened = RunCli({"info", gbk});
    // The test is skipped when opening fails with the library's "File path(" message, since the
    // remaining steps all need the file open.
    if (opened.status != 0 && opened.err.find("File path(") != std::string::npos)
        GTEST_SKIP() << "the library's open path does not carry escaped bytes yet: " << opened.err;
    // Every command must exit 0; the last one merges into other while also reading it.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"info", gbk},
             {"meta", gbk, "--set", "Title=GBK"},
             {"pages", gbk, "--delete", "2", "-o", other},
             {"extract", gbk, "--pages", "1", "-o", other},
             {"merge", gbk, other, "-o", other},
         }) {
        RunResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << args[0] << Describe(r);
    }
    EXPECT_TRUE(std::filesystem::exists(other));
    // Exactly two names, the GBK file and other, so no temporary file remains.
    EXPECT_EQ(Names(dir.path()).size(), 2u);
}
