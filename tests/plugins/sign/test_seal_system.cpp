// The local seal system of the seal family: seals made and described through INQApiOES, as a host does.
#include <gtest/gtest.h>

#include <zodedado/nq_oes.h>

#include "sign_host.h"

namespace {

using signtest::Obj;
using signtest::SignHost;
using zod::seal::Bytes;

// The fixture gets the OES family from the host and writes the maker and signer identities as PEM
// files. It also writes a PNG file and opens a blank package, then a session on the "zodedado"
// plugin; every test uses session and Request.
class SealSystem : public SignHost {
protected:
    void SetUp() override {
        SignHost::SetUp();
        oes = api->GetOES();
        ASSERT_NE(oes, nullptr);
        maker = signtest::MakeIdentity("Seal Maker");
        signer = signtest::MakeIdentity("Signer One");
        signtest::WritePem(dir.string(), "maker", maker);
        signtest::WritePem(dir.string(), "signer", signer);
        // Only the 8-byte PNG signature is written; the test later expects GetSealInfo to report
        // PictureType png for it.
        signtest::WriteAll((dir / "pic.png").string(), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'});
        BlankPackage();  // the family wants an open document
        // A session value of 0 means opening failed; the context then holds the reason.
        session = oes->OpenOESSession(ctx, oes->GetOESPlugin(ctx, "zodedado"));
        ASSERT_NE(session, 0) << ctx->GetErrorMessage();
    }
    // Returns a complete, valid seal request: a picture, name, ESID, width, one signer
    // certificate, and the maker's key and certificate, which belong together. Bad-request cases
    // change one member of a fresh copy.
    NQSharedPtr<NQJson> Request() {
        NQSharedPtr<NQJson> r = Obj();
        r->SetString("Picture", (dir / "pic.png").c_str());
        r->SetString("Name", "合同专用章");
        r->SetString("ESID", "SEAL-7");
        r->SetDouble("Width", 42);
        r->AddArray("Signers")->AppendString((dir / "signer.pem").c_str());
        r->SetString("Key", (dir / "maker.key").c_str());
        r->SetString("Cert", (dir / "maker.pem").c_str());
        return r;
    }
    INQApiOES* oes = nullptr;
    intptr_t session = 0;
};

// A seal made by the seal system signs a document, and the signature verifies.
TEST_F(SealSystem, MakesSealsThatSign) {
    NQSharedPtr<NQJson> plugins;
    // Exactly one plugin is listed, and GetName with index 1 must name it as well.
    EXPECT_EQ(oes->GetOESPlugins(ctx, plugins, Obj()), 1);
    EXPECT_STREQ(plugins->At(0)->GetString("Name").c_str(), "zodedado");
    EXPECT_STREQ(oes->GetName(ctx, 1).c_str(), "zodedado");

    NQSharedPtr<NQJson> request = Request();
    // With SealFile set, the seal is written to that file and also returned as Base64; the two
    // must be byte-for-byte equal.
    request->SetString("SealFile", (dir / "seal.esl").c_str());
    NQSharedPtr<NQJson> response;
    ASSERT_TRUE(oes->GetSeal(ctx, session, request, response)) << ctx->GetErrorMessage();
    Bytes seal = signtest::Unbase64(response->GetString("Seal").c_str());
    std::ifstream f(dir / "seal.esl", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(f), {}), seal);

    NQSharedPtr<NQJson> info;
    NQSharedPtr<NQJson> which = Obj();
    which->SetString("SealFile", (dir / "seal.esl").c_str());
    // The description is read back from the file, so Width 42 must come back as WidthMm 42, and
    // the maker and signer must come back as the CNs of their certificates.
    ASSERT_TRUE(oes->GetSealInfo(ctx, session, which, info)) << ctx->GetErrorMessage();
    EXPECT_STREQ(info->GetString("Name").c_str(), "合同专用章");
    EXPECT_STREQ(info->GetString("ESID").c_str(), "SEAL-7");
    EXPECT_STREQ(info->GetString("Version").c_str(), "2020");
    EXPECT_STREQ(info->GetString("PictureType").c_str(), "png");
    EXPECT_EQ(info->GetDouble("WidthMm"), 42);
    EXPECT_STREQ(info->GetString("Maker").c_str(), "Seal Maker");
    ASSERT_EQ(info->GetMember("Signers")->Size(), 1);
    EXPECT_STREQ(info->GetMember("Signers")->At(0)->AsString().c_str(), "Signer One");

    // The test then signs the open blank package with the seal, and the first signature of the
    // report must verify.
    ASSERT_TRUE(sign->ApplySign(ctx, SignParam("Seal"))) << ctx->GetErrorMessage();
    NQSharedPtr<NQJson> one = Verify()->GetMember("Signatures")->At(0);
    EXPECT_TRUE(one->GetBool("Valid")) << one->GetString("Reason").c_str();
    EXPECT_TRUE(oes->CloseOESSession(ctx, session));
}

// Each case starts from a valid Request and breaks one member, so the expected error text points
// at that member alone.
TEST_F(SealSystem, RefusesBadRequests) {
    struct Case {
        const char* what;
        const char* key;
        const char* json;  // the member's new value; null removes it
        const char* message;
    };
    const Case cases[] = {
        {"no picture", "Picture", nullptr, "give the seal picture"},
        {"missing picture file", "Picture", "\"/nonexistent/pic.png\"", "cannot be read"},
        {"unknown picture type", "PictureType", "\"tiff\"", "picture type must be"},
        {"no name", "Name", nullptr, "needs a Name"},
        {"bad seal type", "SealType", "3", "SealType must be"},
        {"zero width", "Width", "0", "Width and Height"},
        {"signers not an array", "Signers", "\"x\"", "Signers must be an array"},
        {"signer not a certificate", "Signers", "[\"/dev/null\"]", "cannot be read"},
        {"no maker key", "Key", nullptr, "key file cannot be read"},
        {"maker key and certificate differ", "Cert", "\"SIGNER\"", "key does not match"},
        {"seal file in a missing folder", "SealFile", "\"/nonexistent/dir/seal.esl\"", "cannot write"},
    };
    for (const Case& c : cases) {
        NQSharedPtr<NQJson> r = Request();
        if (c.json) {
            std::string json = c.json;
            // "SIGNER" is replaced at run time by the path of signer.pem, which is only known from
            // the fixture's dir. That certificate belongs to a different key than maker.key, which
            // gives the mismatch case.
            if (json == "\"SIGNER\"") json = "\"" + (dir / "signer.pem").string() + "\"";
            // Values are parsed as JSON so that numbers, strings and arrays keep their types in
            // the request.
            r->SetMember(c.key, NQJsonFactory::ParseJsonString(json.c_str()));
        } else {
            r->RemoveMember(c.key);
        }
        NQSharedPtr<NQJson> response;
        EXPECT_FALSE(oes->GetSeal(ctx, session, r, response)) << c.what;
        // Only a substring of the error message is matched.
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find(c.message), std::string::npos)
            << c.what << ": " << ctx->GetErrorMessage();
    }
    NQSharedPtr<NQJson> response;
    // A null request and a Seal value that is not a seal are both refused, and an unknown plugin
    // name gives id 0.
    EXPECT_FALSE(oes->GetSeal(ctx, session, NQSharedPtr<NQJson>(), response));
    NQSharedPtr<NQJson> garbage = Obj();
    garbage->SetString("Seal", "AAAA");
    EXPECT_FALSE(oes->GetSealInfo(ctx, session, garbage, response));
    EXPECT_EQ(oes->GetOESPlugin(ctx, "another"), 0);
}

}  // namespace
