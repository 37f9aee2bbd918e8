// Phases of a large document in the package model, one file per run: open, every page's size, every page's
// annotations, and parsing every page once (each page's tree let go after it). Prints one JSON line:
//   bench_large FILE [REPEAT]  ->  {"file", "pages", "open_ms", "boxes_ms", "annots_ms", "parse_ms"}
// Times are the best of REPEAT runs (default 5). bench/ofdcore/run.sh feeds it the generated documents.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofd/model.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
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
        auto t0 = std::chrono::steady_clock::now();
        auto pkg = ofd::Package::Open(data, ofd::Limits{}, &error);
        if (!pkg) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        ofd::Document& doc = *pkg->Doc(0);
        pages = doc.PageCount();
        auto t1 = std::chrono::steady_clock::now();
        ofd::Box box;
        for (size_t i = 0; i < pages; ++i) doc.PageBox(i, box, &error);
        auto t2 = std::chrono::steady_clock::now();
        size_t annots = 0;
        for (size_t i = 0; i < pages; ++i) annots += doc.PageAnnotations(doc.PageId(i), &error).size();
        auto t3 = std::chrono::steady_clock::now();
        size_t objects = 0;
        for (size_t i = 0; i < pages; ++i)
            if (auto pc = doc.ParsePage(i, &error)) objects += pc->objectCount;
        auto t4 = std::chrono::steady_clock::now();
        if (objects == 0 && annots == static_cast<size_t>(-1)) std::puts("");  // keeps the work observable
        best[0] = std::min(best[0], Ms(t0, t1));
        best[1] = std::min(best[1], Ms(t1, t2));
        best[2] = std::min(best[2], Ms(t2, t3));
        best[3] = std::min(best[3], Ms(t3, t4));
    }
    std::printf(
        "{\"file\": \"%s\", \"pages\": %zu, \"open_ms\": %.2f, \"boxes_ms\": %.2f, \"annots_ms\": %.2f, "
        "\"parse_ms\": %.2f}\n",
        argv[1], pages, best[0], best[1], best[2], best[3]);
    return 0;
}
