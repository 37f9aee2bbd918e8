// Page cache of the document model, with the in-memory fake plugin of the tests (no logger installed,
// so the entry log lines cost only the check for a logger).
//   ReopenCachedPage: LoadPage of a closed (cached) page and ClosePage back into the cache; no plugin call.
//   ReopenLoadedPage: LoadPage/ClosePage of a page that stays in use (use counting only).
//   LoadCloseCycle: caching off, so every LoadPage asks the plugin for a new page and ClosePage deletes it.
//   EvictOnClose: a cache full of 10,000 one-object pages; each cycle loads an uncached page and closing it
//     evicts the oldest.
//   TrimFullCache: SetMaxCacheCount(0) on a cache of 10,000 pages (time per evicted page).

#include <benchmark/benchmark.h>

#include "dom/fake_dom.h"

using namespace fake;

namespace {

std::vector<int> Ones(int n) { return std::vector<int>(static_cast<size_t>(n), 1); }

void ReopenCachedPage(benchmark::State& state) {
    Fixture f(Ones(1000));
    for (int i = 0; i < 1000; ++i) {
        f.doc->LoadPage(i);
        f.doc->ClosePage(i);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.doc->LoadPage(i));
        f.doc->ClosePage(i);
        i = (i + 1) % 1000;
    }
    if (f.doc->calls.loadPage != 1000) state.SkipWithError("the plugin was asked again");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReopenCachedPage);

void ReopenLoadedPage(benchmark::State& state) {
    Fixture f(Ones(10));
    f.doc->LoadPage(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.doc->LoadPage(3));
        f.doc->ClosePage(3);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReopenLoadedPage);

void LoadCloseCycle(benchmark::State& state) {
    Fixture f(Ones(1000));
    f.doc->SetMaxCacheCount(0);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.doc->LoadPage(i));
        f.doc->ClosePage(i);
        i = (i + 1) % 1000;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LoadCloseCycle);

constexpr int kCached = 10000;

void EvictOnClose(benchmark::State& state) {
    // Twice as many pages as the cache holds: the page loaded next is never cached, so each close evicts.
    Fixture f(Ones(2 * kCached));
    f.doc->SetMaxCacheCount(kCached);
    for (int i = 0; i < kCached; ++i) {
        f.doc->LoadPage(i);
        f.doc->ClosePage(i);
    }
    int next = kCached;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.doc->LoadPage(next));
        f.doc->ClosePage(next);
        next = (next + 1) % (2 * kCached);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvictOnClose);

void TrimFullCache(benchmark::State& state) {
    Fixture f(Ones(kCached));
    for (auto _ : state) {
        state.PauseTiming();
        f.doc->SetMaxCacheCount(kCached);
        for (int i = 0; i < kCached; ++i) {
            f.doc->LoadPage(i);
            f.doc->ClosePage(i);
        }
        state.ResumeTiming();
        f.doc->SetMaxCacheCount(0);
    }
    state.SetItemsProcessed(state.iterations() * kCached);
}
BENCHMARK(TrimFullCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
