// Heap bytes per page object of the JSON form the core component gives a text object.
// "bytes_per_object" is what a page's object list costs in memory while it is held as JSON; the aim is a
// small multiple of the object's own size, under 1 KB. "peak_bytes_per_object" adds what building it
// needs on the way (the handles of the builder, grown blocks not yet freed).
#include <benchmark/benchmark.h>

#include "counting_heap.h"
#include "text_object_json.h"

namespace {

void BM_TextObjectJsonBytes(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    size_t bytes = 0, peak = 0;
    for (auto _ : state) {
        size_t before = zod_bench::ResetHeapPeak();
        NQSharedPtr<NQJson> page = zod_bench::PageObjectsJson(objects);
        bytes = zod_bench::HeapBytes() - before;
        peak = zod_bench::HeapPeak() - before;
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["bytes_per_object"] = static_cast<double>(bytes) / objects;
    state.counters["peak_bytes_per_object"] = static_cast<double>(peak) / objects;
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_TextObjectJsonBytes)->Arg(10000);

// Reading every member back (the typed reads and the handles a reader asks for).
void BM_TextObjectJsonRead(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    NQSharedPtr<NQJson> page = zod_bench::PageObjectsJson(objects);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < page->Size(); ++i) {
            NQSharedPtr<NQJson> o = page->At(i);
            sum += o->GetUInt("ID") + o->GetDouble("Size") + o->GetString("Text").GetLength();
            sum += o->GetMember("Boundary")->GetFloat("Right");
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_TextObjectJsonRead)->Arg(10000);

// The list written as text, compact.
void BM_TextObjectJsonWrite(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    NQSharedPtr<NQJson> page = zod_bench::PageObjectsJson(objects);
    size_t length = 0;
    for (auto _ : state) {
        CCA_String text = NQJsonFactory::BuildJsonString(page);
        length = static_cast<size_t>(text.GetLength());
        benchmark::DoNotOptimize(text.c_str());
    }
    state.counters["text_bytes_per_object"] = static_cast<double>(length) / objects;
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_TextObjectJsonWrite)->Arg(10000);

}  // namespace
