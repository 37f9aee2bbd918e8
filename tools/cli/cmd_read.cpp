// text FILE [--page LIST] and objects FILE --page N: what is on the pages.
#include <zodedado/ig_package.h>

#include "args.h"
#include "commands.h"
#include "doc_query.h"
#include "host.h"

namespace zcli {
namespace {

struct TextOptions {
    std::string file;
    std::string pages;
};

struct ObjectsOptions {
    std::string file;
    std::string page;
};

int RunText(Host& host, const TextOptions& opt) {
    // A bad list fails before the file is opened.
    if (!opt.pages.empty()) CheckPageListSyntax(opt.pages);
    Context ctx(host);
    IG_Document* doc = ctx.Open(opt.file);
    std::vector<int> pages;
    if (opt.pages.empty()) {
        // Indexes are 0-based. The JSON "Index" is therefore one less than the number given to
        // --page.
        for (int i = 0; i < doc->PageCount(); ++i) pages.push_back(i);
    } else {
        pages = ParsePageList(opt.pages, doc->PageCount());
    }
    if (host.Options().json) {
        JsonDoc out(rapidjson::kObjectType);
        JsonAlloc& a = out.GetAllocator();
        out.AddMember("File", JsonString(opt.file, a), a);
        JsonValue list(rapidjson::kArrayType);
        for (int index : pages) {
            JsonValue item(rapidjson::kObjectType);
            item.AddMember("Index", index, a);
            item.AddMember("Text", JsonString(PageText(doc, index), a), a);
            list.PushBack(item, a);
        }
        out.AddMember("Pages", list, a);
        host.Out().Out(PrettyJson(out) + "\n");
    } else {
        // Pages are separated by a form feed, as text extractors commonly do.
        std::string text;
        for (size_t k = 0; k < pages.size(); ++k) {
            if (k) text += "\f";
            std::string page = PageText(doc, pages[k]);
            text += page;
            // An empty page adds nothing, so two empty pages print a single "\f".
            if (!page.empty() && page.back() != '\n') text += "\n";
        }
        host.Out().Out(text);
    }
    // Warnings are flushed after the output, so they follow the page text.
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

int RunObjects(Host& host, const ObjectsOptions& opt) {
    CheckPageListSyntax(opt.page);
    Context ctx(host);
    IG_Document* doc = ctx.Open(opt.file);
    std::vector<int> pages = ParsePageList(opt.page, doc->PageCount());
    // Every page is checked before the first byte goes out, so a failure prints no half document.
    for (int index : pages) CheckPageObjects(doc, index);
    // Printed as PrettyJson would print the whole {"File", "Pages"} document, in pieces of about 64 KB.
    std::string pending;
    // Accumulates output and sends it once at least 65536 bytes are pending. The remainder goes
    // out after the last piece.
    auto write = [&](std::string_view piece) {
        pending += piece;
        if (pending.size() >= 65536) {
            host.Out().Out(pending);
            pending.clear();
        }
    };
    JsonDoc file;
    // The file name is escaped by building a JSON string in a throwaway document and printing it
    // compactly.
    write("{\n  \"File\": " + CompactJson(JsonString(opt.file, file.GetAllocator())) + ",\n  \"Pages\": ");
    // An empty page list closes as "[]" followed by "\n}\n". Otherwise the array is closed with
    // the indented "  ]".
    write(pages.empty() ? "[]" : "[\n");
    for (size_t k = 0; k < pages.size(); ++k) {
        // Each page is written at an indent of 4, which lines it up inside the "Pages" array.
        PrintPageObjects(doc, pages[k], 4, write);
        write(k + 1 < pages.size() ? ",\n" : "\n");
    }
    write(pages.empty() ? "\n}\n" : "  ]\n}\n");
    host.Out().Out(pending);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

}  // namespace

void AddTextCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<TextOptions>();
    CLI::App* cmd = app.add_subcommand(
        "text", "Print the text of pages in reading order (pages separated by a form feed)");
    cmd->add_option("FILE", opt->file, "Document")->required();
    // The help text shows the forms the page list accepts. An empty value means every page,
    // counted from the open document.
    cmd->add_option("--page", opt->pages,
                    "Pages to print, numbered from 1: N, N-M, N-, lists with commas (default all)");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunText(host, *opt); }; });
}

void AddObjectsCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<ObjectsOptions>();
    CLI::App* cmd = app.add_subcommand("objects", "Print the layers and page objects of pages as JSON");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--page", opt->page, "Pages, numbered from 1 (N, N-M, lists with commas)")->required();
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunObjects(host, *opt); }; });
}

}  // namespace zcli
