// NQJson parse and write of a ~1 MB document, each next to RapidJSON's own Document parse and Writer on the
// same text in the same run. The NQJson rows report "x_rapidjson": their CPU time per iteration divided by
// the RapidJSON row's (1.0 = as fast as RapidJSON's DOM). CPU time, because the machine may be shared.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <time.h>

#include <string>

#include <ravuzudez/nq_json.h>

namespace {

// Invoice-like records (about 1 MB in all): short keys, UTF-8 text, integers, fractions, nested arrays and
// objects.
const std::string& Document() {
    static const std::string text = [] {
        std::string s = "{\"Records\":[";
        for (int i = 0; i < 5400; ++i) {
            if (i) s += ',';
            s += "{\"ID\":" + std::to_string(i) + ",\"Code\":\"0123456789" + std::to_string(i * 7) +
                 "\",\"Name\":\"\xE5\x8F\x91\xE7\xA5\xA8 item " + std::to_string(i) +
                 "\",\"Amount\":" + std::to_string(i * 1.25 + 0.3) +
                 ",\"Rate\":0.13,\"Paid\":" + (i % 2 ? "true" : "false") +
                 ",\"Box\":{\"Left\":10.5,\"Top\":20.25,\"Right\":" + std::to_string(100 + i % 50) +
                 ",\"Bottom\":300},\"Tags\":[\"a\",\"b\\n\",null,-" + std::to_string(i) + "]}";
        }
        return s + "]}";
    }();
    return text;
}

double g_rapidParseNs = 0;
double g_rapidWriteNs = 0;

double ThreadCpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

template <typename Fn>
double TimedLoop(benchmark::State& state, Fn&& fn) {
    double start = ThreadCpuNs();
    for (auto _ : state) fn();
    double spent = ThreadCpuNs() - start;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
    return spent / static_cast<double>(state.iterations());
}

void BM_RapidJsonDocumentParse(benchmark::State& state) {
    const std::string& text = Document();
    g_rapidParseNs = TimedLoop(state, [&] {
        rapidjson::Document doc;
        doc.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(doc.IsObject());
    });
}

void BM_NQJsonParse(benchmark::State& state) {
    const std::string& text = Document();
    double ns = TimedLoop(state, [&] {
        NQSharedPtr<NQJson> v = NQJsonFactory::ParseJsonString(text.data(), text.size());
        benchmark::DoNotOptimize(v.get());
    });
    if (g_rapidParseNs > 0) state.counters["x_rapidjson"] = ns / g_rapidParseNs;
}

void BM_RapidJsonWriter(benchmark::State& state) {
    rapidjson::Document doc;
    doc.Parse(Document().data(), Document().size());
    g_rapidWriteNs = TimedLoop(state, [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetSize());
    });
}

void BM_NQJsonBuild(benchmark::State& state) {
    NQSharedPtr<NQJson> v = NQJsonFactory::ParseJsonString(Document().data(), Document().size());
    if (!v) {
        state.SkipWithError("document did not parse");
        return;
    }
    double ns = TimedLoop(state, [&] {
        CCA_String out = NQJsonFactory::BuildJsonString(v);
        benchmark::DoNotOptimize(out.GetLength());
    });
    if (g_rapidWriteNs > 0) state.counters["x_rapidjson"] = ns / g_rapidWriteNs;
}

}  // namespace

// Registration order is run order: each RapidJSON baseline runs before the NQJson row that compares to it.
BENCHMARK(BM_RapidJsonDocumentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NQJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NQJsonBuild)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
