// attachments FILE [--extract DIR]: list the attached files, or write them into DIR under names that
// cannot leave it.
#include <cctype>
#include <filesystem>
#include <set>

#include "commands.h"
#include "doc_query.h"
#include "host.h"
#include "safe_name.h"

namespace zcli {
namespace {

struct AttachOptions {
    std::string file, dir;
    bool force = false;
};

// The name to write an attachment under: its own name, with its format as the extension when the name
// has none ("original_invoice" + "xml") and the format is a plain word.
std::string NameWithFormat(const AttachmentEntry& e) {
    if (e.format.empty() || e.format.size() > 10 || e.name.find('.') != std::string::npos) return e.name;
    for (unsigned char c : e.format)
        if (!std::isalnum(c)) return e.name;
    return e.name + "." + e.format;
}

// Writes one attachment into opt.dir under a safe name (returned in *name); "" on success, else why not.
// `written` keeps the names used so far, so that a second attachment never replaces the first.
std::string ExtractOne(Context& ctx, const AttachmentEntry& e, const AttachOptions& opt,
                       std::set<std::string>& written, std::string* name) {
    std::string why;
    std::optional<std::string> safe = SafeFileName(NameWithFormat(e), &why);
    if (!safe) return why;
    if (!written.insert(*safe).second) return "an earlier attachment has the same file name " + *safe;
    *name = *safe;
    try {
        return WriteFileInDir(opt.dir, *safe, AttachmentData(ctx, e), opt.force);
    } catch (const Failure& f) {
        return f.what();
    }
}

int RunAttachments(Host& host, const AttachOptions& opt) {
    Context ctx(host);
    ctx.Open(opt.file);
    std::vector<AttachmentEntry> list = Attachments(ctx);
    const bool json = host.Options().json;
    JsonDoc out(rapidjson::kArrayType);
    JsonAlloc& a = out.GetAllocator();
    std::string text;
    int status = kExitOk;

    if (opt.dir.empty()) {
        for (const AttachmentEntry& e : list) {
            JsonValue item = AttachmentJson(e, a);
            item.AddMember("CreationDate", JsonString(e.creationDate, a), a);
            out.PushBack(item, a);
            std::string size = e.bytes >= 0 ? std::to_string(e.bytes) + " bytes" : "unreadable";
            text += Printable(e.name) + "\t" + Printable(e.format) + "\t" + size + "\n";
        }
    } else {
        std::error_code ec;
        std::filesystem::create_directories(opt.dir, ec);
        if (ec || !std::filesystem::is_directory(opt.dir))
            throw Failure("cannot create folder " + opt.dir + (ec ? ": " + ec.message() : ""));
        std::set<std::string> written;
        for (const AttachmentEntry& e : list) {
            JsonValue item(rapidjson::kObjectType);
            item.AddMember("Name", JsonString(e.name, a), a);
            std::string name;
            std::string why = ExtractOne(ctx, e, opt, written, &name);
            if (!why.empty()) {
                host.Report(opt.file + ": attachment \"" + Printable(e.name) + "\" not written: " + why);
                item.AddMember("Error", JsonString(why, a), a);
                status = kExitFailed;
            } else {
                std::string path = (std::filesystem::path(opt.dir) / name).string();
                item.AddMember("File", JsonString(path, a), a);
                text += Printable(path) + "\n";
            }
            out.PushBack(item, a);
        }
    }
    host.Out().Out(json ? PrettyJson(out) + "\n" : text);
    ctx.FlushWarnings();
    ctx.Close();
    return status;
}

}  // namespace

void AddAttachmentsCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<AttachOptions>();
    CLI::App* cmd = app.add_subcommand("attachments", "List the attached files, or write them into a folder");
    cmd->add_option("FILE", opt->file, "Document")->required();
    cmd->add_option("--extract", opt->dir,
                    "Write the attachments into DIR (created if needed). Names are reduced to their last "
                    "component; names that are absolute or contain \"..\" or control characters are refused");
    cmd->add_flag("--force", opt->force, "Overwrite files that already exist in DIR");
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunAttachments(host, *opt); }; });
}

}  // namespace zcli
