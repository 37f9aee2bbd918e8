// Open + parse every page (the work a reader does), and the same followed by a save to memory, per sample.
//
// Without arguments (or with Google Benchmark flags) it runs two benchmarks per sample in the shared samples
// folder (OpenParse/ and OpenParseSave/), reporting pages per second. With `--file PATH [--repeat N]` it
// runs that file N times each way in this process, timing every pass in CPU time, and prints one JSON line
// {"file", "pages", "parse_ms", "parse_save_ms", "peak_rss_kb"} where the times are the median of the N
// passes: the form scripts/bench-ofd uses to compare with other readers process by process.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ofd/model.h"

namespace {

// Returns the number of pages handled; -1 when the package does not open. Saves to memory when `save`.
long OpenParse(const ofd::Bytes& data, bool save) {
    std::string error;
    auto pkg = ofd::Package::Open(data, ofd::Limits{}, &error);
    if (!pkg) return -1;
    long pages = 0;
    for (int d = 0; d < pkg->DocumentCount(); ++d) {
        ofd::Document& doc = *pkg->Doc(d);
        for (size_t i = 0; i < doc.PageCount(); ++i) {
            auto pc = doc.ParsePage(i, &error);
            benchmark::DoNotOptimize(pc);
            ++pages;
        }
    }
    if (save) {
        ofd::Bytes out;
        pkg->Save(out, &error);
        benchmark::DoNotOptimize(out.data());
    }
    return pages;
}

std::vector<std::string> SampleFiles(const std::string& dir) {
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

double CpuSecondsNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Median CPU milliseconds of `repeat` passes; -1 when the package does not open. The median keeps one
// pass disturbed by the other work on a shared machine from moving the figure.
double MedianPassMs(const ofd::Bytes& data, int repeat, bool save, long* pages) {
    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        double start = CpuSecondsNow();
        long n = OpenParse(data, save);
        ms.push_back((CpuSecondsNow() - start) * 1000.0);
        if (n < 0) return -1;
        *pages = n;
    }
    std::sort(ms.begin(), ms.end());
    size_t mid = ms.size() / 2;
    return ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
}

int RunFile(const std::string& path, int repeat) {
    ofd::Bytes data;
    std::string error;
    if (!ofd::ReadFile(path, 1ull << 32, data, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long pages = 0;
    double parseMs = MedianPassMs(data, repeat, false, &pages);
    double parseSaveMs = parseMs < 0 ? -1 : MedianPassMs(data, repeat, true, &pages);
    if (parseSaveMs < 0) {
        std::fprintf(stderr, "%s does not open\n", path.c_str());
        return 1;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::string name = path.substr(path.rfind('/') + 1);
    std::printf("{\"file\": \"%s\", \"pages\": %ld, \"parse_ms\": %.4f, \"parse_save_ms\": %.4f, \"peak_rss_kb\": %ld}\n",
                name.c_str(), pages, parseMs, parseSaveMs, ru.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            int repeat = 1;
            for (int k = 1; k + 1 < argc; ++k)
                if (std::strcmp(argv[k], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[k + 1]));
            return RunFile(argv[i + 1], repeat);
        }
    std::vector<ofd::Bytes> keep;
    for (const std::string& path : SampleFiles(std::string(ZOD_SAMPLES_DIR) + "/ofd")) {
        ofd::Bytes data;
        std::string error;
        if (!ofd::ReadFile(path, 1ull << 32, data, &error)) continue;
        std::string name = path.substr(path.rfind('/') + 1);
        for (bool save : {false, true}) {
            std::string label = (save ? "OpenParseSave/" : "OpenParse/") + name;
            benchmark::RegisterBenchmark(label.c_str(), [data, save](benchmark::State& state) {
                long pages = 0;
                for (auto _ : state) pages += OpenParse(data, save);
                state.counters["pages/s"] =
                    benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                        static_cast<int64_t>(data.size()));
            })->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
