// Invoices read per second from each source kind (attached XML, custom tags, printed text only), each
// read being what a batch does per file: open, GetInvoiceData, close. Spreadsheets of 10,000 invoices:
// time and the growth of the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <ravuzudez/nq_util.h>
#include <zodedado/zodedado.h>

#include "made_invoice.h"

namespace {

// One API per process, with the library's logger silenced, plus a text-only invoice file written
// once. The logger is declared before the api, so it is built first and destroyed last, and the
// API never outlives it.
struct Library {
    NQConsoleLogger logger{NQLOG_OFF};
    INQApi* api = nullptr;
    std::string textOnly;  // an invoice with printed text only, made once

    Library() {
        api = NQApi_Create(&logger);
        NQSharedPtr<NQJson> init = NQJsonFactory::CreateObject();
        init->SetString("APIDirPath", ZOD_LIB_DIR);
        init->SetString("PluginDir", ZOD_PLUGIN_DIR);
        api->Init(init);
        // The process id in the file name keeps two runs at once from writing over each other's
        // invoice.
        textOnly = (std::filesystem::temp_directory_path() /
                    ("zod_bench_invoice_" + std::to_string(getpid()) + ".ofd"))
                       .string();
        INQApiContext* ctx = api->NewContext(0);
        std::string error;
        invtest::WriteTextDocument(api->GetDom(), ctx, textOnly, invtest::PlainInvoiceLines(), &error);
        api->DestroyContext(ctx);
    }
    ~Library() {
        std::filesystem::remove(textOnly);
        NQApi_Destroy(api);
    }
};

// A function-local static, so the API is initialised on first use by whichever benchmark runs
// first and torn down when the program ends.
Library& Lib() {
    static Library lib;
    return lib;
}

// One context serves every iteration, and each iteration is a full open, GetInvoiceData and Close.
// The rate counter divides the iteration count by the elapsed time, giving invoices per second.
void ReadInvoices(benchmark::State& state, const std::string& path, const char* expectedSource) {
    INQApi* api = Lib().api;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("sample absent");
        return;
    }
    INQApiContext* ctx = api->NewContext(0);
    for (auto _ : state) {
        if (!api->GetDom()->OpenFromFile(ctx, path.c_str(), nullptr)) {
            state.SkipWithError("cannot open");
            break;
        }
        G_InvoiceInfoData data;
        // Checking the reported source keeps each figure tied to the path it names. A sample that
        // was read from some other source would time the wrong path, so the run stops with an
        // error instead.
        if (!api->GetInvoice()->GetInvoiceData(ctx, data) ||
            data.extention.valueType.str() != expectedSource) {
            state.SkipWithError("not read from the expected source");
            break;
        }
        benchmark::DoNotOptimize(data);
        ctx->Close();
    }
    api->DestroyContext(ctx);
    state.counters["invoices/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadFromAttachment(benchmark::State& state) {
    ReadInvoices(state, std::string(ZOD_SAMPLES_DIR) + "/ofd/SignScaleError.ofd", "attachment");
}
void BM_ReadFromTags(benchmark::State& state) {
    ReadInvoices(state, std::string(ZOD_SAMPLES_DIR) + "/ofd/20240531141733.ofd", "tags");
}
void BM_ReadFromText(benchmark::State& state) { ReadInvoices(state, Lib().textOnly, "text"); }
BENCHMARK(BM_ReadFromAttachment)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFromTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFromText)->Unit(benchmark::kMillisecond);

// The resident high-water mark only ever grows, so two readings show only a new peak, never memory
// that was freed.
long PeakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One spreadsheet of state.range(0) invoices with three goods lines each.
void BM_Spreadsheet(benchmark::State& state) {
    INQApi* api = Lib().api;
    INQApiContext* ctx = api->NewContext(0);
    // The text-only invoice supplies a filled G_InvoiceInfoData that serves as the template row.
    api->GetDom()->OpenFromFile(ctx, Lib().textOnly.c_str(), nullptr);  // the calls need an open document
    G_InvoiceInfoData data;
    api->GetInvoice()->GetInvoiceData(ctx, data);
    // Two copies of the first goods line give each invoice three lines. This needs at least one
    // goods line in the template.
    for (int i = 0; i < 2; ++i) data.goodsInfos.Add(data.goodsInfos[0]);
    std::string path =
        (std::filesystem::temp_directory_path() / ("zod_bench_" + std::to_string(getpid()) + ".xlsx"))
            .string();
    // Taken once before the loop, so the growth is the highest peak over all iterations, not per
    // iteration.
    long before = PeakKB();
    for (auto _ : state) {
        intptr_t book =
            api->GetInvoice()->InvoiceData2Xlsx_Init(ctx, Utf82Unicode(path.c_str()).c_str(), nullptr);
        for (int64_t i = 0; i < state.range(0); ++i)
            api->GetInvoice()->InvoiceData2Xlsx_AddData(ctx, book, data);
        if (!api->GetInvoice()->InvoiceData2Xlsx_Done(ctx, book)) state.SkipWithError(ctx->GetErrorMessage());
    }
    state.counters["peak_growth_MB"] = static_cast<double>(PeakKB() - before) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    // For example, 3 iterations × 10,000 invoices = 30,000 invoices over the elapsed time.
    state.counters["invoices/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
    ctx->Close();
    api->DestroyContext(ctx);
}
// The iteration count is fixed at 3, since every iteration writes a full 10,000-invoice workbook.
BENCHMARK(BM_Spreadsheet)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
