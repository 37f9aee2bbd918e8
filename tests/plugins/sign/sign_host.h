// The host side shared by the signature tests: an API with the real core component and plugins, one
// context, a scratch folder, and the keys and seal the tests sign with.
#pragma once

#include <gtest/gtest.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_package_parts.h>
#include <zodedado/nq_sign.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "sign_test_keys.h"
#include "api_host.h"

namespace signtest {

namespace fs = std::filesystem;
using zod::seal::Bytes;

// Keeps every line the library logs, at every level, so tests can say what never reaches a log.
class RecordingLogger : public INQLogger {
public:
    // Every level goes through Record with no level mark, so All() shows only the messages, in the
    // order they arrived.
    void LogError(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(format, args);
        va_end(args);
    }
    void LogWarn(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(format, args);
        va_end(args);
    }
    void LogInfo(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(format, args);
        va_end(args);
    }
    void LogDebug(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        Record(format, args);
        va_end(args);
    }
    // A copy is returned under the lock, so callers can read while other threads keep logging.
    std::string All() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    // Formatting happens outside the lock, into 4096 bytes, so longer messages are cut to 4095
    // characters; the mutex only guards appending.
    void Record(const char* format, va_list args) {
        char buf[4096];
        std::vsnprintf(buf, sizeof buf, format, args);
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += buf;
        text_ += '\n';
    }
    std::mutex mutex_;
    std::string text_;
};

// The default "{}" stands for no options.
inline NQSharedPtr<NQJson> Obj(const char* text = "{}") { return NQJsonFactory::ParseJsonString(text); }

class SignHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(apihost::Start(&logger, ZOD_PLUGIN_DIR, api));
        ctx = api->NewContext(0);
        dom = api->GetDom();
        sign = api->GetSign();
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's files.
        dir = fs::temp_directory_path() / ("zod_sign_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        apihost::Stop(api, ctx);
        fs::remove_all(dir);
    }
    bool Open(const std::string& path) {
        // Whatever the context holds is closed first; the result only says whether a document came
        // back.
        ctx->Close();
        return dom->OpenFromFile(ctx, path.c_str(), Obj()) != nullptr;
    }
    NQSharedPtr<NQJson> Verify(const char* param = "{}") {
        NQSharedPtr<NQJson> report;
        // EXPECT rather than ASSERT, so the report is still returned to the caller when Verify
        // fails.
        EXPECT_TRUE(sign->Verify(ctx, report, Obj(param))) << ctx->GetErrorMessage();
        return report;
    }
    // Needs an open document in the context, since GetDocument's result is used without a check.
    INQPackageParts* Parts() { return ctx->GetDocument()->PackageParts(); }
    // A one-page OFD package made here, saved to dir/blank.ofd and left open in the context (the
    // signature family needs an open document to pick its plugin); returns the package's bytes.
    Bytes BlankPackage() {
        std::string path = (dir / "blank.ofd").string();
        ctx->Close();
        IG_Document* doc = dom->CreateDocument(ctx, path.c_str(), Obj());
        EXPECT_NE(doc, nullptr) << ctx->GetErrorMessage();
        // Returns no bytes when the document cannot be created.
        if (!doc) return {};
        doc->ParseDocument();
        // 210 by 297 is the A4 page size in millimetres.
        doc->InsertPage(0, 210, 297);
        doc->ClosePage(0);
        EXPECT_TRUE(dom->Save(ctx, Obj())) << ctx->GetErrorMessage();
        std::ifstream f(path, std::ios::binary);
        // The saved file is read back whole.
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }

    // Maker, signer, a seal file for the signer, and the files ApplySign reads.
    void MakeKeys() {
        // Maker signs the seal and signer is listed in it; only the signer's key and certificate
        // are written out for ApplySign.
        maker = MakeIdentity("Seal Maker");
        signer = MakeIdentity("Signer One");
        WritePem(dir.string(), "signer", signer);
        zod::seal::SealRequest req;
        req.esId = "TEST0001";
        req.name = "测试专用章";
        req.pictureType = "png";
        // Only the eight-byte PNG signature, not a whole image.
        req.picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        req.signerCerts.push_back(zod::seal::CertDer(signer.cert.get()));
        Bytes seal;
        std::string error;
        ASSERT_TRUE(zod::seal::MakeSeal(req, maker.key.get(), maker.cert.get(), seal, &error)) << error;
        WriteAll((dir / "seal.esl").string(), seal);
    }
    NQSharedPtr<NQJson> SignParam(const char* type = "Seal") {
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("Type", type);
        // Only the "Seal" type adds a seal file; every type gets the signer's key and certificate
        // and page 0.
        if (std::string(type) == "Seal") p->SetString("Seal", (dir / "seal.esl").c_str());
        p->SetString("Key", (dir / "signer.key").c_str());
        p->SetString("Cert", (dir / "signer.pem").c_str());
        p->SetInt("PageIndex", 0);
        return p;
    }
    // Signs the open document and reopens the saved result.
    void SignAndReopen(const char* type = "Seal") {
        ASSERT_TRUE(sign->ApplySign(ctx, SignParam(type))) << ctx->GetErrorMessage();
        // The counter gives each signed copy a new name, signed1.ofd, signed2.ofd and so on, so a
        // save never writes over the file the context has open.
        std::string out = (dir / ("signed" + std::to_string(++saves) + ".ofd")).string();
        ASSERT_TRUE(dom->SaveToFile(ctx, out.c_str(), Obj())) << ctx->GetErrorMessage();
        ASSERT_TRUE(Open(out));
    }
    // Returns the first check, in the order MemberNames gives, whose Result is "failed" or
    // "unknown", or an empty string when none is.
    std::string FirstFailedCheck(NQSharedPtr<NQJson> sig) {
        NQSharedPtr<NQJson> checks = sig->GetMember("Checks");
        for (const CCA_String& n : checks->MemberNames()) {
            std::string r = checks->GetMember(n.c_str())->GetString("Result").c_str();
            if (r == "failed" || r == "unknown") return n.c_str();
        }
        return "";
    }

    RecordingLogger logger;
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    INQApiDom* dom = nullptr;
    INQApiSign* sign = nullptr;
    fs::path dir;
    Identity maker, signer;
    int saves = 0;
};

// The path of a named file in the samples folder's ofd directory.
inline std::string Sample(const char* name) { return std::string(ZOD_SAMPLES_DIR) + "/ofd/" + name; }

}  // namespace signtest
