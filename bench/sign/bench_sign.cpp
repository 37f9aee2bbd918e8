// Verifications per second of a signed one-page invoice and of a signed document of over 100 pages, and
// the SM3 rate that bounds them (compare with `openssl speed -evp sm3` on the same machine).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_package_parts.h>
#include <zodedado/nq_sign.h>

#include "seal/crypto.h"
#include "seal/seal_maker.h"
#include "sign_test_keys.h"

namespace {

namespace fs = std::filesystem;

// A new empty JSON object on each call, used for the init options and as the empty options
// argument of open, verify and save.
NQSharedPtr<NQJson> Obj() { return NQJsonFactory::CreateObject(); }

// Owns an API, its silent logger and one context; the destructor closes and destroys the context
// before it destroys the API, the reverse of construction.
struct Host {
    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    Host() {
        api = NQApi_Create(&logger);
        NQSharedPtr<NQJson> init = Obj();
        init->SetString("APIDirPath", ZOD_LIB_DIR);
        init->SetString("PluginDir", ZOD_PLUGIN_DIR);
        api->Init(init);
        ctx = api->NewContext(0);
    }
    ~Host() {
        ctx->Close();
        api->DestroyContext(ctx);
        NQApi_Destroy(api);
    }
};

// Part sizes are summed once before timing, and parts that fail to read add nothing; the byte rate
// is that total times the iteration count.
void RunVerify(benchmark::State& state, Host& host) {
    size_t bytes = 0;
    INQPackageParts* parts = host.ctx->GetDocument()->PackageParts();
    for (const std::string& n : parts->Names()) {
        std::vector<uint8_t> b;
        std::string e;
        if (parts->Read(n, b, &e)) bytes += b.size();
    }
    for (auto _ : state) {
        NQSharedPtr<NQJson> report;
        // Every iteration verifies the document open in the context; a missing report or Valid
        // false marks the benchmark as errored.
        host.api->GetSign()->Verify(host.ctx, report, Obj());
        if (!report || !report->GetBool("Valid")) state.SkipWithError("signature did not verify");
        benchmark::DoNotOptimize(report);
    }
    // kIsRate divides the iteration count by elapsed time, giving verifications per second.
    state.counters["verifications/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_VerifyOnePageInvoice(benchmark::State& state) {
    std::string path = std::string(ZOD_SAMPLES_DIR) + "/ofd/SignScaleError.ofd";
    if (!fs::exists(path)) return state.SkipWithError("samples absent");
    Host host;
    host.api->GetDom()->OpenFromFile(host.ctx, path.c_str(), Obj());
    RunVerify(state, host);
}
BENCHMARK(BM_VerifyOnePageInvoice)->Unit(benchmark::kMillisecond);

// doc1File.ofd (11 pages of text) merged with itself to 110 pages, then sealed.
void BM_VerifyHundredPages(benchmark::State& state) {
    std::string path = std::string(ZOD_SAMPLES_DIR) + "/ofd/doc1File.ofd";
    if (!fs::exists(path)) return state.SkipWithError("samples absent");
    // The folder is named by process id, so concurrent runs use separate folders; it is removed
    // after the verification loop.
    fs::path dir = fs::temp_directory_path() / ("zod_bench_sign_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The maker's key and certificate sign the seal; the signer's certificate goes into the seal,
    // and the signer's key and certificate are written as PEM files for ApplySign.
    signtest::Identity maker = signtest::MakeIdentity("Maker"), signer = signtest::MakeIdentity("Signer");
    signtest::WritePem(dir.string(), "signer", signer);
    zod::seal::SealRequest req;
    req.name = "bench";
    req.pictureType = "png";
    req.picture = {0x89, 'P', 'N', 'G'};
    req.signerCerts.push_back(zod::seal::CertDer(signer.cert.get()));
    zod::seal::Bytes seal;
    std::string error;
    zod::seal::MakeSeal(req, maker.key.get(), maker.cert.get(), seal, &error);
    signtest::WriteAll((dir / "seal.esl").string(), seal);
    {
        Host host;
        IG_Document* doc = host.api->GetDom()->OpenFromFile(host.ctx, path.c_str(), Obj());
        // The source is opened in a second context; nine merges of the 11-page document give 11 +
        // 9 × 11 = 110 pages.
        INQApiContext* other = host.api->NewContext(0);
        IG_Document* src = host.api->GetDom()->OpenFromFile(other, path.c_str(), Obj());
        for (int i = 0; i < 9 && doc && src; ++i)
            doc->MergeDocument(src, NQSharedPtr<const NQJson>(), nullptr);
        other->Close();
        host.api->DestroyContext(other);
        NQSharedPtr<NQJson> p = Obj();
        p->SetString("Seal", (dir / "seal.esl").c_str());
        p->SetString("Key", (dir / "signer.key").c_str());
        p->SetString("Cert", (dir / "signer.pem").c_str());
        // Signing reads the seal, key and certificate from the files written above, so they must
        // exist before this call.
        host.api->GetSign()->ApplySign(host.ctx, p);
        host.api->GetDom()->SaveToFile(host.ctx, (dir / "big.ofd").c_str(), Obj());
    }
    Host host;
    IG_Document* doc = host.api->GetDom()->OpenFromFile(host.ctx, (dir / "big.ofd").c_str(), Obj());
    state.counters["pages"] = doc ? doc->PageCount() : 0;
    RunVerify(state, host);
    fs::remove_all(dir);
}
BENCHMARK(BM_VerifyHundredPages)->Unit(benchmark::kMillisecond);

void BM_Sm3(benchmark::State& state) {
    // The bytes are a constant filler; only the length given by the argument, 1 KB or 1 MB, sets
    // the work per hash.
    zod::seal::Bytes data(static_cast<size_t>(state.range(0)), 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(zod::seal::Sm3(data));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sm3)->Arg(1024)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
