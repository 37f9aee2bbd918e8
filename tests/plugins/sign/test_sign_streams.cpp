// Signing over streams and raw signatures, as a host calls them through the signature family.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "seal/crypto.h"
#include "seal/signed_data.h"
#include "sign_host.h"

namespace {

using signtest::Obj;
using signtest::SignHost;
using zod::seal::Bytes;

// Wraps a memory stream reader over data's buffer in a unique_ptr, so it is released at the end of
// each scope. data is taken by non-const reference because its data() is handed to the factory.
std::unique_ptr<ICA_StreamReader> Reader(Bytes& data) {
    return std::unique_ptr<ICA_StreamReader>(
        ICA_StreamReader::CreateMemoryStreamReader(data.data(), data.size(), 0));
}

// A memory writer collects what a Process call writes, and Written reads it back.
std::unique_ptr<ICA_StreamWriter> Writer() {
    return std::unique_ptr<ICA_StreamWriter>(ICA_StreamWriter::CreateMemoryStreamWriter());
}

// Copies the writer's buffer into Bytes. A null buffer yields empty Bytes instead of a range
// starting at a null pointer.
Bytes Written(ICA_StreamWriter& w) {
    const uint8_t* p = w.GetBuffer();
    return p ? Bytes(p, p + w.GetLength()) : Bytes();
}

// Fixture built on SignHost, whose ctx, sign, dir, signer and logger members the tests use
// directly.
class SignStreams : public SignHost {
protected:
    // Opens package bytes in the context (through a file, as a host would receive them).
    void OpenBytes(const Bytes& data, const std::string& name) {
        // The package goes through a file in the scratch dir. A failed ASSERT here returns only
        // from this helper, so the calling test keeps running after it.
        std::string path = (dir / name).string();
        signtest::WriteAll(path, data);
        ASSERT_TRUE(Open(path)) << ctx->GetErrorMessage();
    }
    // Builds a request naming the signer's plain key file and, by default, its certificate. Tests
    // then add Data, Digest, Form, Input or Password to it.
    NQSharedPtr<NQJson> KeyParam(bool withCert = true) {
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("Key", (dir / "signer.key").c_str());
        if (withCert) p->SetString("Cert", (dir / "signer.pem").c_str());
        return p;
    }
};

// A package in, the signed package out; the context's own document stays unsigned.
TEST_F(SignStreams, ProcessSignWritesASignedPackage) {
    MakeKeys();
    Bytes blank = BlankPackage();
    ASSERT_FALSE(blank.empty());
    // The same blank package is signed once as a Seal and once as a Sign, each time only through
    // streams.
    for (const char* type : {"Seal", "Sign"}) {
        auto in = Reader(blank);
        auto out = Writer();
        ASSERT_TRUE(sign->ProcessSign(ctx, in.get(), out.get(), SignParam(type))) << ctx->GetErrorMessage();
        // ProcessSign writes to the stream, and the document open in the context stays unsigned,
        // so its count is still 0.
        EXPECT_EQ(sign->GetSignCount(ctx, Obj()), 0) << type;
        Bytes signedPackage = Written(*out);
        // Opening the streamed result puts the signed copy in the context, so Verify below reports
        // on it.
        OpenBytes(signedPackage, std::string("streamed_") + type + ".ofd");
        NQSharedPtr<NQJson> report = Verify();
        ASSERT_EQ(report->GetMember("Signatures")->Size(), 1) << type;
        NQSharedPtr<NQJson> one = report->GetMember("Signatures")->At(0);
        EXPECT_TRUE(one->GetBool("Valid")) << type << ": " << one->GetString("Reason").c_str();
        EXPECT_STREQ(one->GetString("Type").c_str(), type);
        // Rebuilt each round because OpenBytes left the signed package open, and the next round's
        // count check needs an unsigned document again.
        blank = BlankPackage();
    }
}

// Every bad input has to fail with a nonzero error code and a message set in the context, not only
// with a false return.
TEST_F(SignStreams, ProcessSignRefusesWhatItCannotSign) {
    MakeKeys();
    Bytes blank = BlankPackage();
    Bytes notOfd(2000, 'x');
    // The first half of a valid package, cut at half its byte count.
    Bytes truncated(blank.begin(), blank.begin() + blank.size() / 2);
    struct Case {
        const char* what;
        Bytes* input;
        bool output;
        NQSharedPtr<NQJson> param;
    };
    // The same request as a good one, except that the key path names a file that does not exist.
    NQSharedPtr<NQJson> noKey = SignParam("Seal");
    noKey->SetString("Key", (dir / "absent.key").c_str());
    const Case cases[] = {
        {"not a package", &notOfd, true, SignParam("Seal")},
        {"truncated package", &truncated, true, SignParam("Seal")},
        {"no output", &blank, false, SignParam("Seal")},
        {"no key", &blank, true, noKey},
        {"no param", &blank, true, NQSharedPtr<NQJson>()},
        {"param not an object", &blank, true, NQJsonFactory::ParseJsonString("[1]")},
    };
    for (const Case& c : cases) {
        auto in = Reader(*c.input);
        auto out = Writer();
        // A null output writer counts as an error even though the package itself is valid.
        EXPECT_FALSE(sign->ProcessSign(ctx, in.get(), c.output ? out.get() : nullptr, c.param)) << c.what;
        EXPECT_NE(ctx->GetErrorCode(), 0) << c.what;
        EXPECT_FALSE(std::string(ctx->GetErrorMessage()).empty()) << c.what;
    }
    // A null input reader is refused as well.
    EXPECT_FALSE(sign->ProcessSign(ctx, nullptr, Writer().get(), SignParam("Seal")));
}

// The two time-stamp steps over streams: the bytes to stamp (nothing written), then the stamped package.
TEST_F(SignStreams, ProcessAddTimeStampInTwoSteps) {
    MakeKeys();
    Bytes blank = BlankPackage();
    auto in = Reader(blank);
    auto signedOut = Writer();
    ASSERT_TRUE(sign->ProcessSign(ctx, in.get(), signedOut.get(), SignParam("Seal")))
        << ctx->GetErrorMessage();
    Bytes signedPackage = Written(*signedOut);

    NQSharedPtr<NQJson> p = Obj();
    auto first = Reader(signedPackage);
    auto none = Writer();
    // This first call has no TimeStamp in p: it fills p's ToStamp and writes nothing to the
    // output.
    ASSERT_TRUE(sign->ProcessAddTimeStamp(ctx, first.get(), none.get(), p)) << ctx->GetErrorMessage();
    EXPECT_EQ(none->GetLength(), 0);
    // ToStamp comes back as base64 and has to decode to non-empty bytes, which the stamp token is
    // then made over.
    Bytes toStamp = signtest::Unbase64(p->GetString("ToStamp").c_str());
    ASSERT_FALSE(toStamp.empty());

    NQSharedPtr<NQJson> wrong = Obj();
    // A token made over other bytes, here {9, 9}, is refused because it does not stamp this
    // signature.
    wrong->SetString("TimeStamp", signtest::Base64(signtest::MakeTimeStampToken({9, 9})).c_str());
    auto again = Reader(signedPackage);
    auto refused = Writer();
    EXPECT_FALSE(sign->ProcessAddTimeStamp(ctx, again.get(), refused.get(), wrong));
    EXPECT_NE(std::string(ctx->GetErrorMessage()).find("does not stamp this signature"), std::string::npos)
        << ctx->GetErrorMessage();

    // p still holds ToStamp from the first call. A token made over exactly those bytes is
    // accepted, and the call adds TimeStampTime to p.
    p->SetString("TimeStamp", signtest::Base64(signtest::MakeTimeStampToken(toStamp, true)).c_str());
    auto second = Reader(signedPackage);
    auto stamped = Writer();
    ASSERT_TRUE(sign->ProcessAddTimeStamp(ctx, second.get(), stamped.get(), p)) << ctx->GetErrorMessage();
    EXPECT_FALSE(std::string(p->GetString("TimeStampTime").c_str()).empty());
    // The stamped package is opened and verified, and its TimeStamp check must report ok next to a
    // valid signature.
    OpenBytes(Written(*stamped), "stamped.ofd");
    NQSharedPtr<NQJson> one = Verify()->GetMember("Signatures")->At(0);
    EXPECT_TRUE(one->GetBool("Valid")) << one->GetString("Reason").c_str();
    EXPECT_STREQ(one->GetMember("Checks")->GetMember("TimeStamp")->GetString("Result").c_str(), "ok");
}

// Raw signatures of data and of digests, in each form, check with the signer's certificate.
TEST_F(SignStreams, RawSignFormsVerify) {
    MakeKeys();
    BlankPackage();
    Bytes data = {'i', 'n', 'v', 'o', 'i', 'c', 'e'};
    // For each of the DER, Raw and SignedData forms, RawSign writes SignedValue, SignatureMethod
    // and Certificate (the DER of the given cert) back into the request.
    for (const char* form : {"DER", "Raw", "SignedData"}) {
        NQSharedPtr<NQJson> p = KeyParam();
        p->SetString("Data", signtest::Base64(data).c_str());
        p->SetString("Form", form);
        ASSERT_TRUE(sign->RawSign(ctx, p)) << form << ": " << ctx->GetErrorMessage();
        Bytes value = signtest::Unbase64(p->GetString("SignedValue").c_str());
        EXPECT_STREQ(p->GetString("SignatureMethod").c_str(), "1.2.156.10197.1.501");
        EXPECT_EQ(signtest::Unbase64(p->GetString("Certificate").c_str()),
                  zod::seal::CertDer(signer.cert.get()));
        std::string error;
        // A SignedData value is checked in two parts: its messageDigest is the SM3 digest of the
        // data, and its signature covers the signed attributes rather than the data itself.
        if (std::string(form) == "SignedData") {
            zod::seal::SignedData sd;
            ASSERT_TRUE(zod::seal::ParseSignedData(value.data(), value.size(), sd, &error)) << error;
            EXPECT_EQ(sd.messageDigest, zod::seal::Sm3(data));
            EXPECT_TRUE(zod::seal::VerifyWithCert(signer.cert.get(), sd.signatureAlgorithm, "",
                                                  sd.signedAttributesForSigning.data(),
                                                  sd.signedAttributesForSigning.size(), sd.signature, &error))
                << error;
            continue;
        }
        if (std::string(form) == "Raw") {
            // The Raw form has to be exactly 64 bytes.
            EXPECT_EQ(value.size(), 64u);
        }
        // DER and Raw values go through the same VerifyWithCert call over the original data, so
        // that call is expected to accept either encoding.
        EXPECT_TRUE(
            zod::seal::VerifyWithCert(signer.cert.get(), "", "", data.data(), data.size(), value, &error))
            << form << ": " << error;
    }
}

// A digest is signed as it is: the signature checks against that digest with the public key alone. RSA
// keys sign digests of the lengths SHA-1 and SHA-256 give, and the answer names the algorithm.
TEST_F(SignStreams, RawSignOfADigest) {
    MakeKeys();
    BlankPackage();
    // A throwaway 2048-bit RSA key, written unencrypted as PEM so that RawSign can load it by path
    // just like the signer's key.
    zod::seal::KeyPtr rsa(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    FILE* f = std::fopen((dir / "rsa.key").c_str(), "w");
    PEM_write_PrivateKey(f, rsa.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    struct Case {
        const char* key;
        EVP_PKEY* pub;
        const EVP_MD* md;
        const char* method;
    };
    // The SM key is checked against the public key in its certificate, and the RSA cases use the
    // key pair itself as the public key. No Cert is given, so no Certificate comes back.
    const Case cases[] = {
        {"signer.key", X509_get0_pubkey(signer.cert.get()), EVP_sm3(), "1.2.156.10197.1.501"},
        {"rsa.key", rsa.get(), EVP_sha256(), "1.2.840.113549.1.1.11"},
        {"rsa.key", rsa.get(), EVP_sha1(), "1.2.840.113549.1.1.5"},
    };
    for (const Case& c : cases) {
        // The digest length follows the algorithm: 32 bytes for SM3 and SHA-256, 20 for SHA-1. The
        // two RSA cases differ only in this length, so RawSign has to pick the method from it.
        Bytes e(EVP_MD_get_size(c.md));
        EVP_Digest("abc", 3, e.data(), nullptr, c.md, nullptr);
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("Key", (dir / c.key).c_str());
        p->SetString("Digest", signtest::Base64(e).c_str());
        ASSERT_TRUE(sign->RawSign(ctx, p)) << c.method << ": " << ctx->GetErrorMessage();
        EXPECT_FALSE(p->HasMember("Certificate"));
        EXPECT_STREQ(p->GetString("SignatureMethod").c_str(), c.method);
        Bytes value = signtest::Unbase64(p->GetString("SignedValue").c_str());
        EVP_PKEY_CTX* v = EVP_PKEY_CTX_new_from_pkey(nullptr, c.pub, nullptr);
        ASSERT_EQ(EVP_PKEY_verify_init(v), 1);
        // For RSA the verifier is told the digest algorithm, so the signature is checked as one
        // made over that digest type. The SM3 case verifies the bare digest without that setting.
        if (c.md != EVP_sm3()) EVP_PKEY_CTX_set_signature_md(v, c.md);
        EXPECT_EQ(EVP_PKEY_verify(v, value.data(), value.size(), e.data(), e.size()), 1) << c.method;
        EVP_PKEY_CTX_free(v);
    }
}

// Each request is checked for a specific message, so these cases also fix the order of the checks:
// with nothing given at all, the key is reported before Data or Digest.
TEST_F(SignStreams, RawSignRefusesBadRequests) {
    MakeKeys();
    BlankPackage();
    const std::string key = (dir / "signer.key").string(), cert = (dir / "signer.pem").string();
    // AQID is valid base64 for 3 bytes, which is the wrong length for a Digest. With Form
    // SignedData and no Cert, the missing certificate file is what gets reported.
    const std::pair<std::string, std::string> cases[] = {
        {"{}", "key file cannot be read"},
        {R"({"Key": "K"})", "give either Data or Digest"},
        {R"({"Key": "K", "Data": "AQID", "Digest": "AQID"})", "give either Data or Digest"},
        {R"({"Key": "K", "Data": "not base64!"})", "not base64"},
        {R"({"Key": "K", "Digest": "AQID"})", "32 bytes"},
        {R"({"Key": "K", "Data": "AQID", "Form": "PEM"})", "Form must be"},
        {R"({"Key": "K", "Data": "AQID", "Form": "SignedData"})", "certificate file cannot be read"},
        {R"({"Key": "K", "Cert": "K", "Data": "AQID"})", "certificate cannot be read"},
        {R"({"Key": 7, "Data": "AQID"})", "key file cannot be read"},
    };
    for (const auto& [json, message] : cases) {
        std::string text = json;
        // Every "K" placeholder, the Cert value included, becomes the quoted key path, so the Cert
        // case points the certificate at a key file.
        for (size_t at; (at = text.find("\"K\"")) != std::string::npos;)
            text.replace(at, 3, "\"" + key + "\"");
        EXPECT_FALSE(sign->RawSign(ctx, Obj(text.c_str()))) << json;
        EXPECT_NE(std::string(ctx->GetErrorMessage()).find(message), std::string::npos)
            << json << ": " << ctx->GetErrorMessage();
    }
    // A null request, and a JSON string in place of an object, are refused too.
    EXPECT_FALSE(sign->RawSign(ctx, NQSharedPtr<NQJson>()));
    EXPECT_FALSE(sign->RawSign(ctx, NQJsonFactory::ParseJsonString("\"text\"")));
}

// Data of any size streams through the signer; a digest stream is signed as it is.
TEST_F(SignStreams, ProcessRawSignStreams) {
    MakeKeys();
    BlankPackage();
    Bytes data(300000);
    // i * 7 cut to a byte gives a pattern that is not constant, for example 0, 7, 14, ... wrapping
    // past 255, so a dropped or reordered chunk changes the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* input;
        const char* form;
    };
    for (const Case& c : {Case{"Data", "DER"}, Case{"Data", "SignedData"}, Case{"Digest", "DER"}}) {
        NQSharedPtr<NQJson> p = KeyParam();
        p->SetString("Input", c.input);
        p->SetString("Form", c.form);
        Bytes e = zod::seal::Sm3(data);
        // With Input Digest the stream carries the 32-byte digest e instead of the data, while the
        // other two cases stream the data itself.
        Bytes& fed = std::string(c.input) == "Digest" ? e : data;
        auto in = Reader(fed);
        auto out = Writer();
        ASSERT_TRUE(sign->ProcessRawSign(ctx, in.get(), out.get(), p))
            << c.input << c.form << ctx->GetErrorMessage();
        Bytes value = Written(*out);
        std::string error;
        if (std::string(c.form) == "SignedData") {
            zod::seal::SignedData sd;
            ASSERT_TRUE(zod::seal::ParseSignedData(value.data(), value.size(), sd, &error)) << error;
            // The messageDigest must equal SM3 of all 300000 bytes, which shows that every chunk
            // reached the digest.
            EXPECT_EQ(sd.messageDigest, e);
        } else if (std::string(c.input) == "Data") {
            EXPECT_TRUE(
                zod::seal::VerifyWithCert(signer.cert.get(), "", "", data.data(), data.size(), value, &error))
                << error;
        } else {
            // A signature over a digest is checked with the bare public key over e, the same way
            // RawSignOfADigest does.
            EVP_PKEY_CTX* v =
                EVP_PKEY_CTX_new_from_pkey(nullptr, X509_get0_pubkey(signer.cert.get()), nullptr);
            ASSERT_EQ(EVP_PKEY_verify_init(v), 1);
            EXPECT_EQ(EVP_PKEY_verify(v, value.data(), value.size(), e.data(), e.size()), 1);
            EVP_PKEY_CTX_free(v);
        }
    }
    // 100 bytes streamed as a Digest is not a valid digest length, so the call has to fail.
    Bytes huge(100, 1);
    auto in = Reader(huge);
    auto out = Writer();
    NQSharedPtr<NQJson> p = KeyParam();
    p->SetString("Input", "Digest");
    EXPECT_FALSE(sign->ProcessRawSign(ctx, in.get(), out.get(), p));
    // A null reader fails as well.
    EXPECT_FALSE(sign->ProcessRawSign(ctx, nullptr, out.get(), KeyParam()));
}

// An encrypted key opens with the right password only; the password reaches no message and no log line.
TEST_F(SignStreams, KeyPasswordNeverShows) {
    MakeKeys();
    BlankPackage();
    // The same signer key, encrypted on disk, is tried with the right password, a wrong one and an
    // empty one, and only the right one signs.
    const std::string password = "s3cret-Pa55word";
    signtest::WriteEncryptedKey(dir.string(), "signer", signer, password);
    struct Case {
        std::string password;
        bool ok;
    };
    // The wrong password ends with the right one, so the message check also catches the given
    // password being echoed back.
    for (const Case& c : {Case{password, true}, Case{"wrong-" + password, false}, Case{"", false}}) {
        NQSharedPtr<NQJson> p = KeyParam();
        p->SetString("Key", (dir / "signer.enc.key").c_str());
        p->SetString("Password", c.password.c_str());
        p->SetString("Data", "AQID");
        EXPECT_EQ(sign->RawSign(ctx, p), c.ok) << c.password;
        if (!c.ok) {
            EXPECT_EQ(std::string(ctx->GetErrorMessage()).find(password), std::string::npos);
        }
    }
    // PasswordEnv names an environment variable to take the password from. The variable is set for
    // this call only and removed right after it.
    setenv("ZOD_TEST_KEY_PASSWORD", password.c_str(), 1);
    NQSharedPtr<NQJson> p = KeyParam();
    p->SetString("Key", (dir / "signer.enc.key").c_str());
    p->SetString("PasswordEnv", "ZOD_TEST_KEY_PASSWORD");
    p->SetString("Data", "AQID");
    EXPECT_TRUE(sign->RawSign(ctx, p)) << ctx->GetErrorMessage();
    unsetenv("ZOD_TEST_KEY_PASSWORD");
    // logger gathers the fixture's log output, and none of it may contain the password from any of
    // the calls above.
    EXPECT_EQ(logger.All().find(password), std::string::npos);
}

}  // namespace
