// ocr FILE... [--pages LIST] [--lang L]: recognise the text of images and of OFD pages; --searchable -o OUT
// writes a copy of a scanned OFD whose pages carry their recognised words as invisible, selectable text.
#include <zodedado/zodedado.h>

#include "args.h"
#include "commands.h"
#include "host.h"
#include "jobs.h"

namespace zcli {
namespace {

// lang defaults to "chi_sim+eng". dpi defaults to 300 and is limited by the command line to the
// range 50 to 1200.
struct OcrOptions {
    std::vector<std::string> files;
    std::string pages;
    std::string lang = "chi_sim+eng";
    int dpi = 300;
    bool searchable = false;
    std::string output;
};

// Every recognition request starts from this object. Callers then add Pages, DPI, Frame,
// Searchable or Output as their case needs.
NQSharedPtr<NQJson> BaseParam(const OcrOptions& opt) {
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("Language", opt.lang.c_str());
    return param;
}

// Takes the message and code from the context's last error and throws. Because it is noreturn,
// code after an "if (!result)" check can rely on result being set.
[[noreturn]] void FailWith(Context& ctx, const std::string& file) {
    INQApiContext* c = ctx.Get();
    throw Failure(file + ": " + c->GetErrorMessage(), c->GetErrorCode());
}

// The page form the command prints: {"Page", "Text", "Lines": [{"Text", "Box", "Confidence"}]}.
NQSharedPtr<NQJson> PageEntry(int page, const NQSharedPtr<NQJson>& result) {
    NQSharedPtr<NQJson> entry = NQJsonFactory::CreateObject();
    entry->SetInt("Page", page);
    entry->SetString("Text", result->GetString("Text", "").c_str());
    NQSharedPtr<NQJson> lines = entry->AddArray("Lines");
    NQSharedPtr<NQJson> found = result->GetMember("Lines");
    // A result without "Lines" gives an empty array. Missing Text defaults to "", missing
    // Confidence defaults to 0, and Box is copied as found.
    for (int i = 0; found && i < found->Size(); ++i) {
        NQSharedPtr<NQJson> line = found->At(i);
        NQSharedPtr<NQJson> out = lines->AppendObject();
        out->SetString("Text", line->GetString("Text", "").c_str());
        out->SetMember("Box", line->GetMember("Box"));
        out->SetDouble("Confidence", line->GetDouble("Confidence", 0));
    }
    return entry;
}

// Decides by the library's detected document type, compared against NQDOC_OFD.
bool IsOfd(Host& host, const std::string& file) { return host.Api()->GetDocType(file.c_str()) == NQDOC_OFD; }

// Recognises one file; returns its pages in the printed form.
NQSharedPtr<NQJson> RecognizeFile(Host& host, Context& ctx, const OcrOptions& opt, const std::string& file) {
    INQApiOcr* ocr = host.Api()->GetOcr();
    NQSharedPtr<NQJson> pages = NQJsonFactory::CreateArray();
    NQSharedPtr<NQJson> param = BaseParam(opt);
    if (IsOfd(host, file)) {
        // The document is opened only to count its pages, then closed; recognition itself is given
        // the path.
        int count = ctx.Open(file)->PageCount();
        ctx.Close();
        NQSharedPtr<NQJson> list = param->AddArray("Pages");
        if (!opt.pages.empty())
            for (int index : ParsePageList(opt.pages, count)) list->AppendInt(index + 1);
        param->SetDouble("DPI", opt.dpi);
        NQSharedPtr<NQJson> result = ocr->ImageToJson(ctx.Get(), file.c_str(), param);
        if (!result) FailWith(ctx, file);
        NQSharedPtr<NQJson> found = result->GetMember("Pages");
        for (int i = 0; found && i < found->Size(); ++i)
            pages->AppendValue(PageEntry(found->At(i)->GetInt("Page", i + 1), found->At(i)));
        return pages;
    }
    // An image: its pages are the frames of a multi-page TIFF, counted by the first recognition.
    NQSharedPtr<NQJson> first = ocr->ImageToJson(ctx.Get(), file.c_str(), param);
    if (!first) FailWith(ctx, file);
    // Clamped to at least 1, so a missing or zero FrameCount still yields one page.
    int frames = std::max(1, first->GetInt("FrameCount", 1));
    std::vector<int> chosen;
    if (opt.pages.empty()) {
        for (int i = 0; i < frames; ++i) chosen.push_back(i);
    } else {
        chosen = ParsePageList(opt.pages, frames);
    }
    for (int frame : chosen) {
        NQSharedPtr<NQJson> result = first;
        // Frame 0 is not recognised twice. Other frames set "Frame" on the same param, and each
        // setting overwrites the previous one. The first recognition runs even when frame 0 is not
        // chosen, because it supplies the frame count.
        if (frame != 0) {
            param->SetInt("Frame", frame);
            result = ocr->ImageToJson(ctx.Get(), file.c_str(), param);
            if (!result) FailWith(ctx, file);
        }
        // Frames are 0-based, so frame 2 is printed as page 3.
        pages->AppendValue(PageEntry(frame + 1, result));
    }
    return pages;
}

int RunSearchable(Host& host, const OcrOptions& opt) {
    if (opt.files.size() != 1) throw UsageError("--searchable takes one OFD file");
    if (opt.output.empty()) throw UsageError("--searchable needs -o OUT");
    const std::string& file = opt.files[0];
    // Rejected before any Context is created.
    if (!IsOfd(host, file)) throw Failure(file + ": --searchable works on OFD documents");
    Context ctx(host);
    // The page count is needed only to validate and convert --pages.
    int count = ctx.Open(file)->PageCount();
    ctx.Close();
    NQSharedPtr<NQJson> param = BaseParam(opt);
    NQSharedPtr<NQJson> list = param->AddArray("Pages");
    if (!opt.pages.empty())
        for (int index : ParsePageList(opt.pages, count)) list->AppendInt(index + 1);
    param->SetDouble("DPI", opt.dpi);
    param->SetBool("Searchable", true);
    // The library writes the copy itself; a temporary sibling keeps a failed run from leaving half a file.
    std::filesystem::path temp = TempSibling(opt.output);
    RemoveOnExit cleanup{temp};
    param->SetString("Output", temp.string().c_str());
    NQSharedPtr<NQJson> result = host.Api()->GetOcr()->ImageToJson(ctx.Get(), file.c_str(), param);
    if (!result) FailWith(ctx, file);
    // The rename runs only after recognition succeeded, so opt.output never holds half a file.
    // This overload of std::filesystem::rename throws filesystem_error on failure.
    std::filesystem::rename(temp, opt.output);
    NQSharedPtr<NQJson> pages = result->GetMember("Pages");
    // Counts the entries of the returned "Pages" array, and counts 0 if it is absent.
    int recognised = pages ? pages->Size() : 0;
    if (host.Options().json) {
        NQSharedPtr<NQJson> out = NQJsonFactory::CreateObject();
        out->SetString("File", file.c_str());
        out->SetString("Output", opt.output.c_str());
        out->SetInt("PagesRecognised", recognised);
        NQJsonConfig pretty;
        pretty.pretty = true;
        host.Out().Out(std::string(NQJsonFactory::BuildJsonString(out, &pretty).c_str()) + "\n");
    } else if (host.Options().verbosity >= 0) {
        host.Out().Out(opt.output + ": " + std::to_string(recognised) + " page(s) recognised and made searchable\n");
    }
    return kExitOk;
}

int RunOcr(Host& host, const OcrOptions& opt) {
    // The page list syntax is checked once, before any file is opened, because the same list
    // applies to every file.
    if (!opt.pages.empty()) CheckPageListSyntax(opt.pages);
    if (opt.searchable) return RunSearchable(host, opt);
    if (!opt.output.empty()) throw UsageError("-o goes with --searchable");
    const bool json = host.Options().json;
    Console& console = host.Out();
    // Uses char rather than vector<bool>, whose bit-packed elements are not separate objects. This
    // lets workers set their own entries concurrently.
    std::vector<char> failed(opt.files.size(), 0);
    NQJsonConfig pretty;
    pretty.pretty = true;

    console.BeginBatch(opt.files.size());
    if (json) console.Out("[\n");
    RunParallel(
        opt.files.size(), WorkerCount(host.Options().jobs, opt.files.size()),
        [&] { return std::make_unique<Context>(host); },
        [&](std::unique_ptr<Context>& ctx, size_t i) {
            const std::string& file = opt.files[i];
            NQSharedPtr<NQJson> entry = NQJsonFactory::CreateObject();
            entry->SetString("File", file.c_str());
            std::string text;
            try {
                NQSharedPtr<NQJson> pages = RecognizeFile(host, *ctx, opt, file);
                entry->SetMember("Pages", pages);
                for (int p = 0; p < pages->Size(); ++p) {
                    // Pages are joined by a form feed, and each non-empty page ends in a newline.
                    // For example, "A" and "B\n" give "A\n\fB\n".
                    if (p) text += "\f";
                    std::string page = pages->At(p)->GetString("Text", "").c_str();
                    text += page + (page.empty() || page.back() == '\n' ? "" : "\n");
                }
            } catch (const Failure& f) {
                // A fresh Context replaces the one that failed. The entry keeps "Error", and the
                // failure is reported through the host.
                ctx = std::make_unique<Context>(host);
                failed[i] = 1;
                entry->SetString("Error", f.what());
                host.Report(DescribeFailure(f.what(), f.Code()));
            }
            console.FileDone();
            if (json) {
                // Every item but the last ends with a comma, so the items form an array between
                // the brackets.
                text = std::string(NQJsonFactory::BuildJsonString(entry, &pretty).c_str()) +
                       (i + 1 < opt.files.size() ? ",\n" : "\n");
            } else if (failed[i]) {
                text.clear();
            } else if (opt.files.size() > 1) {
                // The "== file" header appears only when several files are given, which separates
                // their texts.
                text = "== " + file + "\n" + text;
            }
            console.Submit(i, std::move(text));
        });
    if (json) console.Out("]\n");
    console.EndBatch();
    // Any failed file makes the run fail, although the other files were printed.
    for (char f : failed)
        if (f) return kExitFailed;
    return kExitOk;
}

}  // namespace

void AddOcrCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<OcrOptions>();
    CLI::App* cmd = app.add_subcommand("ocr", "Recognise the text of images and scanned OFD pages");
    cmd->add_option("FILE", opt->files, "Images or OFD documents (worked on in parallel, see --jobs)")->required();
    cmd->add_option("--pages", opt->pages, "Pages (OFD) or frames (TIFF), numbered from 1 (default all)");
    cmd->add_option("--lang", opt->lang, "Tesseract languages joined by '+' (default chi_sim+eng)");
    // Values outside 50 to 1200 are rejected while the arguments are parsed.
    cmd->add_option("--dpi", opt->dpi, "Resolution at which OFD pages are drawn for recognition (default 300)")
        ->check(CLI::Range(50, 1200));
    cmd->add_flag("--searchable", opt->searchable,
                  "Write a copy of a scanned OFD with its recognised words as invisible text (needs -o)");
    cmd->add_option("-o,--output", opt->output, "Output file of --searchable");
    // The options are captured by shared_ptr and read only when the host runs the stored runner.
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunOcr(host, *opt); }; });
}

}  // namespace zcli
