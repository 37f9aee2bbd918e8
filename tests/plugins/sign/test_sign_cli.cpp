// The signature commands of the zodedado command line, run as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_test_util.h"
#include "json_out.h"
#include "sign_test_keys.h"

namespace {

using clitest::RunCli;
using clitest::RunResult;

TEST(CliSign, SealNewSignVerifyAndProtectedEdits) {
    std::string samples = clitest::SamplesDir();
    if (!clitest::HaveOfdCore() || samples.empty()) GTEST_SKIP() << "ofdcore or samples absent";
    clitest::ScratchDir dir;
    signtest::Identity maker = signtest::MakeIdentity("Maker");
    signtest::Identity signer = signtest::MakeIdentity("Signer");
    signtest::WritePem(dir.path().string(), "maker", maker);
    signtest::WritePem(dir.path().string(), "signer", signer);
    clitest::WriteFile(dir / "pic.png", std::string("\x89PNG\r\n\x1a\n", 8));
    std::string hello = samples + "/helloworld.ofd";

    RunResult made =
        RunCli({"seal", "new", "--picture", dir / "pic.png", "--key", dir / "maker.key", "--cert",
                dir / "maker.pem", "--signer", dir / "signer.pem", "--name", "Test", "-o", dir / "seal.esl"});
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult signedRun =
        RunCli({"sign", hello, "--seal", dir / "seal.esl", "--key", dir / "signer.key", "--cert",
                dir / "signer.pem", "--page", "1", "--at", "30,40", "-o", dir / "signed.ofd"});
    ASSERT_EQ(signedRun.status, 0) << signedRun.err;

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
    RunResult none = RunCli({"verify", hello});
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("no signatures"), std::string::npos);

    // An edit that would break the signature is refused unless asked for.
    RunResult refused = RunCli({"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "edited.ofd"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("would break signatures"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "edited.ofd"));
    RunResult broke = RunCli(
        {"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "edited.ofd", "--break-signatures"});
    EXPECT_EQ(broke.status, 0) << broke.err;
    RunResult bad = RunCli({"verify", dir / "edited.ofd"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("INVALID: reference /OFD.xml: digest mismatch"), std::string::npos) << bad.out;
    RunResult removed = RunCli(
        {"meta", dir / "signed.ofd", "--set", "Title=x", "-o", dir / "clean.ofd", "--remove-signatures"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_NE(RunCli({"verify", dir / "clean.ofd"}).out.find("no signatures"), std::string::npos);
}

}  // namespace
