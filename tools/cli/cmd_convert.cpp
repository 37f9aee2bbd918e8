// convert IN... OUT: the conversion family. One input writes OUT; several inputs write one file each
// into the folder OUT (named after the input, with the target type's extension), in parallel with a
// progress bar. Every output is written to a temporary sibling and renamed when complete.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <zodedado/ig_package.h>
#include <zodedado/nq_x2y.h>

#include "commands.h"
#include "console.h"
#include "host.h"
#include "jobs.h"
#include "nq_bridge.h"

namespace zcli {
namespace {

struct ConvertOptions {
    std::vector<std::string> paths;  // inputs, then the output last
    std::string from, to;
    int dpi = 0;
};

// The library's name of a type given in any case ("pdf", "Ofd"); throws a usage error naming the known
// types when it is none of them.
std::string CanonicalType(INQApi* api, const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (api->GetDocTypeByName(upper.c_str()) != NQDOC_UNKNOWN) return upper;
    std::string known;
    for (int t = NQDOC_OFD; t < NQDOC_COUNT; ++t)
        known += std::string(known.empty() ? "" : ", ") + api->GetDocTypeName(static_cast<NQDocType>(t));
    throw UsageError("unknown document type " + name + " (the types are " + known + ")");
}

// Throws Failure when `out` cannot be written: its folder is missing or closed to us. (A folder as
// OUT is a usage error, caught earlier.)
void CheckOutputFolder(const std::filesystem::path& out) {
    std::filesystem::path dir = out.parent_path().empty() ? "." : out.parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        throw Failure("cannot write " + out.string() + ": the folder " + dir.string() + " does not exist",
                      NQ_ERR_INVALID_PARAM);
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        throw Failure("cannot write " + out.string() + ": " + std::strerror(errno), NQ_ERR_INVALID_PARAM);
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A library message in the words of this command: the file the user asked for instead of our temporary
// file, and the options instead of the library's parameter names.
std::string InCommandWords(std::string text, const std::filesystem::path& temp,
                           const std::filesystem::path& out) {
    text = ReplaceAll(text, temp.string(), out.string());
    text = ReplaceAll(text, temp.filename().string(), out.filename().string());
    text = ReplaceAll(text, "with XDocType", "with --from");
    return ReplaceAll(text, "with YDocType", "with --to");
}

// File extension written for a target type when OUT is a folder.
std::string ExtensionFor(const std::string& type) {
    if (type == "IMAGE") return ".png";
    std::string lower = type;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return "." + lower;
}

// The picture format an output file's extension asks for; "" for other extensions.
std::string PictureFormat(const std::filesystem::path& out) {
    std::string ext = out.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png") return "PNG";
    if (ext == ".jpg" || ext == ".jpeg") return "JPEG";
    if (ext == ".tif" || ext == ".tiff") return "TIFF";
    return "";
}

// Converts `in` into a temporary file beside `out`, which the caller renames over `out` when every file
// of the conversion is done. Throws Failure naming `out`, never the temporary file.
void ConvertToTemp(Context& ctx, INQApi* api, const std::string& in, const std::filesystem::path& temp,
                   const std::filesystem::path& out, const JsonDoc& param) {
    // File names are bytes: the wide forms carry names that are not UTF-8 to the converters unchanged.
    CCA_WString wideIn = NQPathFromNative(in.c_str()), wideTemp = NQPathFromNative(temp.c_str());
    if (api->GetX2Y()->Convert(ctx.Get(), wideIn.c_str(), wideTemp.c_str(), ToNQJson(param))) return;
    try {
        ctx.Fail("conversion of " + in + " failed");
    } catch (const Failure& f) {
        throw Failure(InCommandWords(f.what(), temp, out), f.Code());
    }
}

void ConvertFile(Context& ctx, INQApi* api, const std::string& in, const std::filesystem::path& out,
                 const JsonDoc& param) {
    RemoveOnExit temp{TempSibling(out)};
    ConvertToTemp(ctx, api, in, temp.path, out, param);
    ReplaceWith(temp.path, out);
    ctx.FlushWarnings();
}

// Pages of an OFD written as PNG or JPEG: one file per page, OUT itself for a one-page document and
// OUT's name with "-N" added for page N otherwise. All or nothing: the pictures are renamed into place
// only when every page has converted.
void ConvertToPictures(Host& host, Context& ctx, INQApi* api, const std::string& in,
                       const std::filesystem::path& out, JsonDoc param) {
    int pages = 1;
    if (api->GetDocType(in.c_str()) == NQDOC_OFD) {
        Context probe(host);
        pages = std::max(1, probe.Open(in)->PageCount());
    }
    JsonAlloc& a = param.GetAllocator();
    param.AddMember("PageIndex", 0, a);
    std::vector<std::filesystem::path> targets;
    std::vector<std::unique_ptr<RemoveOnExit>> temps;
    for (int i = 0; i < pages; ++i) {
        param["PageIndex"].SetInt(i);
        std::filesystem::path target = out;
        if (pages > 1)
            target.replace_filename(out.stem().string() + "-" + std::to_string(i + 1) +
                                    out.extension().string());
        temps.push_back(std::make_unique<RemoveOnExit>());
        temps.back()->path = TempSibling(target);
        ConvertToTemp(ctx, api, in, temps.back()->path, target, param);
        targets.push_back(target);
    }
    for (size_t i = 0; i < targets.size(); ++i) ReplaceWith(temps[i]->path, targets[i]);
    ctx.FlushWarnings();
}

void ConvertOne(Host& host, Context& ctx, INQApi* api, const std::string& in,
                const std::filesystem::path& out, const JsonDoc& param) {
    // Said here in the words every command uses, before anything is written.
    if (std::string why = WhyNotReadable(in); !why.empty()) throw Failure(why, NQ_ERR_INVALID_PARAM);
    CheckOutputFolder(out);
    std::string format = PictureFormat(out);
    bool toPicture =
        param.HasMember("YDocType") ? std::string(param["YDocType"].GetString()) == "IMAGE" : !format.empty();
    if (!toPicture || format.empty()) return ConvertFile(ctx, api, in, out, param);
    JsonDoc withFormat;
    withFormat.CopyFrom(param, withFormat.GetAllocator());
    withFormat.AddMember("Format", JsonString(format, withFormat.GetAllocator()), withFormat.GetAllocator());
    if (format == "TIFF") return ConvertFile(ctx, api, in, out, withFormat);
    ConvertToPictures(host, ctx, api, in, out, std::move(withFormat));
}

int RunConvert(Host& host, const ConvertOptions& opt) {
    INQApi* api = host.Api();
    if (opt.paths.size() < 2) throw UsageError("convert needs IN and OUT");
    std::vector<std::string> inputs(opt.paths.begin(), opt.paths.end() - 1);
    std::filesystem::path output = opt.paths.back();
    JsonDoc param(rapidjson::kObjectType);
    JsonAlloc& a = param.GetAllocator();
    std::string to = opt.to.empty() ? "" : CanonicalType(api, opt.to);
    if (!opt.from.empty()) param.AddMember("XDocType", JsonString(CanonicalType(api, opt.from), a), a);
    if (!to.empty()) param.AddMember("YDocType", JsonString(to, a), a);
    if (opt.dpi > 0) param.AddMember("DPI", opt.dpi, a);

    if (inputs.size() == 1 && !std::filesystem::is_directory(output)) {
        CheckWritableTarget(output.string());
        Context ctx(host);
        ConvertOne(host, ctx, api, inputs[0], output, param);
        return kExitOk;
    }
    if (!std::filesystem::is_directory(output))
        throw UsageError("with several inputs OUT must be an existing folder");
    if (to.empty()) throw UsageError("with OUT a folder, --to names the target type");

    // Two inputs of one name (a/x.ofd, b/x.ofd) would write one target, the second over the first.
    std::vector<std::filesystem::path> targets;
    std::map<std::filesystem::path, size_t> firstFor;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::filesystem::path target = output / std::filesystem::path(inputs[i]).filename();
        target.replace_extension(ExtensionFor(to));
        auto [at, fresh] = firstFor.emplace(target, i);
        if (!fresh)
            throw UsageError(inputs[at->second] + " and " + inputs[i] + " would both be written to " +
                             target.string() + "; convert them into different folders");
        targets.push_back(target);
    }

    Console& console = host.Out();
    std::vector<char> failed(inputs.size(), 0);
    console.BeginBatch(inputs.size());
    RunParallel(
        inputs.size(), WorkerCount(host.Options().jobs, inputs.size()),
        [&] { return std::make_unique<Context>(host); },
        [&](std::unique_ptr<Context>& ctx, size_t i) {
            const std::filesystem::path& target = targets[i];
            try {
                ConvertOne(host, *ctx, api, inputs[i], target, param);
            } catch (const Failure& f) {
                ctx = std::make_unique<Context>(host);
                failed[i] = 1;
                host.Report(inputs[i] + ": " + DescribeFailure(f.what(), f.Code()));
            }
            console.FileDone();
            console.Submit(i, failed[i] ? "" : inputs[i] + " -> " + target.string() + "\n");
        });
    console.EndBatch();
    return std::any_of(failed.begin(), failed.end(), [](char f) { return f != 0; }) ? kExitFailed : kExitOk;
}

}  // namespace

void AddConvertCommand(CLI::App& app, Runner* chosen) {
    auto opt = std::make_shared<ConvertOptions>();
    CLI::App* cmd = app.add_subcommand("convert", "Convert documents through the registered converters");
    cmd->add_option("IN OUT", opt->paths,
                    "Source document(s), then the target file (or, for several sources, a folder)")
        ->required()
        ->expected(2, -1);
    cmd->add_option("--from", opt->from,
                    "Source type, any case (default: from the extension, then the content)");
    cmd->add_option("--to", opt->to, "Target type, any case (default: from OUT's extension)");
    cmd->add_option("--dpi", opt->dpi, "Resolution of pictures made from pages (default 96)")
        ->check(CLI::Range(1, 2400));
    cmd->callback([opt, chosen] { *chosen = [opt](Host& host) { return RunConvert(host, *opt); }; });
}

}  // namespace zcli
