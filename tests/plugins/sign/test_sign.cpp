// The signature plugin as a host sees it: loaded by Init, reached through the signature family.
#include <gtest/gtest.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_package_parts.h>
#include <zodedado/nq_sign.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "seal/ses.h"
#include "sign_host.h"
#include "sign_test_keys.h"

namespace {

using signtest::Identity;
using signtest::MakeIdentity;
using signtest::Obj;
using signtest::Sample;
using signtest::SignHost;
using signtest::WriteAll;
using signtest::WritePem;
using zod::seal::Bytes;
namespace fs = std::filesystem;

TEST_F(SignHost, SamplesVerifyAsTheirContentSays) {
    struct Case {
        const char* file;
        std::vector<std::pair<bool, std::string>> expected;  // per signature: valid, first failed check
    };
    // Why each result is right:
    const Case cases[] = {
        // One 2020-era seal signature over every entry; all digests, both signatures and the seal file match.
        {"V4RideRight.ofd", {{true, ""}}},
        // The second signature rewrote Signatures.xml, which the first one covers: the first one's
        // reference to it no longer matches; the second one covers the new list and is valid.
        {"h.ofd", {{false, "References"}, {true, ""}}},
        // Real invoice seals (tax office, AntChain, DianJu, bank voucher): every check holds; entries they do
        // not cover (OFD.xml, a template) are reported as a warning only.
        {"999.ofd", {{true, ""}}},
        {"SignScaleError.ofd", {{true, ""}}},
        {"不规范资源路径.ofd", {{true, ""}}},
        {"bkrs_issuer_20220309_C1030311000455.ofd", {{true, ""}}},
        // 2012-era seal whose references use a digest method no one defines (…401.2) and whose data hash
        // and signer signature match nothing: it was altered after signing.
        {"n.ofd", {{false, "References"}}},
        // Integrity-protection record only: its signed data over the record verifies and lists every entry.
        {"hello-integrity.ofd", {{true, ""}}},
        // A bare SM2 signature value with no certificate anywhere: nothing to verify it with.
        {"DigitalSign.ofd", {{false, "SignerSignature"}}},
        // Railway ticket: SM2 signed data with signed attributes, detached over Signature.xml.
        {"售票换开样例.ofd", {{true, ""}}},
    };
    for (const Case& c : cases) {
        std::string path = Sample(c.file);
        if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
        ASSERT_TRUE(Open(path)) << c.file;
        NQSharedPtr<NQJson> report = Verify();
        NQSharedPtr<NQJson> sigs = report->GetMember("Signatures");
        ASSERT_EQ(sigs->Size(), static_cast<int>(c.expected.size())) << c.file;
        for (int i = 0; i < sigs->Size(); ++i) {
            NQSharedPtr<NQJson> one = sigs->At(i);
            EXPECT_EQ(one->GetBool("Valid"), c.expected[i].first)
                << c.file << " #" << i << ": " << one->GetString("Reason").c_str();
            EXPECT_EQ(FirstFailedCheck(one), c.expected[i].second) << c.file << " #" << i;
            EXPECT_EQ(
                one->GetMember("Checks")->GetMember("Chain")
                    ? std::string(one->GetMember("Checks")->GetMember("Chain")->GetString("Detail").c_str())
                    : std::string("chain not checked"),
                "chain not checked");
        }
    }
}

TEST_F(SignHost, SignThenTamperEachPart) {
    std::string path = Sample("helloworld.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(sign->GetSignCount(ctx, Obj()), 0);
    SignAndReopen("Seal");
    ASSERT_EQ(sign->GetSignCount(ctx, Obj()), 1);
    NQSharedPtr<NQJson> report = Verify();
    NQSharedPtr<NQJson> one = report->GetMember("Signatures")->At(0);
    ASSERT_TRUE(one->GetBool("Valid")) << one->GetString("Reason").c_str();
    EXPECT_STREQ(one->GetString("Signer").c_str(), "Signer One");
    EXPECT_STREQ(one->GetString("SealName").c_str(), "测试专用章");

    // Seal picture and sign information.
    NQSharedPtr<NQJson> p = Obj();
    ASSERT_TRUE(sign->DecryptSeal(ctx, p));
    ASSERT_EQ(p->GetMember("Seals")->Size(), 1);
    EXPECT_STREQ(p->GetMember("Seals")->At(0)->GetString("Type").c_str(), "png");
    EXPECT_EQ(p->GetMember("Seals")->At(0)->GetDouble("WidthMm"), 40);
    CCA_ObjArrayTemplate<NQSignInfo> infos;
    ASSERT_TRUE(sign->GetSignInfo(ctx, infos, Obj()));
    ASSERT_EQ(infos.GetSize(), 1);
    EXPECT_EQ(infos[0].locations.GetSize(), 1);
    CCA_ObjArrayTemplate<NQSignInfo> hit;
    ASSERT_TRUE(sign->SignInfosByPoint(ctx, 0, CCA_GPoint(30, 30), hit, Obj()));
    EXPECT_EQ(hit.GetSize(), 1);

    // One byte changed in a signed entry, in the value, in the seal: each fails with its own reason.
    struct Tamper {
        std::string entry;
        size_t offsetFromEnd;
        std::string failed;
    };
    const Tamper tampers[] = {
        {"Doc_0/Pages/Page_0/Content.xml", 20, "References"},
        {"Doc_0/Signs/Sign_1/SignedValue.dat", 10, "SignerSignature"},
        {"Doc_0/Signs/Sign_1/Seal.esl", 10, "References"},
    };
    std::string saved = (dir / ("signed" + std::to_string(saves) + ".ofd")).string();
    for (const Tamper& t : tampers) {
        ASSERT_TRUE(Open(saved));
        INQPackageParts* parts = Parts();
        ASSERT_TRUE(parts->Has(t.entry)) << t.entry;
        Bytes data;
        std::string e;
        ASSERT_TRUE(parts->Read(t.entry, data, &e));
        size_t at = data.size() - t.offsetFromEnd;
        if (t.entry.find(".xml") != std::string::npos)  // keep the XML well-formed: change one digit
            while (at > 0 && !std::isdigit(data[at])) --at;
        data[at] = t.entry.find(".xml") != std::string::npos ? (data[at] == '9' ? '8' : data[at] + 1)
                                                             : data[at] ^ 0x01;
        ASSERT_TRUE(parts->Write(t.entry, data, &e)) << e;
        NQSharedPtr<NQJson> r = Verify()->GetMember("Signatures")->At(0);
        EXPECT_FALSE(r->GetBool("Valid")) << t.entry;
        EXPECT_EQ(FirstFailedCheck(r), t.failed) << t.entry << ": " << r->GetString("Reason").c_str();
    }
}

// A time stamp in two steps: the bytes to stamp, then the authority's token; a token over other bytes is
// refused.
TEST_F(SignHost, TimeStampFromTheHostsAuthority) {
    std::string path = Sample("helloworld.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    ASSERT_TRUE(Open(path));
    SignAndReopen("Seal");
    NQSharedPtr<NQJson> p = Obj("{\"SignIndex\": 0}");
    ASSERT_TRUE(sign->AddTimeStamp(ctx, p)) << ctx->GetErrorMessage();
    Bytes toStamp = signtest::Unbase64(p->GetString("ToStamp").c_str());
    ASSERT_FALSE(toStamp.empty());
    NQSharedPtr<NQJson> wrong = Obj("{\"SignIndex\": 0}");
    wrong->SetString("TimeStamp", signtest::Base64(signtest::MakeTimeStampToken({1, 2, 3})).c_str());
    EXPECT_FALSE(sign->AddTimeStamp(ctx, wrong));
    p->SetString("TimeStamp", signtest::Base64(signtest::MakeTimeStampToken(toStamp, true)).c_str());
    ASSERT_TRUE(sign->AddTimeStamp(ctx, p)) << ctx->GetErrorMessage();
    std::string out = (dir / "stamped.ofd").string();
    ASSERT_TRUE(dom->SaveToFile(ctx, out.c_str(), Obj()));
    ASSERT_TRUE(Open(out));
    NQSharedPtr<NQJson> one = Verify()->GetMember("Signatures")->At(0);
    EXPECT_TRUE(one->GetBool("Valid")) << one->GetString("Reason").c_str();
    EXPECT_STREQ(one->GetMember("Checks")->GetMember("TimeStamp")->GetString("Result").c_str(), "ok");
}

// Chains are checked only against anchors the host names; without them the report says so.
TEST_F(SignHost, ChainAgainstHostAnchors) {
    std::string path = Sample("helloworld.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    Identity ca = MakeIdentity("Test CA"), other = MakeIdentity("Other CA");
    signer = MakeIdentity("Issued Signer", &ca);
    WritePem(dir.string(), "signer", signer);
    WritePem(dir.string(), "ca", ca);
    WritePem(dir.string(), "other", other);
    ASSERT_TRUE(Open(path));
    ASSERT_TRUE(sign->ApplySign(ctx, SignParam("Sign"))) << ctx->GetErrorMessage();
    struct Case {
        std::string trust, result;
    };
    for (const Case& c : {Case{"", "not checked"}, Case{(dir / "ca.pem").string(), "ok"},
                          Case{(dir / "other.pem").string(), "failed"}}) {
        NQSharedPtr<NQJson> p = Obj();
        if (!c.trust.empty()) p->SetString("Trust", c.trust.c_str());
        NQSharedPtr<NQJson> report;
        ASSERT_TRUE(sign->Verify(ctx, report, p));
        NQSharedPtr<NQJson> chain =
            report->GetMember("Signatures")->At(0)->GetMember("Checks")->GetMember("Chain");
        EXPECT_STREQ(chain->GetString("Result").c_str(), c.result.c_str())
            << c.trust << " " << chain->GetString("Detail").c_str();
    }
}

// Signing right after unsaved edits covers the bytes the save writes (the save's own adjustments included).
TEST_F(SignHost, SignAfterUnsavedEditsStaysValid) {
    std::string path = Sample("doc1File.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    ASSERT_TRUE(Open(path));
    ASSERT_NE(ctx->GetDocument()->InsertPage(1, 210, 297), nullptr);
    ctx->GetDocument()->SetMetadata("Title", "edited before signing");
    SignAndReopen("Seal");
    NQSharedPtr<NQJson> one = Verify()->GetMember("Signatures")->At(0);
    EXPECT_TRUE(one->GetBool("Valid")) << one->GetString("Reason").c_str();
}

TEST_F(SignHost, SecondSignatureKeepsTheFirstValidAndRemovalDropsFiles) {
    std::string path = Sample("helloworld.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    ASSERT_TRUE(Open(path));
    SignAndReopen("Seal");
    SignAndReopen("Sign");
    NQSharedPtr<NQJson> report = Verify();
    ASSERT_EQ(report->GetMember("Signatures")->Size(), 2);
    for (int i = 0; i < 2; ++i) {
        NQSharedPtr<NQJson> one = report->GetMember("Signatures")->At(i);
        EXPECT_TRUE(one->GetBool("Valid")) << i << ": " << one->GetString("Reason").c_str();
    }
    EXPECT_TRUE(report->GetBool("Valid"));
    EXPECT_FALSE(sign->CanEdit(ctx, Obj()));
    ASSERT_TRUE(sign->RemoveSignatureByID(ctx, "2", Obj())) << ctx->GetErrorMessage();
    EXPECT_EQ(sign->GetSignCount(ctx, Obj()), 1);
    EXPECT_FALSE(Parts()->Has("Doc_0/Signs/Sign_2/Signature.xml"));
    EXPECT_TRUE(Verify()->GetBool("Valid"));
}

TEST_F(SignHost, HostileValuesGiveReportsNotCrashes) {
    std::string path = Sample("V4RideRight.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    ASSERT_TRUE(Open(path));
    Bytes good;
    std::string e;
    const std::string value = "Doc_0/Signs/Sign_0/SignedValue.dat";
    ASSERT_TRUE(Parts()->Read(value, good, &e));
    std::vector<Bytes> bad = {{},
                              {0x30},
                              {0x30, 0x84, 0xff, 0xff, 0xff, 0xff},
                              Bytes(good.begin(), good.begin() + good.size() / 2),
                              Bytes(100000, 0x30)};
    Bytes deep;
    for (int i = 0; i < 5000; ++i) deep.insert(deep.end(), {0x30, 0x80});
    bad.push_back(deep);
    for (const Bytes& b : bad) {
        ASSERT_TRUE(Parts()->Write(value, b, &e));
        NQSharedPtr<NQJson> r = Verify()->GetMember("Signatures")->At(0);
        EXPECT_FALSE(r->GetBool("Valid"));
        EXPECT_FALSE(std::string(r->GetString("Reason").c_str()).empty());
    }
    // A signature list that names the same description twice.
    Bytes list;
    ASSERT_TRUE(Parts()->Read("Doc_0/Signs/Signatures.xml", list, &e));
    std::string text(list.begin(), list.end());
    size_t at = text.find("<ofd:Signature ");
    size_t end = text.find("/>", at) + 2;
    text.insert(end, text.substr(at, end - at));
    ASSERT_TRUE(Parts()->Write("Doc_0/Signs/Signatures.xml", Bytes(text.begin(), text.end()), &e)) << e;
    NQSharedPtr<NQJson> r = Verify();
    ASSERT_EQ(r->GetMember("Signatures")->Size(), 2);
    EXPECT_FALSE(r->GetMember("Signatures")->At(1)->GetBool("Valid"));
}

}  // namespace

namespace {

TEST_F(SignHost, SavesThatBreakSignaturesWarnRefuseOrRemove) {
    std::string path = Sample("helloworld.ofd");
    if (!fs::exists(path)) GTEST_SKIP() << "samples absent";
    MakeKeys();
    ASSERT_TRUE(Open(path));
    SignAndReopen("Seal");
    // A second signature adds files only: the first one stays valid and nothing is said.
    while (ctx->GetNextWarning()) {
    }
    SignAndReopen("Sign");
    EXPECT_EQ(ctx->GetNextWarning(), nullptr);
    std::string signedPath = (dir / ("signed" + std::to_string(saves) + ".ofd")).string();

    struct Case {
        const char* policy;
        bool saved;
        int signaturesAfter;
    };
    for (const Case& c : {Case{"warn", true, 2}, Case{"refuse", false, 2}, Case{"remove", true, 0}}) {
        ASSERT_TRUE(Open(signedPath));
        ctx->GetDocument()->SetMetadata("Title", "changed");  // OFD.xml, covered by both signatures
        while (ctx->GetNextWarning()) {
        }
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("Signatures", c.policy);
        std::string out = (dir / (std::string("edited_") + c.policy + ".ofd")).string();
        EXPECT_EQ(dom->SaveToFile(ctx, out.c_str(), p), c.saved) << c.policy;
        if (std::string(c.policy) == "refuse") {
            EXPECT_NE(std::string(ctx->GetErrorMessage()).find("Save would break signatures"),
                      std::string::npos);
            continue;
        }
        if (std::string(c.policy) == "warn") {
            const char* w = ctx->GetNextWarning();
            ASSERT_NE(w, nullptr);
            EXPECT_NE(std::string(w).find("Save breaks signature 1"), std::string::npos) << w;
        }
        ASSERT_TRUE(Open(out));
        EXPECT_EQ(sign->GetSignCount(ctx, Obj()), c.signaturesAfter) << c.policy;
        if (c.signaturesAfter == 0) {
            EXPECT_FALSE(Parts()->Has("Doc_0/Signs/Sign_1/SignedValue.dat"));
        }
    }
}

}  // namespace

namespace {

// Seal names as producers write them: NUL padding, UTF-8 encoded twice (read as Latin-1 or as GBK first).
TEST(SealNames, RepairedOnlyWhenTheyHaveOneMeaning) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("电子印章\0\0\0", 15), "电子印章"},
        {"鐢靛瓙鍗扮珷", "电子印章"},                                  // GBK reading of the UTF-8 bytes
        {"\xc3\xa7\xc2\x94\xc2\xb5\xc3\xa5\xc2\xad\xc2\x90", "电子"},  // Latin-1 reading
        {"测试专用章", "测试专用章"},
        {"Seal A", "Seal A"},
    };
    for (const auto& [raw, clean] : cases) EXPECT_EQ(zod::seal::CleanSealName(raw), clean) << raw;
}

}  // namespace
