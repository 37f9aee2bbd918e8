#include "host.h"

#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <ravuzudez/nq_util.h>
#include <zodedado/ig_package.h>

#include "nq_bridge.h"

namespace zcli {

int LogThresholdFor(int verbosity) {
    if (verbosity <= 0) return NQLOG_OFF;
    if (verbosity == 1) return NQLOG_WARN;
    if (verbosity == 2) return NQLOG_INFO;
    return NQLOG_DEBUG;
}

Host::Host(const GlobalOptions& options)
    // The bar and verbose log lines would write over each other on the same terminal.
    : options_(options), console_(StderrIsTerminal() && options.verbosity == 0) {}

Host::~Host() {
    if (api_) NQApi_Destroy(api_);
}

INQLogger* ProcessLogger() {
    // The library keeps the logger in a process-wide variable and may log until it is unloaded, after
    // main returns: the logger therefore lives for the whole process.
    static NQConsoleLogger* logger = new NQConsoleLogger(NQLOG_OFF);
    return logger;
}

void Host::Start() {
    INQLogger* logger = ProcessLogger();
    logger->SetLevel(LogThresholdFor(options_.verbosity));
    api_ = NQApi_Create(logger);
    if (!api_) throw Failure("cannot create the API object");

    JsonDoc param(rapidjson::kObjectType);
    if (!options_.pluginDir.empty()) {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::absolute(options_.pluginDir, ec);
        if (ec || !std::filesystem::is_directory(dir, ec))
            throw UsageError("plugins folder " + options_.pluginDir + " is not a folder");
        param.AddMember("PluginDir", JsonString(dir.string(), param.GetAllocator()), param.GetAllocator());
    }
    initResult_ = FromNQJson(api_->Init(ToNQJson(param)));
    if (!initResult_.IsObject()) initResult_.SetObject();
}

void Host::Note(const std::string& text) {
    if (options_.verbosity >= 0) console_.Err("zodedado: note: " + text);
}

INQApiDom* Host::Dom() const { return api_ ? api_->GetDom() : nullptr; }

std::string Host::InitError() const { return MemberText(initResult_, "ErrorMessage"); }

void Host::Report(const std::string& text) { console_.Err("zodedado: " + text); }

void Host::Warn(const std::string& text) {
    if (options_.verbosity >= 0) console_.Err("zodedado: warning: " + text);
}

Context::Context(Host& host) : host_(host) {
    ctx_ = host.Api()->NewContext(0);
    if (!ctx_) throw Failure("cannot create a document context");
}

Context::~Context() {
    if (selected_ && ctx_->GetDocument()) ctx_->GetDocument()->Package()->CloseDocument(selected_);
    if (ctx_->GetDocument()) host_.Dom()->Close(ctx_);
    host_.Api()->DestroyContext(ctx_);
}

IG_Document* Context::Document() const { return selected_ ? selected_ : ctx_->GetDocument(); }

void Context::Fail(const std::string& fallback) const {
    std::string message = ctx_->GetErrorMessage() ? ctx_->GetErrorMessage() : "";
    int32_t code = ctx_->GetErrorCode();
    if (message.empty()) {
        message = fallback;
        // A code without text is still worth showing; a warning code is not a failure's reason.
        if (!NQFailed(code)) code = 0;
    }
    throw Failure(message, code);
}

void Context::FailToOpen(const std::string& fallback) const {
    try {
        Fail(fallback);
    } catch (const Failure& f) {
        // Without the core component every open ends in "Absent plugin interface"; say why, on the same line.
        std::string why = host_.InitError();
        if (why.empty() || std::string_view(f.what()).rfind("Absent plugin interface", 0) != 0) throw;
        throw Failure(std::string(f.what()) + "; " + why, f.Code());
    }
}

// Why `path` cannot be opened as a document, said before the library tries: a missing file, a folder
// and an unreadable file each get their own message with the system's reason. Empty when it can.
std::string WhyNotReadable(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "cannot open " + path + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot open " + path + ": it is a folder, not a file";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
    close(fd);
    return {};
}

namespace {

// What the first bytes of a file say it is, when that is a well-known kind ("" otherwise): a PDF named
// .ofd fails as "not a ZIP archive", which does not name the real cause.
std::string SniffedKind(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    unsigned char head[8] = {};
    ssize_t got = read(fd, head, sizeof head);
    close(fd);
    auto starts = [&](const char* magic, size_t n) {
        return got >= static_cast<ssize_t>(n) && memcmp(head, magic, n) == 0;
    };
    if (starts("%PDF-", 5)) return "a PDF document";
    if (starts("\x89PNG", 4)) return "a PNG image";
    if (starts("\xFF\xD8\xFF", 3)) return "a JPEG image";
    if (starts("GIF8", 4)) return "a GIF image";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF image";
    if (starts("\xD0\xCF\x11\xE0", 4)) return "an old Office document";
    return {};
}

}  // namespace

IG_Document* Context::Open(const std::string& path, bool useDocOption) {
    path_ = path;
    if (std::string why = WhyNotReadable(path); !why.empty()) throw Failure(why, NQ_ERR_INVALID_PARAM);
    CCA_WString wide = NQPathFromNative(path.c_str());
    IG_Document* doc = host_.Dom()->OpenFromFile(ctx_, wide.c_str(), NQSharedPtr<NQJson>());
    if (!doc) {
        try {
            FailToOpen("cannot open the document");
        } catch (const Failure& f) {
            std::string kind = SniffedKind(path);
            if (kind.empty()) throw;
            throw Failure(std::string(f.what()) + "; the file is " + kind + ", whatever its name says",
                          f.Code());
        }
    }
    NQErrorCode parsed = doc->ParseDocument();
    if (NQFailed(parsed)) throw Failure("the document does not parse", parsed);
    int wanted = useDocOption ? host_.Options().doc : 1;
    if (wanted <= 1) return doc;
    int count = DocumentCountOf(doc);
    if (wanted > count)
        throw UsageError("--doc " + std::to_string(wanted) + ": " + path + " has " + std::to_string(count) +
                         (count == 1 ? " document" : " documents"));
    IG_Document* later = doc->Package()->LoadDocument(wanted - 1, -1);
    if (!later) Fail("cannot load document " + std::to_string(wanted));
    selected_ = later;
    parsed = later->ParseDocument();
    if (NQFailed(parsed)) throw Failure("document " + std::to_string(wanted) + " does not parse", parsed);
    return later;
}

IG_Document* Context::Extract(IG_Document* source, const JsonValue& param) {
    IG_Document* doc = host_.Dom()->ExtractDocument(ctx_, source, ToNQJson(param));
    if (!doc) Fail("cannot extract the pages");
    return doc;
}

IG_Document* Context::Create(const std::string& path) {
    CCA_WString wide = NQPathFromNative(path.c_str());
    IG_Document* doc = host_.Dom()->CreateDocument(ctx_, wide.c_str(), NQSharedPtr<NQJson>());
    if (!doc) FailToOpen("cannot create the document");
    doc->ParseDocument();
    return doc;
}

void CheckWritableTarget(const std::string& path) {
    std::error_code ec;
    if (path.empty()) throw UsageError("the output file name is empty");
    if (path.back() == '/' || std::filesystem::is_directory(path, ec))
        throw UsageError("cannot write " + path + ": it names a folder; give a file name, e.g. " +
                         (path.back() == '/' ? path : path + "/") + "out.ofd");
}

void Context::Save(const std::string& path) {
    // The library writes a temporary beside the target and renames it over the target (through a
    // symbolic link to the file it names), keeping the target's mode; a failed save leaves the old
    // file as it was, and saving over the input is safe while the library still reads from it.
    CheckWritableTarget(path);
    CCA_WString wide = NQPathFromNative(path.c_str());
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("Signatures", signaturePolicy_.c_str());
    if (!host_.Dom()->SaveToFile(ctx_, wide.c_str(), param)) Fail("cannot save to " + path);
}

void Context::Close() {
    if (selected_ && ctx_->GetDocument()) ctx_->GetDocument()->Package()->CloseDocument(selected_);
    selected_ = nullptr;
    if (ctx_->GetDocument() && !host_.Dom()->Close(ctx_)) Fail("cannot close the document");
}

void Context::FlushWarnings() {
    while (const char* w = ctx_->GetNextWarning())
        host_.Warn(path_.empty() ? std::string(w) : path_ + ": " + w);
}

std::filesystem::path TempSibling(const std::filesystem::path& target) {
    // Short whatever the target's name, so that a name near the folder's limit still saves; the
    // library recognises the form and removes those of dead processes.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path name = ".zodedado-" + std::to_string(getpid()) + "-c" + std::to_string(counter++) +
                                 ".tmp" + target.extension().string().substr(0, 16);
    return target.parent_path() / name;
}

RemoveOnExit::~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void ReplaceWith(const std::filesystem::path& temp, const std::filesystem::path& target) {
    std::error_code ec;
    // Through symbolic links to the file they name, keeping that file's mode.
    std::filesystem::path final = target;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(final, ec); ++hops) {
        std::filesystem::path link = std::filesystem::read_symlink(final, ec);
        if (ec) break;
        final = link.is_absolute() ? link : final.parent_path() / link;
    }
    struct stat st;
    if (stat(final.c_str(), &st) == 0 && S_ISREG(st.st_mode)) chmod(temp.c_str(), st.st_mode & 07777);
    std::filesystem::rename(temp, final, ec);
    if (ec) throw Failure("cannot replace " + target.string() + ": " + ec.message());
    std::filesystem::path dir = final.parent_path().empty() ? "." : final.parent_path();
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int DocumentCountOf(IG_Document* doc) {
    IG_Package* package = doc ? doc->Package() : nullptr;
    int n = package ? package->DocumentCount() : 0;
    return n > 0 ? n : 1;
}

void SignatureFlags::Add(CLI::App* cmd) {
    cmd->add_flag("--remove-signatures", remove, "Remove the signatures the edit would break");
    cmd->add_flag("--break-signatures", keepBroken, "Save even if signatures break (they stay, invalid)");
}

void SignatureFlags::Apply(Context& ctx) const {
    ctx.SetSignaturePolicy(remove ? "remove" : keepBroken ? "warn" : "refuse");
}

}  // namespace zcli
