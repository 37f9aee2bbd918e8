// Writing a page's object list (10,000 small text objects held as NQJson) as the `objects` command prints
// it. Time per object, and "peak_bytes_per_object": the heap the writing needs on top of the list.
//   BridgeWhole:     the list through text into one RapidJSON document, then printed (the command until
//                    it wrote objects one at a time).
//   BridgeEach:      each object through text into RapidJSON and printed on its own (the command now).
//   LibraryWriter:   the list printed by the library's own writer (no second model; its number format
//                    differs, see nq_bridge.h).
#include <benchmark/benchmark.h>

#include "counting_heap.h"
#include "json_out.h"
#include "nq_bridge.h"
#include "text_object_json.h"

namespace {

template <typename Write>
void Measure(benchmark::State& state, Write&& write) {
    const int objects = static_cast<int>(state.range(0));
    NQSharedPtr<NQJson> page = zod_bench::PageObjectsJson(objects);
    size_t peak = 0, length = 0;
    for (auto _ : state) {
        size_t before = zod_bench::ResetHeapPeak();
        length = write(page);
        peak = zod_bench::HeapPeak() - before;
    }
    state.counters["peak_bytes_per_object"] = static_cast<double>(peak) / objects;
    state.counters["text_bytes_per_object"] = static_cast<double>(length) / objects;
    state.SetItemsProcessed(state.iterations() * objects);
}

void BM_BridgeWhole(benchmark::State& state) {
    Measure(state, [](const NQSharedPtr<NQJson>& page) {
        zcli::JsonDoc out(rapidjson::kObjectType);
        zcli::JsonAlloc& a = out.GetAllocator();
        zcli::JsonDoc objects = zcli::FromNQJson(page);
        out.AddMember("Objects", zcli::JsonValue(objects, a), a);
        std::string text = zcli::PrettyJson(out) + "\n";
        benchmark::DoNotOptimize(text.data());
        return text.size();
    });
}
BENCHMARK(BM_BridgeWhole)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BridgeEach(benchmark::State& state) {
    Measure(state, [](const NQSharedPtr<NQJson>& page) {
        size_t length = 0;
        for (int i = 0; i < page->Size(); ++i) {
            zcli::JsonDoc object = zcli::FromNQJson(page->At(i));
            std::string text = zcli::PrettyJson(object, 12) + ",\n";
            benchmark::DoNotOptimize(text.data());
            length += text.size();
        }
        return length;
    });
}
BENCHMARK(BM_BridgeEach)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LibraryWriter(benchmark::State& state) {
    Measure(state, [](const NQSharedPtr<NQJson>& page) {
        NQSharedPtr<NQJson> out = NQJsonFactory::CreateObject();
        out->SetMember("Objects", page);
        NQJsonConfig pretty;
        pretty.pretty = true;
        CCA_String text = NQJsonFactory::BuildJsonString(out, &pretty);
        benchmark::DoNotOptimize(text.c_str());
        return static_cast<size_t>(text.GetLength());
    });
}
BENCHMARK(BM_LibraryWriter)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
