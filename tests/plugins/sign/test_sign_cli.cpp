// The signature commands of the zodedado command line, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_test_util.h"
#include "json_out.h"
#include "sign_test_keys.h"

namespace {

using clitest::RunCli;
using clitest::RunResult;

// Walks the whole signing path through the command line: make a seal, read it back, sign a sample
// with it, verify the result, then try edits on the signed file.
TEST(CliSign, SealNewSignVerifyAndProtectedEdits) {
    std::string samples = clitest::SamplesDir();
    if (!clitest::HaveOfdCore() || samples.empty()) GTEST_SKIP() << "ofdcore or samples absent";
    clitest::ScratchDir dir;
    signtest::Identity maker = signtest::MakeIdentity("Maker");
    signtest::Identity signer = signtest::MakeIdentity("Signer");
    signtest::WritePem(dir.path().string(), "maker", maker);
    signtest::WritePem(dir.path().string(), "signer", signer);
    // The picture file holds only the 8 bytes given and no image data, and seal new is still
    // expected to accept it.
    clitest::WriteFile(dir / "pic.png", std::string("\x89PNG\r\n\x1a\n", 8));
    std::string hello = samples + "/helloworld.ofd";

    // The seal is made with the maker's key and certificate and names the signer's certificate, so
    // the signer key used by the sign run below must belong to that same certificate.
    RunResult made =
        RunCli({"seal", "new", "--picture", dir / "pic.png", "--key", dir / "maker.key", "--cert",
                dir / "maker.pem", "--signer", dir / "signer.pem", "--name", "Test", "-o", dir / "seal.esl"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The global --json flag goes before the command name, and info answers with an array, here
    // holding one entry for the one file given.
    RunResult described = RunCli({"--json", "seal", "info", dir / "seal.esl"});
    ASSERT_EQ(described.status, 0) << described.err;
    zcli::JsonDoc seal = zcli::ParseJson(described.out);
    ASSERT_TRUE(seal.IsArray() && seal.Size() == 1) << described.out;
    EXPECT_EQ(std::string(seal[0]["Name"].GetString()), "Test");
    EXPECT_EQ(std::string(seal[0]["Maker"].GetString()), "Maker");
    ASSERT_EQ(seal[0]["Signers"].Size(), 1u);
    EXPECT_EQ(std::string(seal[0]["Signers"][0].GetString()), "Signer");
    // Two files, the first not a seal: the run reports that failure on stderr and exits 1, yet
    // still describes the good seal on stdout, so one bad file does not stop the rest.
    RunResult notSeal = RunCli({"seal", "info", dir / "pic.png", dir / "seal.esl"});
    EXPECT_EQ(notSeal.status, 1);
    EXPECT_NE(notSeal.err.find("seal is not DER"), std::string::npos) << notSeal.err;
    EXPECT_NE(notSeal.out.find("Test (code 0001, 2020 form)"), std::string::npos) << notSeal.out;
    // --page and --at place the seal on page 1 at 30,40. The sample itself is left as it was and
    // serves as the unsigned comparison below.
    RunResult signedRun =
        RunCli({"sign", hello, "--seal", dir / "seal.esl", "--key", dir / "signer.key", "--cert",
                dir / "signer.pem", "--page", "1", "--at", "30,40", "-o", dir / "signed.ofd"});
    ASSERT_EQ(signedRun.status, 0) << signedRun.err;

    // Verifying two files in one run gives one array entry per file, in the order given: the
    // signed copy first, then the unsigned sample with an empty Signatures list.
    RunResult v = RunCli({"--json", "verify", dir / "signed.ofd", hello});
    EXPECT_EQ(v.status, 0) << v.err;
    zcli::JsonDoc doc = zcli::ParseJson(v.out);
    ASSERT_TRUE(doc.IsArray() && doc.Size() == 2) << v.out;
    const auto& sig = doc[0]["Signatures"][0];
    EXPECT_EQ(std::string(sig["Type"].GetString()), "Seal");
    EXPECT_TRUE(sig["Valid"].GetBool());
    EXPECT_EQ(std::string(sig["Signer"].GetString()), "Signer");
    EXPECT_TRUE(sig["Checks"].IsObject());
    EXPECT_EQ(doc[1]["Signatures"].Size(), 0u);
    // A file with no signatures is not a failure: the exit status is 0 and stdout carries a note.
    RunResult none = RunCli({"verify", hello});
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("no signatures"), std::string::npos);

    // An edit that would break the signature is refused unless asked for.
    RunResult refused = RunCli({"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "edited.ofd"});
    // A plain meta edit on a signed file exits 1 and, as checked next, leaves no output file
    // behind.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("would break signatures"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "edited.ofd"));
    // --break-signatures lets the edit through, and the kept signature then fails because the
    // edited part no longer matches its recorded digest.
    RunResult broke = RunCli(
        {"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "edited.ofd", "--break-signatures"});
    EXPECT_EQ(broke.status, 0) << broke.err;
    // An invalid signature makes verify exit 1 and print the reference that failed.
    RunResult bad = RunCli({"verify", dir / "edited.ofd"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("INVALID: reference /OFD.xml: digest mismatch"), std::string::npos) << bad.out;
    // --remove-signatures drops the signatures instead, so the edited copy verifies as unsigned
    // rather than invalid.
    RunResult removed = RunCli(
        {"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "clean.ofd", "--remove-signatures"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(RunCli({"verify", dir / "clean.ofd"}).out.find("no signatures"), std::string::npos);
}

}  // namespace

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clitest::RunCli;
using clitest::RunResult;

// Keys under a password, a seal made with them, and the document to sign.
struct PasswordKit {
    // All files of the kit live in this scratch directory, filled by the constructor.
    clitest::ScratchDir dir;
    // Output is searched for this password below, so it has to be distinctive enough not to show
    // up by chance.
    std::string password = "Kit-pa55-word!";
    std::string hello;
    PasswordKit() {
        signtest::Identity maker = signtest::MakeIdentity("Maker");
        signtest::Identity signer = signtest::MakeIdentity("Signer");
        signtest::WritePem(dir.path().string(), "maker", maker);
        signtest::WritePem(dir.path().string(), "signer", signer);
        // SealNew and Sign pass these encrypted copies as --key (maker.enc.key, signer.enc.key);
        // those two commands do not use the plain keys written by WritePem.
        signtest::WriteEncryptedKey(dir.path().string(), "maker", maker, password);
        signtest::WriteEncryptedKey(dir.path().string(), "signer", signer, password);
        clitest::WriteFile(dir / "pic.png", std::string("\x89PNG\r\n\x1a\n", 8));
        // The password file ends in a newline, and the successful runs that use it show the
        // commands accept that form.
        clitest::WriteFile(dir / "pw.txt", password + "\n");
        // The wrong password contains the right one as a substring, so the check that output never
        // contains kit.password also catches the wrong file's content being echoed.
        clitest::WriteFile(dir / "wrong.txt", "not-" + password + "\n");
        hello = clitest::SamplesDir() + "/helloworld.ofd";
    }
    // An empty passwordFile adds no --password-file flag, which leaves the command to find the
    // password some other way or fail. The seal is written to seal.esl, which Sign then reads.
    std::vector<std::string> SealNew(const std::string& passwordFile) {
        std::vector<std::string> args = {"seal",      "new",
                                         "--picture", dir / "pic.png",
                                         "--key",     dir / "maker.enc.key",
                                         "--cert",    dir / "maker.pem",
                                         "--signer",  dir / "signer.pem",
                                         "--name",    "Kit",
                                         "-o",        dir / "seal.esl"};
        if (!passwordFile.empty()) args.insert(args.end(), {"--password-file", passwordFile});
        return args;
    }
    // Sign depends on seal.esl from an earlier successful SealNew run. It signs the sample with no
    // placement options and writes signed.ofd.
    std::vector<std::string> Sign(const std::string& passwordFile) {
        std::vector<std::string> args = {"sign",   hello,
                                         "--seal", dir / "seal.esl",
                                         "--key",  dir / "signer.enc.key",
                                         "--cert", dir / "signer.pem",
                                         "-o",     dir / "signed.ofd"};
        if (!passwordFile.empty()) args.insert(args.end(), {"--password-file", passwordFile});
        return args;
    }
};

TEST(CliSign, KeyPasswordFromAFile) {
    if (!clitest::HaveOfdCore() || clitest::SamplesDir().empty()) GTEST_SKIP() << "ofdcore or samples absent";
    // Cleared so that the process environment cannot change which password source the runs below
    // end up using.
    unsetenv("ZODEDADO_KEY_PASSWORD");
    PasswordKit kit;
    // No password anywhere and no terminal to ask on: the key cannot be read, and nothing hangs.
    RunResult none = RunCli(kit.SealNew(""));
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("is encrypted and there is no terminal to ask on"), std::string::npos)
        << none.err;
    // A wrong password fails with status 1, and neither stream may contain the right password,
    // which the wrong file also contains.
    RunResult wrong = RunCli(kit.SealNew(kit.dir / "wrong.txt"));
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ((wrong.out + wrong.err).find(kit.password), std::string::npos);
    // A password file that does not exist is reported as unreadable, which is a different message
    // from a wrong password.
    RunResult missing = RunCli(kit.SealNew(kit.dir / "absent.txt"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read the password file"), std::string::npos) << missing.err;

    // One password file serves both the maker key and the signer key, because the kit encrypts
    // both with the same password.
    RunResult made = RunCli(kit.SealNew(kit.dir / "pw.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult signedRun = RunCli(kit.Sign(kit.dir / "pw.txt"));
    ASSERT_EQ(signedRun.status, 0) << signedRun.err;
    RunResult v = RunCli({"verify", kit.dir / "signed.ofd"});
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    // Successful runs must not leak the password either, in any of their four output streams.
    EXPECT_EQ((made.out + made.err + signedRun.out + signedRun.err).find(kit.password), std::string::npos);
}

// Runs the command on a pseudo-terminal, answers the password prompt, and returns all it showed there.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& answer, int& status) {
    // The binary is run straight from ZOD_BIN_DIR rather than through RunCli, so it can be given a
    // terminal. argv[0] is that full path.
    std::string exe = std::string(ZOD_BIN_DIR) + "/zodedado";
    // execv takes non-const char pointers, so the arguments are copied into strings whose buffers
    // can be handed out. The argv list ends with the nullptr that execv requires.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{exe.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    // forkpty gives the child a new pseudo-terminal as its controlling terminal and standard
    // streams, and gives the parent the master side. With echo on, anything written to master
    // would show up again in what the parent reads.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(exe.c_str(), argv.data());
        // Reached only if execv fails. _exit skips atexit handlers and stdio flushing in the
        // forked child, and 127 is the usual shell code for a command that could not run.
        _exit(127);
    }
    std::string screen;
    bool answered = false;
    char buf[512];
    // Reads until the program closes the terminal; the poll bound only keeps a broken run from hanging.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The 120000 ms timeout gives up after two minutes with nothing to read; a timeout or a
        // poll error ends reading as if output had ended.
        if (poll(&p, 1, 120000) <= 0) break;
        ssize_t n = read(master, buf, sizeof buf);
        // Once the child exits and the terminal's other side closes, read on master returns 0 or
        // an error, and that ends the loop.
        if (n <= 0) break;
        screen.append(buf, static_cast<size_t>(n));
        // The answer is sent once, as soon as the prompt text has arrived. The prompt may come
        // split across several reads, which is why the whole screen is searched rather than buf.
        if (!answered && screen.find("Password for") != std::string::npos) {
            std::string line = answer + "\n";
            (void)!write(master, line.data(), line.size());
            answered = true;
        }
    }
    close(master);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // The exit code, or -1 if the child did not exit normally, for example when a signal killed
    // it.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return screen;
}

// A pseudo-terminal echoes input by default, so the password appearing nowhere on the screen shows
// the command turned echo off while reading it.
TEST(CliSign, AsksForTheKeyPasswordOnTheTerminalWithoutEcho) {
    if (!clitest::HaveOfdCore() || clitest::SamplesDir().empty()) GTEST_SKIP() << "ofdcore or samples absent";
    unsetenv("ZODEDADO_KEY_PASSWORD");
    PasswordKit kit;
    int status = -1;
    // SealNew with no password file forces the terminal prompt.
    std::string screen = RunOnTerminal(kit.SealNew(""), kit.password, status);
    ASSERT_EQ(status, 0) << screen;
    EXPECT_NE(screen.find("Password for"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kit.password), std::string::npos) << "the password was echoed";
    screen = RunOnTerminal(kit.Sign(""), kit.password, status);
    ASSERT_EQ(status, 0) << screen;
    EXPECT_EQ(screen.find(kit.password), std::string::npos);
    EXPECT_EQ(RunCli({"verify", kit.dir / "signed.ofd"}).status, 0);
    // A wrong answer fails, and is not shown either.
    screen = RunOnTerminal(kit.Sign(""), "bad-answer", status);
    EXPECT_EQ(status, 1) << screen;
    EXPECT_EQ(screen.find("bad-answer"), std::string::npos) << screen;
}

}  // namespace
