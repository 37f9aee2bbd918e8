// API core figures: registry lookup plus method check per call, and content detection on a 1 MiB buffer
// that matches nothing and on a large OFD-like ZIP file (bytes read are reported: only the directory).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zodedado/nq_api.h>
#include <zodedado/nq_devinterface.h>

#include <zodedado/nq_logger.h>

#include "api/api_impl.h"

namespace {

class Dev : public INQApi_DevInterface {
public:
    Dev(unsigned char type, NQDocType doc) : INQApi_DevInterface(type, doc) {
        SetSupportMethod(NQ_DOM_GETMETADATA);
    }
    const char* GetImplName() const override { return "bench"; }
};

// The library's own logger, silenced: the benchmarks measure the calls, not the log.
NQConsoleLogger g_logger{NQLOG_OFF};

struct Api {
    Api() : api(static_cast<zod::api::NQApi_Impl*>(NQApi_Create(&g_logger))) {
        for (int t = 1; t <= 15; ++t) {
            devs.push_back(std::make_unique<Dev>(NQ_ITF_DOM, static_cast<NQDocType>(t)));
            api->RegisterInterface(devs.back().get());
        }
    }
    ~Api() {
        for (auto& d : devs) api->UnregisterInterface(d.get());
        NQApi_Destroy(api);
    }
    zod::api::NQApi_Impl* api;
    std::vector<std::unique_ptr<Dev>> devs;
};

// What every proxy call does before forwarding: the support query (table index plus flag byte).
void BM_SupportQuery(benchmark::State& state) {
    Api a;
    int doc = 1;
    for (auto _ : state) {
        bool ok = a.api->support(NQ_ITF_DOM, static_cast<NQDocType>(doc), NQ_DOM_GETMETADATA);
        benchmark::DoNotOptimize(ok);
        doc = doc == 15 ? 1 : doc + 1;
    }
}
BENCHMARK(BM_SupportQuery);

// The public path: GetInterface (which logs its entry at debug level) plus the interface's own flag.
void BM_GetInterfaceAndCheck(benchmark::State& state) {
    Api a;
    int doc = 1;
    for (auto _ : state) {
        INQApi_DevInterface* dev = a.api->GetInterface(NQ_ITF_DOM, static_cast<NQDocType>(doc));
        bool ok = dev && dev->CheckSupportMethod(NQ_DOM_GETMETADATA);
        benchmark::DoNotOptimize(ok);
        doc = doc == 15 ? 1 : doc + 1;
    }
}
BENCHMARK(BM_GetInterfaceAndCheck);

// INQApi::CheckSupportMethod with a qualified method code.
void BM_CheckSupportMethod(benchmark::State& state) {
    Api a;
    unsigned code = NQMethodCode(NQ_ITF_DOM, NQ_DOM_GETMETADATA);
    for (auto _ : state) benchmark::DoNotOptimize(a.api->CheckSupportMethod(NQDOC_OFD, code));
}
BENCHMARK(BM_CheckSupportMethod);

// Bytes that hold neither signature anywhere: the whole first MiB is scanned.
void BM_GetDocType_1MiB_NoMatch(benchmark::State& state) {
    Api a;
    std::vector<unsigned char> data(1024 * 1024);
    std::mt19937 rng(7);
    for (auto& b : data) {
        b = static_cast<unsigned char>(rng());
        if (b == 'K') b = 'k';  // no "PK" pair, so no ZIP signature; '%' and 'P' still occur
    }
    if (a.api->GetDocType(data.data(), static_cast<unsigned>(data.size())) != NQDOC_UNKNOWN) {
        state.SkipWithError("fixture matched");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(a.api->GetDocType(data.data(), static_cast<unsigned>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_GetDocType_1MiB_NoMatch);

// Counts what detection pulls from the file.
class CountingReader : public ICA_StreamReader {
public:
    explicit CountingReader(ICA_StreamReader* inner) : inner_(inner) {}
    int64_t GetSize() override { return inner_->GetSize(); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    bool SetPosition(int64_t p) override { return inner_->SetPosition(p); }
    size_t ReadBlock(void* buffer, size_t size) override {
        size_t n = inner_->ReadBlock(buffer, size);
        read += n;
        return n;
    }
    size_t read = 0;

private:
    ICA_StreamReader* inner_;
};

// An OFD-like package: OFD.xml, 2000 page entries and a 64 MiB resource, stored in a temporary file.
std::string MakeLargePackage() {
    std::string path = (std::filesystem::temp_directory_path() / "zod_bench_large.ofd").string();
    std::unique_ptr<ICA_StreamWriter> file(ICA_StreamWriter::CreateFileStreamWriter(path.c_str()));
    std::unique_ptr<ICA_ZipWriter> zip(CCA_ZipFactory::CreateZipWriter(file.get()));
    std::string ofd = "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"/>";
    zip->AddEntry("OFD.xml", ofd.data(), ofd.size(), true);
    std::string page(2048, ' ');
    for (int i = 0; i < 2000; ++i) {
        std::string name = "Doc_0/Pages/Page_" + std::to_string(i) + "/Content.xml";
        zip->AddEntry(name.c_str(), page.data(), page.size(), true);
    }
    std::vector<unsigned char> big(64u * 1024 * 1024);
    std::mt19937 rng(11);
    for (auto& b : big) b = static_cast<unsigned char>(rng());
    zip->AddEntry("Doc_0/Res/image.bin", big.data(), big.size(), false);
    zip->Close();
    return path;
}

// Made once, removed when the program ends.
struct LargePackage {
    LargePackage() : path(MakeLargePackage()) {}
    ~LargePackage() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    std::string path;
};

void BM_GetDocType_LargeZip(benchmark::State& state) {
    Api a;
    static const LargePackage package;
    const std::string& path = package.path;
    std::unique_ptr<ICA_StreamReader> file(ICA_StreamReader::CreateFileStreamReader(path.c_str()));
    if (!file) {
        state.SkipWithError("cannot open the package");
        return;
    }
    size_t lastRead = 0;
    for (auto _ : state) {
        CountingReader counting(file.get());
        NQDocType t = a.api->GetDocType(static_cast<ICA_StreamReader*>(&counting));
        if (t != NQDOC_OFD) state.SkipWithError("not detected as OFD");
        lastRead = counting.read;
    }
    state.counters["file_bytes"] = static_cast<double>(file->GetSize());
    state.counters["bytes_read"] = static_cast<double>(lastRead);
}
BENCHMARK(BM_GetDocType_LargeZip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
