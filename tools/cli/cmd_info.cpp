// info FILE...: type, documents, pages, metadata and the counts of navigation, annotations,
// attachments and signatures, for many files in parallel (one document context per worker).
#include <zodedado/ig_package.h>
#include <zodedado/nq_sign.h>

#include "commands.h"
#include "doc_query.h"
#include "host.h"
#include "jobs.h"
#include "safe_name.h"

namespace zcli {
namespace {

struct InfoOptions {
    // One or more paths. With more than one, output is batched and, in JSON mode, wrapped in an
    // array.
    std::vector<std::string> files;
};

// Each document of a package holding several: {"Index" (from 0), "PageCount", "Title"}.
JsonValue DocumentList(IG_Document* shown, JsonAlloc& a) {
    // Index counts from 0; InfoText adds 1 for display. A document that fails to load or parse
    // gets an Error member instead of PageCount and Title.
    JsonValue list(rapidjson::kArrayType);
    IG_Package* package = shown->Package();
    for (int i = 0; i < DocumentCountOf(shown); ++i) {
        JsonValue item(rapidjson::kObjectType);
        item.AddMember("Index", i, a);
        IG_Document* doc = package->LoadDocument(i, -1);
        if (doc && !NQFailed(doc->ParseDocument())) {
            item.AddMember("PageCount", doc->PageCount(), a);
            item.AddMember("Title", JsonString(doc->Metadata(CCA_String("Title")).c_str(), a), a);
        } else {
            item.AddMember("Error", "the document does not load", a);
        }
        // A loaded document is closed whether or not it parsed.
        if (doc) package->CloseDocument(doc);
        list.PushBack(item, a);
    }
    return list;
}

// Each signature's ID, signer and time, when the signature plugin can tell them.
JsonValue SignatureList(Context& ctx, JsonAlloc& a) {
    // The result is an empty array when there is no signing plugin, when the plugin lacks
    // GetSignInfo for this document type, or when the call fails. A missing answer therefore never
    // becomes an error.
    JsonValue list(rapidjson::kArrayType);
    INQApiSign* sign = ctx.HostRef().Api()->GetSign();
    CCA_ObjArrayTemplate<NQSignInfo> infos;
    if (!sign || !sign->CheckSupportMethod(ctx.Document()->DocType(), NQ_SIGN_GETSIGNINFO) ||
        !sign->GetSignInfo(ctx.Get(), infos, NQSharedPtr<NQJson>()))
        return list;
    for (int i = 0; i < infos.GetSize(); ++i) {
        JsonValue o(rapidjson::kObjectType);
        o.AddMember("ID", JsonString(infos[i].signatureID.c_str(), a), a);
        o.AddMember("Signer", JsonString(infos[i].signer.c_str(), a), a);
        o.AddMember("SignTime", JsonString(infos[i].signTime.c_str(), a), a);
        list.PushBack(o, a);
    }
    return list;
}

// Opens the file in the worker's context and adds the members in a fixed order. DocumentList is
// present only for packages holding more than one document. The context is closed before
// returning. A Failure thrown on the way reaches RunInfo.
JsonDoc CollectInfo(Context& ctx, const std::string& path, Console& console) {
    JsonDoc out(rapidjson::kObjectType);
    JsonAlloc& a = out.GetAllocator();
    out.AddMember("File", JsonString(path, a), a);
    IG_Document* doc = ctx.Open(path);
    out.AddMember("DocType", JsonString(ctx.HostRef().Api()->GetDocTypeName(doc->DocType()), a), a);
    out.AddMember("Documents", DocumentCountOf(doc), a);
    if (DocumentCountOf(doc) > 1) out.AddMember("DocumentList", DocumentList(doc, a), a);
    int pageCount = doc->PageCount();
    out.AddMember("PageCount", pageCount, a);
    JsonValue pages(rapidjson::kArrayType);
    for (int i = 0; i < pageCount; ++i) {
        pages.PushBack(PageInfo(ctx, i, a), a);
        // One page is reported to the console at a time, so progress moves during long documents.
        console.PagesDone(1);
    }
    out.AddMember("Pages", pages, a);
    out.AddMember("Metadata", Metadata(ctx, a), a);
    out.AddMember("Outlines", CountOutlines(doc), a);
    out.AddMember("Bookmarks", CountBookmarks(doc), a);
    out.AddMember("Annotations", CountAnnotations(doc), a);
    JsonValue attachments(rapidjson::kArrayType);
    for (const AttachmentEntry& e : Attachments(ctx)) attachments.PushBack(AttachmentJson(e, a), a);
    out.AddMember("Attachments", attachments, a);
    out.AddMember("Signatures", CountSignatures(ctx), a);
    out.AddMember("SignatureList", SignatureList(ctx, a), a);
    ctx.FlushWarnings();
    ctx.Close();
    return out;
}

std::string Plural(int64_t n, const char* word) {
    // Only 1 takes the singular: "1 page", but "0 pages".
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// The human-readable form of one file's info object.
std::string InfoText(const JsonValue& info) {
    std::string out = MemberText(info, "File") + "\n";
    // An info object with Error prints only its file and the error.
    if (info.HasMember("Error")) return out + "  error: " + MemberText(info, "Error") + "\n";
    out += "  " + MemberText(info, "DocType") + ", " + Plural(info["Documents"].GetInt(), "document") + ", " +
           Plural(info["PageCount"].GetInt(), "page") + "\n";
    if (info.HasMember("DocumentList"))
        for (const auto& d : info["DocumentList"].GetArray()) {
            out += "  document " + std::to_string(d["Index"].GetInt() + 1) + ": ";
            if (d.HasMember("Error")) {
                out += MemberText(d, "Error") + "\n";
                continue;
            }
            std::string title = MemberText(d, "Title");
            out += Plural(d["PageCount"].GetInt(), "page") + (title.empty() ? "" : ", " + Printable(title)) +
                   " (--doc " + std::to_string(d["Index"].GetInt() + 1) + ")\n";
        }
    for (const auto& page : info["Pages"].GetArray()) {
        out += "  page " + std::to_string(page["Index"].GetInt() + 1) + ": ";
        if (page.HasMember("Error")) {
            out += MemberText(page, "Error") + "\n";
            continue;
        }
        out += MemberText(page, "Width") + " x " + MemberText(page, "Height") + " mm";
        std::string rotate = MemberText(page, "Rotate");
        // Rotation is shown only when it is present and not "0".
        if (!rotate.empty() && rotate != "0") out += ", rotated " + rotate;
        out += "\n";
    }
    // The document information: its texts, and the custom entries one per line. Other members of the
    // plugin's metadata (counts, boxes) are shown elsewhere or belong to --json.
    const JsonValue& meta = info["Metadata"];
    for (const auto& m : meta.GetObject()) {
        // String members print only when non-empty. CustomDatas is the one object member expanded,
        // one line per string entry.
        if (m.value.IsString() && m.value.GetStringLength() > 0)
            out += "  " + Printable(m.name.GetString()) + ": " + Printable(m.value.GetString()) + "\n";
        if (m.value.IsObject() && std::string_view(m.name.GetString()) == "CustomDatas")
            for (const auto& c : m.value.GetObject())
                if (c.value.IsString())
                    out +=
                        "  " + Printable(c.name.GetString()) + ": " + Printable(c.value.GetString()) + "\n";
    }
    out += "  " + Plural(info["Outlines"].GetInt(), "outline") + ", " +
           Plural(info["Bookmarks"].GetInt(), "bookmark") + ", " +
           Plural(info["Annotations"].GetInt(), "annotation") + ", " +
           Plural(info["Signatures"].GetInt(), "signature") + ", " +
           Plural(info["Attachments"].Size(), "attachment") + "\n";
    for (const auto& sig : info["SignatureList"].GetArray())
        out += "  signature " + Printable(MemberText(sig, "ID")) + ": " +
               Printable(MemberText(sig, "Signer")) + ", " + Printable(MemberText(sig, "SignTime")) + "\n";
    for (const auto& att : info["Attachments"].GetArray())
        out += "  attachment: " + Printable(MemberText(att, "Name")) + " (" +
               Printable(MemberText(att, "Format")) + ", " + MemberText(att, "Size") + " KB)\n";
    return out;
}

int RunInfo(Host& host, const InfoOptions& opt) {
    const bool json = host.Options().json;
    const bool many = opt.files.size() > 1;
    Console& console = host.Out();
    // Uses one char per file, not vector<bool>. vector<bool> packs bits, so parallel writes to
    // different entries could share a byte; with char, workers writing different files touch
    // separate bytes.
    std::vector<char> failed(opt.files.size(), 0);

    console.BeginBatch(opt.files.size());
    // With several files in JSON mode the output is one array. A comma follows every element
    // except the one at the last index.
    if (json && many) console.Out("[\n");
    unsigned workers = WorkerCount(host.Options().jobs, opt.files.size());
    // Each worker builds its own Context through the factory and reuses it for each file it is
    // handed.
    RunParallel(
        opt.files.size(), workers, [&] { return std::make_unique<Context>(host); },
        [&](std::unique_ptr<Context>& ctx, size_t i) {
            JsonDoc info;
            try {
                info = CollectInfo(*ctx, opt.files[i], console);
            } catch (const Failure& f) {
                // The context may still hold the document if the failure came after the open.
                ctx = std::make_unique<Context>(host);
                // A failed file is reported through host.Report. In JSON mode it still produces an
                // object with File, Error and ErrorCode; in text mode its output text stays empty.
                failed[i] = 1;
                info.SetObject();
                JsonAlloc& a = info.GetAllocator();
                info.AddMember("File", JsonString(opt.files[i], a), a);
                info.AddMember("Error", JsonString(f.what(), a), a);
                info.AddMember("ErrorCode", f.Code(), a);
                host.Report(opt.files[i] + ": " + DescribeFailure(f.what(), f.Code()));
            }
            console.FileDone();
            std::string text;
            if (json) {
                // The comma depends on the position i, not on the order in which workers finish.
                text = PrettyJson(info, many ? 2 : 0) + (i + 1 < opt.files.size() ? ",\n" : "\n");
            } else if (!failed[i]) {
                // Text mode separates files with a blank line, none after the last.
                text = InfoText(info) + (many && i + 1 < opt.files.size() ? "\n" : "");
            }
            // Every index is submitted, including empty text for failed files in text mode.
            console.Submit(i, std::move(text));
        });
    if (json && many) console.Out("]\n");
    console.EndBatch();
    // The exit code is decided only after every file has been processed: any failure gives
    // kExitFailed.
    for (char f : failed)
        if (f) return kExitFailed;
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Show type, pages, metadata and contents of documents");
    // FILE takes every positional argument. How many run at once comes from --jobs through
    // WorkerCount.
    cmd->add_option("FILE", opt->files, "Documents to inspect (worked on in parallel, see --jobs)")
        ->required();
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunInfo(host, *opt); }; });
}

}  // namespace zcli
