// Open + parse every page + save to memory, per sample file.
//
// Without arguments (or with Google Benchmark flags) it runs one benchmark per sample in the shared samples
// folder, reporting pages per second. With `--file PATH [--repeat N]` it runs that file N times in this
// process and prints one JSON line {"file", "pages", "seconds", "cpu_seconds", "pages_per_second",
// "peak_rss_kb"}: the form scripts/bench-ofd uses to compare with other readers process by process.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ofd/model.h"

namespace {

// Returns the number of pages handled; -1 when the package does not open.
long OpenParseSave(const ofd::Bytes& data) {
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
    ofd::Bytes out;
    pkg->Save(out, &error);
    benchmark::DoNotOptimize(out.data());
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

int RunFile(const std::string& path, int repeat) {
    ofd::Bytes data;
    std::string error;
    if (!ofd::ReadFile(path, 1ull << 32, data, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long pages = 0;
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    };
    double cpuStart = cpuNow();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) {
        long n = OpenParseSave(data);
        if (n < 0) {
            std::fprintf(stderr, "%s does not open\n", path.c_str());
            return 1;
        }
        pages += n;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpuSeconds = cpuNow() - cpuStart;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    std::string name = path.substr(path.rfind('/') + 1);
    std::printf(
        "{\"file\": \"%s\", \"pages\": %ld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"pages_per_second\": "
        "%.1f, \"peak_rss_kb\": %ld}\n",
        name.c_str(), pages, seconds, cpuSeconds, seconds > 0 ? pages / seconds : 0.0, ru.ru_maxrss);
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
        benchmark::RegisterBenchmark(("OpenParseSave/" + name).c_str(), [data](benchmark::State& state) {
            long pages = 0;
            for (auto _ : state) pages += OpenParseSave(data);
            state.counters["pages/s"] =
                benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                    static_cast<int64_t>(data.size()));
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
