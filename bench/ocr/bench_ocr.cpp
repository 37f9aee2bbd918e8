// OCR speed: A4 pages at 300 dpi full of Chinese or English text, and what an engine costs to start with
// and without the plugin's pool. Peak memory is the process's resident high-water mark.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sys/resource.h>
#include <tesseract/baseapi.h>
#include <zodedado/zodedado.h>

#include <algorithm>
#include <string>

namespace {

NQConsoleLogger g_logger(NQLOG_OFF);

INQApi* Api() {
    static INQApi* api = [] {
        INQApi* a = NQApi_Create(&g_logger);
        NQSharedPtr<NQJson> init = NQJsonFactory::CreateObject();
        init->SetString("APIDirPath", ZOD_LIB_DIR);
        a->Init(init);
        return a;
    }();
    return api;
}

// An A4 page at 300 dpi (2480 x 3508) with `lines` lines of `text` in `font` at 10.5 pt.
CCA_Dib Page(const char* text, const char* font, int lines) {
    const int w = 2480, h = 3508;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 44);
    for (int i = 0; i < lines; ++i) {
        cairo_move_to(cr, 240, 300 + i * 70.0);
        cairo_show_text(cr, text);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    CCA_Dib dib;
    dib.Create(w, h, CA_DIB_32BPP_BGRA);
    for (int y = 0; y < h; ++y)
        std::copy_n(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), w * 4, dib.GetScanline(y));
    cairo_surface_destroy(s);
    return dib;
}

void ReportMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
}

void RecognizePage(benchmark::State& state, const char* text, const char* font, const char* lang) {
    CCA_Dib page = Page(text, font, 44);
    INQApiContext* ctx = Api()->NewContext(0);
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("Language", lang);
    param->SetDouble("DPI", 300);
    size_t chars = 0;
    for (auto _ : state) chars += Api()->GetOcr()->ImageToString(ctx, &page, param).GetLength();
    Api()->DestroyContext(ctx);
    state.SetItemsProcessed(state.iterations());
    state.counters["pages_per_s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes_of_text"] = static_cast<double>(chars) / std::max<int64_t>(1, state.iterations());
    ReportMemory(state);
}

void BM_DenseChinesePage(benchmark::State& state) {
    RecognizePage(state, "电子发票是在购销商品、提供或者接受服务以及从事其他经营活动中，开具收取的收付款凭证。",
                  "Noto Sans CJK SC", "chi_sim+eng");
}
void BM_EnglishPage(benchmark::State& state) {
    RecognizePage(state, "The quick brown fox jumps over the lazy dog while the invoice total is 1,234.50.",
                  "Liberation Serif", "eng");
}

// Without a pool every recognition starts an engine: this is that cost alone.
void BM_EngineStartWithoutPool(benchmark::State& state) {
    for (auto _ : state) {
        tesseract::TessBaseAPI engine;
        engine.Init("/usr/share/tesseract-ocr/5/tessdata", "chi_sim+eng", tesseract::OEM_LSTM_ONLY);
        engine.End();
    }
    ReportMemory(state);
}

// With the plugin's pool: a small recognition after the first one finds its engine waiting.
void BM_SmallImageWithPool(benchmark::State& state) {
    CCA_Dib dib;
    dib.Create(64, 32, CA_DIB_24BPP_BGR);
    std::fill_n(dib.GetBuffer(), dib.GetBufferSize(), 255);
    INQApiContext* ctx = Api()->NewContext(0);
    Api()->GetOcr()->ImageToString(ctx, &dib, nullptr);  // starts the engine once
    for (auto _ : state) benchmark::DoNotOptimize(Api()->GetOcr()->ImageToString(ctx, &dib, nullptr));
    Api()->DestroyContext(ctx);
    ReportMemory(state);
}

BENCHMARK(BM_DenseChinesePage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EnglishPage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EngineStartWithoutPool)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallImageWithPool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
