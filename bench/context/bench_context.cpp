// Cost of routing: a family call through its proxy against the same call on the plugin's dev interface,
// and a three-hop stream conversion of 10 MB against running the same three converters by hand.
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_devinterface.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_sign.h>
#include <zodedado/nq_x2y.h>

namespace {

// The lightest possible family operation, registered by the benchmark itself.
class BenchSignDev final : public INQApiSign_Dev {
public:
    BenchSignDev() : INQApiSign_Dev(NQDOC_CEB) { SetSupportMethod(NQ_SIGN_CANEDIT); }
    const char* GetImplName() const override { return "BenchSignDev"; }
    bool CanEdit(INQApiContext*, NQSharedPtr<NQJson>) override { return true; }
};

// An API initialised from a temporary installation with the context fixture plugin and three stream
// converters CEB > HTML > SEP > PS, and a context holding a CEB document.
struct Host {
    Host() {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/zod_ctx_bench_XXXXXX";
        dir = mkdtemp(pattern);
        fs::create_directories(dir / "plugins");
        fs::copy_file(fs::path(ZOD_BENCH_MODULE_DIR) / "ctx_core.so", dir / "ofdcore.so");
        fs::copy_file(fs::path(ZOD_BENCH_MODULE_DIR) / "ctx_plugin.so", dir / "plugins" / "ctx_plugin.so");
        std::ofstream(dir / "plugins" / "ctx_fixture.json")
            << R"({"Converters": [["CEB","HTML",[4]], ["HTML","SEP",[4]], ["SEP","PS",[4]]]})";
        std::ofstream(dir / "doc.ceb") << "payload";
        api = NQApi_Create(&logger);
        NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
        param->SetString("APIDirPath", dir.c_str());
        api->Init(param);
        dev = dynamic_cast<INQApi_Dev*>(api);
        ctx = api->NewContext(0);
        ctx->OpenFromFile((dir / "doc.ceb").c_str(), nullptr);
        // Swap the fixture's logging sign plugin for the bare one.
        dev->UnregisterInterface(dev->GetInterface(NQ_ITF_SIGN, NQDOC_CEB));
        dev->RegisterInterface(&sign);
    }
    ~Host() {
        dev->UnregisterInterface(&sign);
        ctx->Close();
        api->DestroyContext(ctx);
        NQApi_Destroy(api);
        std::filesystem::remove_all(dir);
    }
    NQConsoleLogger logger{NQLOG_OFF};  // the library's own logger, silenced
    BenchSignDev sign;
    std::filesystem::path dir;
    INQApi* api = nullptr;
    INQApi_Dev* dev = nullptr;
    INQApiContext* ctx = nullptr;
};

Host& TheHost() {
    static Host host;
    return host;
}

void BM_DirectDevCall(benchmark::State& state) {
    Host& h = TheHost();
    INQApiSign_Dev* dev = &h.sign;
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    for (auto _ : state) benchmark::DoNotOptimize(dev->CanEdit(h.ctx, param));
}
BENCHMARK(BM_DirectDevCall);

void BM_RoutedCall(benchmark::State& state) {
    Host& h = TheHost();
    INQApiSign* sign = h.api->GetSign();
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    for (auto _ : state) benchmark::DoNotOptimize(sign->CanEdit(h.ctx, param));
}
BENCHMARK(BM_RoutedCall);

constexpr size_t kChainBytes = 10u << 20;

// The three converters run by hand over memory streams: the work a chain cannot avoid.
void BM_ThreeHopsByHand(benchmark::State& state) {
    Host& h = TheHost();
    std::string input(kChainBytes, 'x');
    NQDocType types[] = {NQDOC_CEB, NQDOC_HTML, NQDOC_SEP, NQDOC_PS};
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    for (auto _ : state) {
        std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(
            reinterpret_cast<uint8_t*>(input.data()), input.size(), 0));
        std::unique_ptr<ICA_StreamWriter> writer;
        for (int hop = 0; hop < 3; ++hop) {
            writer.reset(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
            auto* conv =
                static_cast<INQApi_DevX2YInterface*>(h.dev->GetX2YInterface(types[hop], types[hop + 1]));
            conv->Convert(h.ctx, reader.get(), writer.get(), param);
            if (hop < 2) {
                size_t size = 0;
                uint8_t* bytes = writer->DetachBuffer(&size);
                reader.reset(ICA_StreamReader::CreateMemoryStreamReader(bytes, size, 1));
            }
        }
        benchmark::DoNotOptimize(writer->GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChainBytes);
}
BENCHMARK(BM_ThreeHopsByHand)->Unit(benchmark::kMillisecond);

void BM_ThreeHopsThroughProxy(benchmark::State& state) {
    Host& h = TheHost();
    std::string input(kChainBytes, 'x');
    NQSharedPtr<NQJson> param = NQJsonFactory::ParseJsonString(R"({"XDocType":"CEB","YDocType":"PS"})");
    for (auto _ : state) {
        std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(
            reinterpret_cast<uint8_t*>(input.data()), input.size(), 0));
        std::unique_ptr<ICA_StreamWriter> writer(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
        if (!h.api->GetX2Y()->Convert(h.ctx, reader.get(), writer.get(), param))
            state.SkipWithError("convert failed");
        benchmark::DoNotOptimize(writer->GetLength());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kChainBytes);
}
BENCHMARK(BM_ThreeHopsThroughProxy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
