// render FILE: draws pages to PNG or JPEG files through the rendering family, pages in parallel (one
// document context per worker).
#include <zodedado/ig_package.h>
#include <zodedado/nq_render.h>

#include <cmath>

#include "args.h"
#include "bitmap_file.h"
#include "commands.h"
#include "host.h"
#include "jobs.h"
#include "nq_bridge.h"

namespace zcli {
namespace {

struct RenderOptions {
    std::string file;
    std::string pages;
    double dpi = 150;
    std::string format = "png";
    std::string out;
};

// OUT with "%d" replaced by the 1-based page number; "%%" is a percent sign, and any other "%" is refused
// (the pattern is never handed to a printf-style function).
std::string OutputName(const std::string& pattern, int page) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
        } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            out += std::to_string(page), ++i;
        } else if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%', ++i;
        } else {
            throw UsageError("OUT may hold only %d (the page number) and %%: " + pattern);
        }
    }
    return out;
}

int RunRender(Host& host, const RenderOptions& opt) {
    if (!opt.pages.empty()) CheckPageListSyntax(opt.pages);
    OutputName(opt.out, 1);  // checks the pattern before anything is opened
    const bool numbered = opt.out.find("%d") != std::string::npos;
    std::vector<int> pages;
    {
        Context probe(host);
        int count = probe.Open(opt.file)->PageCount();
        if (opt.pages.empty())
            for (int i = 0; i < count; ++i) pages.push_back(i);
        else
            pages = ParsePageList(opt.pages, count);
        probe.FlushWarnings();
    }
    if (pages.size() > 1 && !numbered) throw UsageError("OUT needs %d when more than one page is drawn");
    const BitmapFormat format = opt.format == "jpeg" ? BitmapFormat::Jpeg : BitmapFormat::Png;
    const bool json = host.Options().json;
    Console& console = host.Out();
    std::vector<char> failed(pages.size(), 0);
    std::vector<std::string> entries(pages.size());
    console.BeginBatch(1);
    unsigned workers = WorkerCount(host.Options().jobs, pages.size());
    RunParallel(
        pages.size(), workers,
        [&] {
            auto ctx = std::make_unique<Context>(host);
            ctx->Open(opt.file);
            return ctx;
        },
        [&](std::unique_ptr<Context>& ctx, size_t i) {
            int page = pages[i];
            std::string path = OutputName(opt.out, page + 1);
            std::string text;
            try {
                NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
                param->SetDouble("DPI", opt.dpi);
                CCA_Dib dib;
                if (!host.Api()->GetRender()->RenderPage(ctx->Get(), page, &dib, CCA_GRect(),
                                                         NQ_RENDER_CONTENT | NQ_RENDER_ANNOTS_MASK,
                                                         CCA_GRect(), 0, param))
                    ctx->Fail("Render page " + std::to_string(page + 1));
                WriteBitmap(dib, format, path);
                ctx->FlushWarnings();
                if (json) {
                    JsonDoc o(rapidjson::kObjectType);
                    JsonAlloc& a = o.GetAllocator();
                    o.AddMember("Page", page + 1, a);
                    o.AddMember("File", JsonString(path, a), a);
                    o.AddMember("Width", dib.GetWidth(), a);
                    o.AddMember("Height", dib.GetHeight(), a);
                    text = "  " + CompactJson(o);
                } else {
                    text = "page " + std::to_string(page + 1) + ": " + path + " (" +
                           std::to_string(dib.GetWidth()) + " x " + std::to_string(dib.GetHeight()) + ")\n";
                }
            } catch (const Failure& f) {
                failed[i] = 1;
                host.Report(DescribeFailure(f.what(), f.Code()));
            }
            console.PagesDone(1);
            if (json)
                entries[i] = std::move(text);  // the array is printed whole, with its separators, at the end
            else
                console.Submit(i, std::move(text));
        });
    console.FileDone();
    console.EndBatch();
    if (json) {
        std::string array = "[\n";
        for (const std::string& e : entries)
            if (!e.empty()) array += (array.size() > 2 ? ",\n" : "") + e;
        console.Out(array + (array.size() > 2 ? "\n]\n" : "]\n"));
    }
    for (char f : failed)
        if (f) return kExitFailed;
    return kExitOk;
}

}  // namespace

void AddRenderCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Draw pages to PNG or JPEG files");
    cmd->add_option("FILE", opt->file, "Document to draw")->required();
    cmd->add_option("--pages", opt->pages, "Pages to draw, e.g. 1,3-5 (default: every page)");
    cmd->add_option("--dpi", opt->dpi, "Resolution in dots per inch (default 150)")
        ->check(CLI::Range(1.0, 2400.0));
    cmd->add_option("--format", opt->format, "png or jpeg (default png)")
        ->check(CLI::IsMember({"png", "jpeg"}));
    cmd->add_option("-o,--output", opt->out,
                    "Output file; %d stands for the page number (needed for several pages)")
        ->required();
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunRender(host, *opt); }; });
}

}  // namespace zcli
