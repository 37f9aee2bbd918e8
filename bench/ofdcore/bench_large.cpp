// Phases of a large document in the package model, one file per run: open, every page's size, every page's
// annotations, and parsing every page once (each page's tree let go after it). Prints one JSON line:
//   bench_large FILE [REPEAT]  ->  {"file", "pages", "open_ms", "boxes_ms", "annots_ms", "parse_ms"}
// Times are CPU times of this process, the best of REPEAT runs (default 5): the machines this runs on are
// shared, and CPU time suffers least from that. bench/ofdcore/run.sh feeds it the generated documents.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofd/model.h"

namespace {

double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_large FILE [REPEAT]\n");
        return 2;
    }
    int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ofd::Bytes data;
    std::string error;
    if (!ofd::ReadFile(argv[1], 1ull << 32, data, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    size_t pages = 0;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = CpuMs();
        auto pkg = ofd::Package::Open(data, ofd::Limits{}, &error);
        if (!pkg) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        ofd::Document& doc = *pkg->Doc(0);
        pages = doc.PageCount();
        auto t1 = CpuMs();
        ofd::Box box;
        for (size_t i = 0; i < pages; ++i) doc.PageBox(i, box, &error);
        auto t2 = CpuMs();
        size_t annots = 0;
        for (size_t i = 0; i < pages; ++i) annots += doc.PageAnnotations(doc.PageId(i), &error).size();
        auto t3 = CpuMs();
        size_t objects = 0;
        for (size_t i = 0; i < pages; ++i)
            if (auto pc = doc.ParsePage(i, &error)) objects += pc->objectCount;
        auto t4 = CpuMs();
        if (objects == 0 && annots == static_cast<size_t>(-1)) std::puts("");  // keeps the work observable
        best[0] = std::min(best[0], t1 - t0);
        best[1] = std::min(best[1], t2 - t1);
        best[2] = std::min(best[2], t3 - t2);
        best[3] = std::min(best[3], t4 - t3);
    }
    std::printf(
        "{\"file\": \"%s\", \"pages\": %zu, \"open_ms\": %.2f, \"boxes_ms\": %.2f, \"annots_ms\": %.2f, "
        "\"parse_ms\": %.2f}\n",
        argv[1], pages, best[0], best[1], best[2], best[3]);
    return 0;
}
