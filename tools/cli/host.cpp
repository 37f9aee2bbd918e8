#include "host.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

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
    if (ctx_->GetDocument()) host_.Dom()->Close(ctx_);
    host_.Api()->DestroyContext(ctx_);
}

IG_Document* Context::Document() const { return ctx_->GetDocument(); }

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

IG_Document* Context::Open(const std::string& path) {
    path_ = path;
    IG_Document* doc = host_.Dom()->OpenFromFile(ctx_, path.c_str(), NQSharedPtr<NQJson>());
    if (!doc) FailToOpen("cannot open the document");
    NQErrorCode parsed = doc->ParseDocument();
    if (NQFailed(parsed)) throw Failure("the document does not parse", parsed);
    return doc;
}

IG_Document* Context::Extract(IG_Document* source, const JsonValue& param) {
    IG_Document* doc = host_.Dom()->ExtractDocument(ctx_, source, ToNQJson(param));
    if (!doc) Fail("cannot extract the pages");
    return doc;
}

IG_Document* Context::Create(const std::string& path) {
    IG_Document* doc = host_.Dom()->CreateDocument(ctx_, path.c_str(), NQSharedPtr<NQJson>());
    if (!doc) FailToOpen("cannot create the document");
    doc->ParseDocument();
    return doc;
}

void Context::Save(const std::string& path) {
    // Write a sibling file and rename it over the target: a failed save never leaves a half-written
    // file, and saving over the input is safe while the library still reads from it.
    RemoveOnExit temp{TempSibling(path)};
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetString("Signatures", signaturePolicy_.c_str());
    if (!host_.Dom()->SaveToFile(ctx_, temp.path.string().c_str(), param)) Fail("cannot save to " + path);
    ReplaceWith(temp.path, path);
}

void Context::Close() {
    if (ctx_->GetDocument() && !host_.Dom()->Close(ctx_)) Fail("cannot close the document");
}

void Context::FlushWarnings() {
    while (const char* w = ctx_->GetNextWarning())
        host_.Warn(path_.empty() ? std::string(w) : path_ + ": " + w);
}

std::filesystem::path TempSibling(const std::filesystem::path& target) {
    std::filesystem::path name =
        "." + target.stem().string() + ".zodedado-" + std::to_string(getpid()) + target.extension().string();
    return target.parent_path() / name;
}

RemoveOnExit::~RemoveOnExit() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void ReplaceWith(const std::filesystem::path& temp, const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) throw Failure("cannot replace " + target.string() + ": " + ec.message());
}

int DocumentCountOf(IG_Document* doc) {
    IG_Package* package = doc ? doc->Package() : nullptr;
    int n = package ? package->DocumentCount() : 0;
    return n > 0 ? n : 1;
}

}  // namespace zcli
