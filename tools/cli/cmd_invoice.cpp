// invoice FILE... [--xml] [--xlsx OUT] [--check]: the invoice data of e-invoices, one line (or JSON
// object, or XML document) per file; invoice merge FILE... -o OUT [--per-page N]: invoices on A4 sheets.
#include <zodedado/g_invoice.h>
#include <zodedado/nq_invoice.h>
#include <zodedado/nq_invoice_check.h>
#include <ravuzudez/nq_util.h>

#include <cstdio>
#include <optional>

#include "commands.h"
#include "host.h"
#include "jobs.h"
#include "nq_bridge.h"
#include "safe_name.h"

namespace zcli {
namespace {

// Holds the options of both subcommands: files, xml, check and xlsx belong to "invoice", while
// mergeFiles, output and perPage belong to "invoice merge". CLI11 fills the fields through
// references taken when the command is added.
struct InvoiceOptions {
    std::vector<std::string> files;
    bool xml = false, check = false;
    std::string xlsx;
    // merge
    std::vector<std::string> mergeFiles;
    std::string output;
    int perPage = 1;
};

// Holds the outcome for one file. isInvoice is set once IsInvoice has answered. read is true only
// when the data was extracted, and only then is data engaged. check holds the value CheckInvoice
// returned, and error holds the message for a file that was not read.
struct FileResult {
    bool isInvoice = false, read = false;
    std::string error;
    std::optional<G_InvoiceInfoData> data;
    int32_t check = 0;
    std::string xml;
};

// Throws instead of returning null, so every caller can dereference the result directly.
INQApiInvoice* InvoiceFamily(Host& host) {
    INQApiInvoice* family = host.Api()->GetInvoice();
    if (!family) throw Failure("the invoice interface is not available");
    return family;
}

// Returns valueType only when the extension's name equals NQ_INVOICE_SOURCE_NAME; otherwise
// returns an empty string, which leaves the text line's last column blank.
std::string SourceOf(const G_InvoiceInfoData& d) {
    return ToStd(d.extention.name) == NQ_INVOICE_SOURCE_NAME ? ToStd(d.extention.valueType) : "";
}

// Rounds to two decimals, for example 1234.5 gives "1234.50".
std::string Amount(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

// Leaves the document open in ctx, and the caller closes it. Exceptions from Open or InvoiceFamily
// propagate to the caller. Extraction stops at the first failure, and r.read stays false.
FileResult ReadOne(Context& ctx, Host& host, const std::string& file, const InvoiceOptions& opt) {
    FileResult r;
    ctx.Open(file);
    INQApiInvoice* family = InvoiceFamily(host);
    r.isInvoice = family->IsInvoice(ctx.Get());
    if (!r.isInvoice) {
        const char* msg = ctx.Get()->GetErrorMessage();
        // The library's message is used only when the error code reports a failure and the message
        // is non-empty. For example, a plain PDF that opens without error yields "not an invoice".
        r.error = NQFailed(ctx.Get()->GetErrorCode()) && msg && *msg ? msg : "not an invoice";
        return r;
    }
    G_InvoiceInfoData data;
    if (!family->GetInvoiceData(ctx.Get(), data)) {
        r.error = ctx.Get()->GetErrorMessage();
        return r;
    }
    ctx.FlushWarnings();  // fields where the structured data and the page disagree
    r.read = true;
    // Runs under --json as well as --check, because every JSON item carries a "Check" member.
    if (opt.check || host.Options().json) r.check = family->CheckInvoice(ctx.Get(), data);
    if (opt.xml) r.xml = ToStd(family->InvoiceDataToXml(ctx.Get(), data));
    // The data is moved in last, so data is engaged exactly when read is true.
    r.data = std::move(data);
    return r;
}

// Requires r.read. Builds one tab-separated line: file, invoice number, issue date, seller, total,
// source. With --check it appends, for example, "\tcheck=0x5" when r.check is 5.
std::string TextLine(const std::string& file, const FileResult& r, bool check) {
    const G_InvoiceInfoData& d = *r.data;
    std::string line = Printable(file) + "\t" + Printable(ToStd(d.invoiceNo)) + "\t" +
                       Printable(ToStd(d.issueDate)) + "\t" + Printable(ToStd(d.seller.name)) + "\t" +
                       Amount(d.taxInclusiveTotalAmount) + "\t" + SourceOf(d);
    if (check) {
        char flags[32];
        std::snprintf(flags, sizeof flags, "\tcheck=0x%x", static_cast<unsigned>(r.check));
        line += flags;
    }
    return line + "\n";
}

// The caller passes last for the final file, so only that item omits the trailing comma. The items
// then form a valid array between the "[" and "]" written around the batch.
std::string JsonItem(const std::string& file, const FileResult& r, bool last) {
    JsonDoc item(rapidjson::kObjectType);
    JsonAlloc& a = item.GetAllocator();
    item.AddMember("File", JsonString(file, a), a);
    item.AddMember("IsInvoice", r.isInvoice, a);
    if (r.read) {
        G_InvoiceInfoData copy = *r.data;
        item.AddMember("Source", JsonString(SourceOf(copy), a), a);
        JsonDoc invoice = FromNQJson(copy.ToJson());
        // The two-argument JsonValue constructor deep-copies invoice into item's allocator. This
        // is needed because invoice is a local document that is destroyed on return.
        JsonValue value(invoice, a);
        item.AddMember("Invoice", value, a);
        item.AddMember("Check", r.check, a);
    } else {
        item.AddMember("Error", JsonString(r.error, a), a);
    }
    return PrettyJson(item, 2) + (last ? "\n" : ",\n");
}

// Runs after the parallel batch on its own Context. The spreadsheet calls need a context holding
// an open document.
void WriteSpreadsheet(Host& host, const InvoiceOptions& opt, const std::vector<FileResult>& results) {
    // The spreadsheet calls go through a context holding a document: the first invoice read.
    size_t first = results.size();
    // Stops at the first read file. For results read = [false, true, true], first becomes 1.
    for (size_t i = 0; i < results.size() && first == results.size(); ++i)
        if (results[i].read) first = i;
    if (first == results.size())
        throw Failure("no invoice was read: spreadsheet " + opt.xlsx + " not written");
    Context ctx(host);
    ctx.Open(opt.files[first]);
    INQApiInvoice* family = InvoiceFamily(host);
    // Returns a handle that is 0 on failure. The output path is converted from UTF-8 to the
    // library's wide string.
    intptr_t book = family->InvoiceData2Xlsx_Init(ctx.Get(), Utf82Unicode(opt.xlsx.c_str()).c_str(), nullptr);
    if (!book) ctx.Fail("cannot start spreadsheet " + opt.xlsx);
    for (size_t i = 0; i < results.size(); ++i) {
        // Skips unread files, so the sheet lists only invoices whose data was extracted. Each
        // row's "File" parameter comes from the same index i.
        if (!results[i].read) continue;
        NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
        param->SetString("File", opt.files[i].c_str());
        if (!family->InvoiceData2Xlsx_AddData(ctx.Get(), book, *results[i].data, param)) {
            // Done is called before reporting the failure, so the handle opened by Init is closed.
            family->InvoiceData2Xlsx_Done(ctx.Get(), book);
            ctx.Fail("cannot add to spreadsheet " + opt.xlsx);
        }
    }
    // Done produces the file, so its result decides whether the spreadsheet was written.
    if (!family->InvoiceData2Xlsx_Done(ctx.Get(), book)) ctx.Fail("cannot write spreadsheet " + opt.xlsx);
}

int RunInvoice(Host& host, const InvoiceOptions& opt) {
    // All argument checks happen before any file is opened or any output is written.
    if (opt.files.empty()) throw UsageError("invoice: at least one FILE is needed");
    const bool json = host.Options().json;
    if (json && opt.xml) throw UsageError("invoice: --json and --xml exclude each other");
    Console& console = host.Out();
    // Holds one slot per file. Each worker writes only results[i], so the workers need no lock.
    std::vector<FileResult> results(opt.files.size());
    console.BeginBatch(opt.files.size());
    if (json) console.Out("[\n");
    // Each worker gets its own Context from the factory lambda. The per-file lambda receives that
    // Context and the index of the file.
    RunParallel(
        opt.files.size(), WorkerCount(host.Options().jobs, opt.files.size()),
        [&] { return std::make_unique<Context>(host); },
        [&](std::unique_ptr<Context>& ctx, size_t i) {
            FileResult& r = results[i];
            try {
                r = ReadOne(*ctx, host, opt.files[i], opt);
                ctx->Close();
            } catch (const Failure& f) {
                // After a Failure the worker's Context is replaced by a fresh one. The file's slot
                // records the described error.
                ctx = std::make_unique<Context>(host);
                r.error = DescribeFailure(f.what(), f.Code());
            }
            // An unread file is reported to the host. In text and XML modes it prints nothing; in
            // JSON it still yields an item with "Error".
            if (!r.read) host.Report(opt.files[i] + ": " + r.error);
            console.FileDone();
            std::string text;
            if (json)
                text = JsonItem(opt.files[i], r, i + 1 == opt.files.size());
            else if (r.read)
                text = opt.xml ? r.xml + "\n" : TextLine(opt.files[i], r, opt.check);
            console.Submit(i, std::move(text));
        });
    if (json) console.Out("]\n");
    console.EndBatch();
    // The spreadsheet is attempted even when some files failed, and it uses only the files that
    // were read.
    if (!opt.xlsx.empty()) WriteSpreadsheet(host, opt, results);
    // Any unread file makes the whole run fail, even though the other files were printed.
    for (const FileResult& r : results)
        if (!r.read) return kExitFailed;
    return kExitOk;
}

int RunInvoiceMerge(Host& host, const InvoiceOptions& opt) {
    // Any other value is rejected before the library is called.
    if (opt.perPage != 1 && opt.perPage != 2 && opt.perPage != 4)
        throw UsageError("--per-page must be 1, 2 or 4");
    Context ctx(host);
    CCA_ArrayTemplate<CCA_WString> sources;
    for (const std::string& f : opt.mergeFiles) sources.Add(Utf82Unicode(f.c_str()));
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetInt("PerPage", opt.perPage);
    // The result is the number of invoices placed, and zero or less counts as failure.
    intptr_t placed = InvoiceFamily(host)->MergeInvoices(ctx.Get(), sources,
                                                         Utf82Unicode(opt.output.c_str()).c_str(), param);
    ctx.FlushWarnings();
    if (placed <= 0) ctx.Fail("cannot merge the invoices");
    if (!host.Options().json)
        host.Out().Out(std::to_string(placed) + " invoice(s) written to " + Printable(opt.output) + "\n");
    else
        host.Out().Out("{\"Output\": \"" + Printable(opt.output) +
                       "\", \"Invoices\": " + std::to_string(placed) + "}\n");
    // Partial success is still a failure. For example, five inputs with four placed returns
    // kExitFailed, although the output was written and reported.
    return placed == static_cast<intptr_t>(opt.mergeFiles.size()) ? kExitOk : kExitFailed;
}

}  // namespace

void AddInvoiceCommand(CLI::App& app, Runner* chosen) {
    // The options live in a shared_ptr captured by the callbacks, so they outlive this function
    // and survive until the chosen runner executes.
    auto opt = std::make_shared<InvoiceOptions>();
    CLI::App* cmd = app.add_subcommand("invoice", "Read, check and export the data of e-invoices");
    cmd->add_option("FILE", opt->files, "Invoices to read (worked on in parallel, see --jobs)");
    cmd->add_flag("--xml", opt->xml, "Print each invoice as its eInvoice XML document");
    cmd->add_option("--xlsx", opt->xlsx, "Also write a spreadsheet of the invoices and their goods lines");
    cmd->add_flag("--check", opt->check, "Check sums, amount in words, tax IDs, dates and page agreement");
    // Allows at most one subcommand, so plain "invoice FILE..." is accepted without "merge".
    cmd->require_subcommand(0, 1);
    CLI::App* merge = cmd->add_subcommand("merge", "Put several invoices on A4 pages for printing");
    merge->add_option("FILE", opt->mergeFiles, "Invoices to merge, in order")->required();
    merge->add_option("-o,--output", opt->output, "The merged OFD file")->required();
    merge->add_option("--per-page", opt->perPage, "Invoices per page: 1, 2 or 4")->capture_default_str();
    // Runs after parsing. merge->parsed() decides which runner is stored in *chosen for the host
    // to call later.
    cmd->callback([opt, chosen, merge] {
        if (merge->parsed())
            *chosen = [opt](Host& host) { return RunInvoiceMerge(host, *opt); };
        else
            *chosen = [opt](Host& host) { return RunInvoice(host, *opt); };
    });
}

}  // namespace zcli
