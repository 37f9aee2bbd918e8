// Pages per second at 150 dpi, per shared sample, through INQApiRender with the real plugin.
//
// Without arguments (or with Google Benchmark flags): one benchmark per sample, warm (the document stays
// open; fonts and pictures are cached after the first pass). With `--file PATH [--repeat N]`: in this fresh
// process, the first render of every page (cold) and then N more passes (warm), printed as one JSON line
// {"file", "pages", "cold_pages_per_second", "warm_pages_per_second", "peak_rss_kb"} (run.sh makes the
// table).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>
#include <zodedado/nq_logger.h>
#include <zodedado/nq_render.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDpi = 150;

struct Session {
    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    INQApiContext* ctx = nullptr;
    IG_Document* doc = nullptr;

    explicit Session(const std::string& file) {
        api = NQApi_Create(&logger);
        NQSharedPtr<NQJson> init = NQJsonFactory::CreateObject();
        init->SetString("APIDirPath", ZOD_LIB_DIR);
        init->SetString("PluginDir", ZOD_PLUGIN_DIR);
        api->Init(init);
        ctx = api->NewContext(0);
        doc = api->GetDom()->OpenFromFile(ctx, file.c_str(), NQJsonFactory::CreateObject());
    }
    ~Session() {
        ctx->Close();
        api->DestroyContext(ctx);
        NQApi_Destroy(api);
    }
    // Renders every page once; the number of pages drawn.
    int Pass() {
        int pages = doc ? doc->PageCount() : 0, drawn = 0;
        NQSharedPtr<NQJson> p = NQJsonFactory::CreateObject();
        p->SetDouble("DPI", kDpi);
        for (int i = 0; i < pages; ++i) {
            CCA_Dib dib;
            drawn += api->GetRender()->RenderPage(
                ctx, i, &dib, CCA_GRect(), NQ_RENDER_CONTENT | NQ_RENDER_ANNOTS_MASK, CCA_GRect(), 0, p);
        }
        return drawn;
    }
};

std::vector<std::string> SampleFiles() {
    std::string dir = std::string(ZOD_SAMPLES_DIR) + "/ofd";
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".ofd") out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int RunFile(const std::string& file, int repeat) {
    auto start = std::chrono::steady_clock::now();
    Session s(file);
    int pages = s.Pass();
    double cold = Seconds(start);
    start = std::chrono::steady_clock::now();
    int warmPages = 0;
    for (int i = 0; i < repeat; ++i) warmPages += s.Pass();
    double warm = Seconds(start);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::string name = file.substr(file.find_last_of('/') + 1);
    std::printf(
        "{\"file\": \"%s\", \"pages\": %d, \"cold_pages_per_second\": %.2f, \"warm_pages_per_second\": "
        "%.2f, \"peak_rss_kb\": %ld}\n",
        name.c_str(), pages, cold > 0 ? pages / cold : 0, warm > 0 ? warmPages / warm : 0, ru.ru_maxrss);
    return pages > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--file") == 0)
        return RunFile(argv[2], argc >= 5 && std::strcmp(argv[3], "--repeat") == 0 ? std::atoi(argv[4]) : 3);
    for (const std::string& file : SampleFiles()) {
        std::string name = file.substr(file.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("Render150dpi/" + name).c_str(), [file](benchmark::State& state) {
            Session s(file);
            s.Pass();  // warm the caches
            int64_t pages = 0;
            for (auto _ : state) pages += s.Pass();
            state.counters["pages_per_second"] =
                benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
