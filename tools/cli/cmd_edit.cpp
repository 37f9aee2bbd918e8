// Commands that change documents: meta, pages, extract, merge, new. Each writes its result through a
// temporary file renamed over the target, so a failure never leaves a half-written document.
#include <algorithm>
#include <set>

#include <zodedado/ig_package.h>
#include <zodedado/ig_page.h>

#include "args.h"
#include "commands.h"
#include "doc_query.h"
#include "host.h"
#include "meta_check.h"
#include "nq_bridge.h"
#include "safe_name.h"

namespace zcli {
namespace {

// Throws a Failure naming the file when the open document says its pages cannot be edited. It
// reads ctx.Document(), so it must run after ctx.Open; RunPages calls it before reading the page
// count, so a locked document is refused before any index is checked against it.
void RequireEditablePages(Context& ctx, const std::string& file) {
    if (!ctx.Document()->CanEditPages())
        throw Failure(file + ": the pages of this document cannot be edited");
}

// ---- meta -------------------------------------------------------------------------------------

struct MetaOptions {
    // Signature options that RunMeta applies after the metadata edits and just before the save.
    SignatureFlags signatures;
    std::string file, output;
    // sets holds raw KEY=VALUE texts that RunMeta splits with ParseKeyValue; removes holds bare
    // keys, and an empty one is refused.
    std::vector<std::string> sets, removes;
};

// With --json the whole metadata object is printed as pretty JSON. Otherwise each member becomes
// one "name: value" line, with both sides passed through Printable.
void PrintMetadata(Host& host, Context& ctx, const std::string& file) {
    JsonDoc out(rapidjson::kObjectType);
    JsonValue meta = Metadata(ctx, out.GetAllocator());
    if (host.Options().json) {
        host.Out().Out(PrettyJson(meta) + "\n");
        return;
    }
    std::string text;
    for (const auto& m : meta.GetObject()) {
        // String members print their raw characters, read with their stored length. Numbers,
        // objects and arrays print as compact JSON text instead.
        std::string value = m.value.IsString() ? std::string(m.value.GetString(), m.value.GetStringLength())
                                               : CompactJson(m.value);
        text += Printable(m.name.GetString()) + ": " + Printable(value) + "\n";
    }
    host.Out().Out(text);
}

// Every --set and --remove is parsed and vetted before the document is opened. With neither option
// it only prints. Otherwise the sets are applied first, then the removes, and each is read back.
// The document is then marked modified unless ModDate was edited, the signature options are
// applied, and it is saved to -o or in place.
int RunMeta(Host& host, const MetaOptions& opt) {
    std::vector<std::pair<std::string, std::string>> sets;
    for (const std::string& s : opt.sets) sets.push_back(ParseKeyValue(s));
    // Checked before the document is opened: a value a document cannot hold is refused, never written.
    for (const auto& [key, value] : sets) CheckMetadata(key, value);
    // If any --set or --remove names ModDate, MarkModified is skipped below, so the user's own
    // ModDate edit is not followed by the automatic one.
    bool datedByUser = false;
    for (const auto& [key, value] : sets) datedByUser |= key == "ModDate";
    for (const std::string& key : opt.removes) {
        if (key.empty()) throw UsageError("empty metadata key in --remove");
        // An empty value vets the key name alone, because a removal has no value to check.
        CheckMetadata(key, "");
        datedByUser |= key == "ModDate";
    }
    Context ctx(host);
    IG_Document* doc = ctx.Open(opt.file);
    // This is the read-only path: nothing is saved. -o is refused here because there would be no
    // edit to write.
    if (sets.empty() && opt.removes.empty()) {
        if (!opt.output.empty()) throw UsageError("-o needs --set or --remove");
        PrintMetadata(host, ctx, opt.file);
        ctx.Close();
        return kExitOk;
    }
    // Sets are applied in command-line order, and each is read back before the next one is
    // written.
    for (const auto& [key, value] : sets) {
        // A key outside the document information fields is still written; the note only tells the
        // user where it ends up.
        if (!IsDocInfoField(key))
            host.Note(key + " is not a document information field: it is stored as custom data");
        doc->SetMetadata(CCA_String(key), CCA_String(value));
        // The model's default body ignores writes: saying "done" then would lose the edit silently.
        if (ToStd(doc->Metadata(CCA_String(key))) != value)
            throw Failure(opt.file + ": the document did not take the metadata " + key);
    }
    // Removes run after all sets, so "--set K=v --remove K" ends with K absent. The read-back
    // check below fails if K still has a non-empty value.
    for (const std::string& key : opt.removes) {
        doc->RemoveMetadata(CCA_String(key));
        if (!doc->Metadata(CCA_String(key)).IsEmpty())
            throw Failure(opt.file + ": the document did not remove the metadata " + key);
    }
    if (!datedByUser) MarkModified(doc);
    opt.signatures.Apply(ctx);
    // Without -o the result replaces FILE itself.
    ctx.Save(opt.output.empty() ? opt.file : opt.output);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

// ---- pages ------------------------------------------------------------------------------------

struct PagesOptions {
    SignatureFlags signatures;
    std::string file, output;
    std::string remove, move, swap, insert;
};

// Removes the pages at `indices` (any order, no duplicates), highest first, in contiguous runs.
void RemovePageSet(Context& ctx, std::vector<int> indices) {
    // Highest first: removing one run never shifts the indices of the runs still to come, since
    // those all lie below it.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    IG_Document* doc = ctx.Document();
    size_t k = 0;
    while (k < indices.size()) {
        // A run starts at the highest index left and grows downward while the next index is
        // exactly one less. Take {1,2,3,7}, sorted to {7,3,2,1}. The first run is 7..7. The second
        // starts at 3, takes 2 and then 1, and becomes RemovePages(1,3).
        int end = indices[k], start = end;
        while (k + 1 < indices.size() && indices[k + 1] == start - 1) start = indices[++k];
        ++k;
        // Indices are counted from 0, so the message adds 1: the run 1..3 is reported as "pages
        // 2-4".
        if (!doc->RemovePages(start, end))
            ctx.Fail("cannot remove pages " + std::to_string(start + 1) + "-" + std::to_string(end + 1));
    }
}

// Asks PageInfo for the page's description in a scratch JSON document and copies Width and Height
// out as floats. If either member is missing or not a number, a default-constructed PageSize is
// returned.
PageSize SizeOfPage(Context& ctx, int index) {
    JsonDoc scratch;
    JsonValue info = PageInfo(ctx, index, scratch.GetAllocator());
    PageSize size;
    if (info.HasMember("Width") && info["Width"].IsNumber() && info.HasMember("Height") &&
        info["Height"].IsNumber()) {
        size.width = static_cast<float>(info["Width"].GetDouble());
        size.height = static_cast<float>(info["Height"].GetDouble());
    }
    return size;
}

// Inserts a page of `size` before `index` (index == page count appends) and closes it again.
void InsertBlankPage(Context& ctx, int index, PageSize size) {
    IG_Document* doc = ctx.Document();
    // An index at or past the end is passed as -1, the form used here for appending.
    int at = index >= doc->PageCount() ? -1 : index;
    IG_Page* page = doc->InsertPage(at, size.width, size.height);
    if (!page) ctx.Fail("cannot insert a page");
    // The page is closed by the index it reports after insertion, because `at` may be -1.
    doc->ClosePage(page->PageIndex());
}

// The option texts are first checked against kAnyPageCount, so malformed input is refused without
// opening the file. After the open they are parsed again against the real page count.
int RunPages(Host& host, const PagesOptions& opt) {
    // Each negated empty() counts as 0 or 1. For example, "--delete 2 --swap 1:3" gives 2 and is
    // refused.
    int chosen = !opt.remove.empty() + !opt.move.empty() + !opt.swap.empty() + !opt.insert.empty();
    if (chosen != 1) throw UsageError("pages needs exactly one of --delete, --move, --swap, --insert");
    if (!opt.remove.empty()) CheckPageListSyntax(opt.remove);
    if (!opt.move.empty()) ParsePagePair(opt.move, kAnyPageCount);
    if (!opt.swap.empty()) ParsePagePair(opt.swap, kAnyPageCount);
    if (!opt.insert.empty()) ParseInsertSpec(opt.insert, kAnyPageCount, PageSize{});
    Context ctx(host);
    IG_Document* doc = ctx.Open(opt.file);
    RequireEditablePages(ctx, opt.file);
    int count = doc->PageCount();
    if (!opt.remove.empty()) {
        std::vector<int> pages = ParsePageList(opt.remove, count);
        // Repeats are folded into a set. On a 3-page document, "1-3,2" still names every page and
        // is refused.
        std::set<int> unique(pages.begin(), pages.end());
        if (static_cast<int>(unique.size()) == count)
            throw UsageError("cannot delete every page of the document");
        // The set arrives ascending; RemovePageSet re-sorts it highest first.
        RemovePageSet(ctx, std::vector<int>(unique.begin(), unique.end()));
    } else if (!opt.move.empty() || !opt.swap.empty()) {
        // Move and swap share the parsing and the "two different pages" rule; only the document
        // call and the wording differ.
        bool move = !opt.move.empty();
        auto [a, b] = ParsePagePair(move ? opt.move : opt.swap, count);
        if (a == b)
            throw UsageError("--" + std::string(move ? "move" : "swap") + " needs two different pages");
        if (!(move ? doc->MovePage(a, b) : doc->SwapPage(a, b)))
            ctx.Fail(move ? "cannot move the page" : "cannot swap the pages");
    } else {
        auto [index, size] = ParseInsertSpec(opt.insert, count, PageSize{});
        // Without a size the new page takes the size of the page it displaces (the last, when appended).
        if (opt.insert.find(':') == std::string::npos && count > 0)
            size = SizeOfPage(ctx, std::min(index, count - 1));
        // If INDEX is 5 on a 5-page document, no size was given, and index 5 means appending, the
        // size is taken from page index min(5,4)=4. On an empty document no size is read and
        // PageSize{} is used.
        InsertBlankPage(ctx, index, size);
    }
    // Unlike meta, a page edit always marks the document modified.
    MarkModified(doc);
    opt.signatures.Apply(ctx);
    ctx.Save(opt.output);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

// ---- extract ----------------------------------------------------------------------------------

struct ExtractOptions {
    // Page list text, source file and output path. Both flags default to false, so attachments and
    // custom tags are carried unless left out.
    std::string file, pages, output;
    bool noAttachments = false, noTags = false;
};

// A signature holds only in the file it was made in, so pages copied elsewhere cannot take it (nor its
// seal stamps) along; say so rather than let the seals vanish without a word.
void NoteSignaturesLeftBehind(Host& host, const std::string& file, IG_Document* doc) {
    // Signatures are loaded before they are counted. A count of zero or below prints nothing.
    doc->LoadSignature();
    int n = doc->SignatureCount();
    if (n <= 0) return;
    // One signature gives "its signature (with its seal stamps) is". Three give "its 3 signatures
    // (with their seal stamps) are".
    host.Note(file + ": " +
              (n == 1 ? std::string("its signature (with its seal stamps) is")
                      : "its " + std::to_string(n) + " signatures (with their seal stamps) are") +
              " not carried: a signature holds only in the file it was made in");
}

// Checks the syntax of the page list, opens the source, and resolves the list against the real
// page count. It builds the parameter object and has a second Context extract the pages into a new
// document, which is marked modified and saved. The signature note comes only after the save
// succeeds, and the target context is closed before the source.
int RunExtract(Host& host, const ExtractOptions& opt) {
    CheckPageListSyntax(opt.pages);
    Context source(host);
    IG_Document* doc = source.Open(opt.file);
    std::vector<int> keep = ParsePageList(opt.pages, doc->PageCount());
    // A repeated page is refused. For "2,2" the set has size 1 while the list has size 2.
    if (std::set<int>(keep.begin(), keep.end()).size() != keep.size())
        throw UsageError("page list \"" + opt.pages + "\" names a page twice");
    JsonDoc param(rapidjson::kObjectType);
    JsonValue indexes(rapidjson::kArrayType);
    // Indices go in the order listed, so the new document keeps that order.
    for (int index : keep) indexes.PushBack(index, param.GetAllocator());
    param.AddMember("PageIndexes", indexes, param.GetAllocator());
    Context target(host);
    // The Attachments and CustomTags members are only added when switched off. When they are
    // absent, the extraction's own defaults apply.
    if (opt.noAttachments) param.AddMember("Attachments", false, param.GetAllocator());
    if (opt.noTags) param.AddMember("CustomTags", false, param.GetAllocator());
    MarkModified(target.Extract(doc, param));
    target.Save(opt.output);
    NoteSignaturesLeftBehind(host, opt.file, doc);
    target.FlushWarnings();
    target.Close();
    source.Close();
    return kExitOk;
}

// ---- merge ------------------------------------------------------------------------------------

struct MergeOptions {
    // Signature options are applied to the merged target just before it is saved.
    SignatureFlags signatures;
    std::vector<std::string> files;
    std::string output;
};

// The first file is opened as the target. Each further file gets its own Context, and every
// document inside it is parsed and merged into the target in turn. The target is marked modified
// once, after all merges, and is then saved to -o.
int RunMerge(Host& host, const MergeOptions& opt) {
    if (opt.files.size() < 2) throw UsageError("merge needs at least two documents");
    Context target(host);
    IG_Document* doc = target.Open(opt.files[0]);
    for (size_t i = 1; i < opt.files.size(); ++i) {
        // Every document of a source package goes in, in order (--doc picks the target's document): a
        // package's later documents are not dropped.
        Context source(host);
        IG_Document* first = source.Open(opt.files[i], false);
        // A plain file counts as one document, so only the already-opened document is merged.
        int count = DocumentCountOf(first);
        for (int k = 0; k < count; ++k) {
            // Documents after the first are loaded from the package here. They are closed again
            // right after their merge, before any throw.
            IG_Document* other = k == 0 ? first : first->Package()->LoadDocument(k, -1);
            if (!other) source.Fail(opt.files[i] + ": cannot load document " + std::to_string(k + 1));
            NQErrorCode rc = other->ParseDocument();
            // The merge is tried only if parsing succeeded, so rc carries whichever step failed
            // first.
            if (!NQFailed(rc))
                rc = doc->MergeDocument(other, NQSharedPtr<const NQJson>(), target.Get()->GetTaskMonitor());
            // The signature note is printed only for a document whose merge succeeded.
            if (!NQFailed(rc)) NoteSignaturesLeftBehind(host, opt.files[i], other);
            if (k > 0) first->Package()->CloseDocument(other);
            if (NQFailed(rc)) {
                std::string why = rc == NQ_ERR_NOT_SUPPORTED
                                      ? "merging is not supported for this document type"
                                      : "the merge failed";
                throw Failure(
                    opt.files[i] + (count > 1 ? " document " + std::to_string(k + 1) : "") + ": " + why, rc);
            }
        }
        // The note comes once per file, after all of its documents have been merged.
        if (count > 1)
            host.Note(opt.files[i] + " holds " + std::to_string(count) +
                      " documents: the pages of each are merged");
        source.FlushWarnings();
        source.Close();
    }
    MarkModified(doc);
    opt.signatures.Apply(target);
    target.Save(opt.output);
    target.FlushWarnings();
    target.Close();
    return kExitOk;
}

// ---- new --------------------------------------------------------------------------------------

struct NewOptions {
    // An empty size selects PageSize{}; the help text gives the default as 210x297. The pages
    // field defaults to 1.
    std::string output, size;
    int pages = 1;
};

int RunNew(Host& host, const NewOptions& opt) {
    // The size, the page count and the output target are all checked before any Context exists.
    // For example, "--pages 0" fails with a usage error and nothing else happens.
    PageSize size = opt.size.empty() ? PageSize{} : ParsePageSize(opt.size);
    if (opt.pages < 1 || opt.pages > 100000) throw UsageError("--pages must be between 1 and 100000");
    CheckWritableTarget(opt.output);
    // Nothing is written before the save, which writes a temporary beside OUT and renames it over OUT:
    // a failure leaves no half-made OUT behind, and a new file gets the mode the umask gives.
    Context ctx(host);
    ctx.Create(opt.output);
    // Passing the current page count as the index makes every insert an append. All pages get the
    // same size.
    for (int i = 0; i < opt.pages; ++i) InsertBlankPage(ctx, ctx.Document()->PageCount(), size);
    // The new document is saved through the host's Dom with an empty parameter, and a false result
    // becomes a failure naming OUT.
    if (!host.Dom()->Save(ctx.Get(), NQSharedPtr<NQJson>())) ctx.Fail("cannot save " + opt.output);
    ctx.FlushWarnings();
    ctx.Close();
    return kExitOk;
}

}  // namespace

// The options live in a shared_ptr that both lambdas capture, so they outlive this function. The
// parse callback runs only when "meta" was chosen, and it stores in *chosen a runner that is later
// called with the Host.
void AddMetaCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<MetaOptions>();
    CLI::App* cmd = app.add_subcommand("meta", "Show or edit the document information");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--set", opt->sets, "Set KEY=VALUE (repeatable)");
    cmd->add_option("--remove", opt->removes, "Remove KEY (repeatable)");
    cmd->add_option("-o,--output", opt->output, "Write the edited document here (default: in place)");
    opt->signatures.Add(cmd);
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunMeta(host, *opt); }; });
}

void AddPagesCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<PagesOptions>();
    CLI::App* cmd = app.add_subcommand("pages", "Delete, move, swap or insert pages (pages numbered from 1)");
    cmd->add_option("FILE", opt->file, "Document")->required();
    // --delete fills PagesOptions::remove. Whether one page action was chosen is checked in
    // RunPages, not by the parser.
    cmd->add_option("--delete", opt->remove, "Delete pages: N, N-M, N-, lists with commas");
    cmd->add_option("--move", opt->move, "FROM:TO  move page FROM so that it becomes page TO");
    cmd->add_option("--swap", opt->swap, "A:B  exchange two pages");
    cmd->add_option(
        "--insert", opt->insert,
        "INDEX[:WxH]  insert a blank page that becomes page INDEX (size in mm; default: the size of "
        "the page it displaces)");
    // -o is required here, whereas meta may write in place.
    cmd->add_option("-o,--output", opt->output, "Where to write the result")->required();
    opt->signatures.Add(cmd);
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunPages(host, *opt); }; });
}

void AddExtractCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<ExtractOptions>();
    CLI::App* cmd =
        app.add_subcommand("extract", "Write a new document made of some pages, in the order listed");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--pages", opt->pages, "Pages, numbered from 1: N, N-M, N-, lists with commas")
        ->required();
    cmd->add_option("-o,--output", opt->output, "Where to write the result")->required();
    cmd->add_flag("--no-attachments", opt->noAttachments, "Leave the attachments out (default: carried)");
    cmd->add_flag("--no-tags", opt->noTags, "Leave the custom tags out (default: those of the pages kept)");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunExtract(host, *opt); }; });
}

void AddMergeCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<MergeOptions>();
    CLI::App* cmd = app.add_subcommand("merge", "Append the pages of documents to the first one");
    // FILE takes every positional argument in order. The first one is the target, and fewer than
    // two are refused in RunMerge.
    cmd->add_option("FILE", opt->files, "Documents, in order")->required();
    cmd->add_option("-o,--output", opt->output, "Where to write the result")->required();
    opt->signatures.Add(cmd);
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunMerge(host, *opt); }; });
}

void AddNewCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<NewOptions>();
    CLI::App* cmd = app.add_subcommand("new", "Create a new OFD document with blank pages");
    cmd->add_option("OUT", opt->output, "Where to write the document")->required();
    // The 1..100000 range is enforced in RunNew, not by the parser.
    cmd->add_option("--pages", opt->pages, "Number of pages (default 1)");
    cmd->add_option("--size", opt->size, "Page size WxH in millimetres (default 210x297)");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunNew(host, *opt); }; });
}

}  // namespace zcli
