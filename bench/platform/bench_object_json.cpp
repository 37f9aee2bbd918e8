// Heap bytes per page object of the JSON form the core component gives a text object (the members of
// its ToJson: type, ids, two rectangles, style, font and one text code). "bytes_per_object" is what a
// page's object list costs in memory while it is held as JSON; the aim is a small multiple of the
// object's own size, under 1 KB.
#include <benchmark/benchmark.h>

#include <atomic>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <vector>

#include <ravuzudez/nq_json.h>

namespace {

std::atomic<size_t> g_allocated{0};

NQSharedPtr<NQJson> TextObjectJson(unsigned id) {
    NQSharedPtr<NQJson> j = NQJsonFactory::CreateObject();
    j->SetString("Type", "Text");
    j->SetUInt("ID", id);
    j->SetMember("Boundary", NQJsonHelper::FromRectF(CCA_GRect(10, 20, 110, 30)));
    j->SetMember("Bounds", NQJsonHelper::FromRectF(CCA_GRect(10, 20, 110, 30)));
    j->SetDouble("LineWidth", 0.353);
    j->SetInt("Alpha", 255);
    j->SetBool("Visible", true);
    j->SetBool("Fill", true);
    j->SetBool("Stroke", false);
    j->SetUInt("Font", 5);
    j->SetString("FontName", "SimSun");
    j->SetDouble("Size", 3.175);
    j->SetInt("Weight", 400);
    j->SetBool("Italic", false);
    NQSharedPtr<NQJson> codes = j->AddArray("TextCodes");
    NQSharedPtr<NQJson> c = codes->AppendObject();
    c->SetDouble("X", 0);
    c->SetDouble("Y", 2.5);
    c->SetString("Text", "Hi");
    c->AddArray("DeltaX");
    c->AddArray("DeltaY");
    j->SetString("Text", "Hi");
    return j;
}

void BM_TextObjectJsonBytes(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        size_t before = g_allocated.load();
        NQSharedPtr<NQJson> page = NQJsonFactory::CreateArray();
        for (int i = 0; i < objects; ++i) page->AppendValue(TextObjectJson(static_cast<unsigned>(i)));
        bytes = g_allocated.load() - before;
        benchmark::DoNotOptimize(page.get());
    }
    state.counters["bytes_per_object"] = static_cast<double>(bytes) / objects;
    state.SetItemsProcessed(state.iterations() * objects);
}
BENCHMARK(BM_TextObjectJsonBytes)->Arg(10000);

}  // namespace

// Keeps the bytes the program holds on the heap (as the allocator hands them out, rounding included).
void* operator new(size_t size) {
    if (void* p = std::malloc(size ? size : 1)) {
        g_allocated += malloc_usable_size(p);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    if (p) g_allocated -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
