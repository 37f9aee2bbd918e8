// The host's hold on the library: one logger and one API object for the process, one document context
// per worker thread. Everything the commands do goes through the public API from here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_dom.h>

#include "console.h"
#include "errors.h"
#include "json_out.h"

class IG_Document;

namespace zcli {

struct GlobalOptions {
    std::string pluginDir;  // empty: the plugins folder beside the installed library
    bool json = false;      // machine-readable output
    int verbosity = 0;      // -q gives -1, each -v adds one
    unsigned jobs = 0;      // 0: one worker per core
    int doc = 1;            // --doc: which document of a package the commands work on, from 1
};

// The console logger's threshold for a verbosity: quiet and default show no library log lines (the
// host prints the failure itself, once), -v errors and warnings, -vv information, -vvv debug.
int LogThresholdFor(int verbosity);

// The console logger handed to the library, shared by every API object of the process and never
// destroyed. Its threshold starts off.
INQLogger* ProcessLogger();

class Host {
public:
    explicit Host(const GlobalOptions& options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Creates the API object and runs Init once (with "PluginDir" when --plugins was given). A failed
    // core component is not fatal here: the Init result keeps the message, and the commands that need
    // a document fail with the library's own message when they open it.
    void Start();

    INQApi* Api() const { return api_; }
    INQApiDom* Dom() const;
    const GlobalOptions& Options() const { return options_; }
    Console& Out() { return console_; }
    // Init's result as JSON ("ErrorCode", "WarnMessage", "Plugins", "ErrorMessage").
    const JsonDoc& InitResult() const { return initResult_; }
    // Init's "ErrorMessage", or "" when the core component loaded.
    std::string InitError() const;

    // "zodedado: <text>" on standard error (through the console so the progress bar stays intact).
    void Report(const std::string& text);
    void Warn(const std::string& text);  // suppressed by -q
    void Note(const std::string& text);  // "zodedado: note: <text>", suppressed by -q

private:
    GlobalOptions options_;
    Console console_;
    std::unique_ptr<INQLogger> logger_;
    INQApi* api_ = nullptr;
    JsonDoc initResult_;
};

// One document context (one per worker). Opening, saving and closing failures throw Failure with the
// context's own message and code.
class Context {
public:
    explicit Context(Host& host);
    ~Context();  // closes the document if one is open, then destroys the context
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    INQApiContext* Get() const { return ctx_; }
    Host& HostRef() const { return host_; }

    // Opens `path` and parses its document; returns the document (never null): the one --doc names, or
    // the first when `useDocOption` is false.
    IG_Document* Open(const std::string& path, bool useDocOption = true);
    // Creates a new OFD document bound to `path`.
    IG_Document* Create(const std::string& path);
    // Builds a new document in this context from `source` (a document of another context) through the
    // DOM family's ExtractDocument with `param` (e.g. "PageIndexes").
    IG_Document* Extract(IG_Document* source, const JsonValue& param);
    // The document the commands work on: the package's document --doc (the first by default).
    IG_Document* Document() const;
    // True when that is not the package's first document: the family operations of the context
    // answer for the first one, so the answers come from the document model instead.
    bool OnLaterDocument() const { return selected_ != nullptr; }
    // Writes the document to `path` (which may be the file it was opened from) through a temporary
    // sibling renamed over it.
    void Save(const std::string& path);
    // What a save does to signatures it would break: "refuse" (default), "remove" or "warn".
    void SetSignaturePolicy(const std::string& policy) { signaturePolicy_ = policy; }
    void Close();

    // Throws Failure(prefix + ": " + the context's message, its code). `fallback` is used when the
    // library left no message.
    [[noreturn]] void Fail(const std::string& fallback) const;
    // Fail, adding the core component's load failure when that is why nothing could open the file.
    [[noreturn]] void FailToOpen(const std::string& fallback) const;
    // Prints and clears the calling thread's warnings, naming the opened file (unless -q).
    void FlushWarnings();

private:
    Host& host_;
    INQApiContext* ctx_ = nullptr;
    std::string path_;                 // the file opened last, to name it in warnings
    IG_Document* selected_ = nullptr;  // a later document of the package (--doc), loaded by Open
    std::string signaturePolicy_ = "refuse";
};

// A hidden name beside `target` in the same folder, with the same extension (type detection by
// extension keeps working), for writing a result before renaming it over the target.
std::filesystem::path TempSibling(const std::filesystem::path& target);
// Removes `path` when the scope ends; nothing once the file has been renamed away.
struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit();
};

// Throws UsageError when `path` cannot name an output file (empty, a folder, ending in '/').
void CheckWritableTarget(const std::string& path);
// Why `path` cannot be read as an input file ("cannot open X: ..." with the system's reason); "" when
// it can.
std::string WhyNotReadable(const std::string& path);

// Renames temp over target (through symbolic links, keeping the target's mode, syncing the folder); throws
// Failure when that fails (temp stays: pair it with RemoveOnExit).
void ReplaceWith(const std::filesystem::path& temp, const std::filesystem::path& target);

// The package's document count for an open document (at least 1).
int DocumentCountOf(IG_Document* doc);

}  // namespace zcli
