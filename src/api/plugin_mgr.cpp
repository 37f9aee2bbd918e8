/*
 * Loads plugin shared libraries from a directory, initialises them, reports each one's status in a
 * JSON result, and later releases them. LoadAllPlugins reads "PluginDir", creates the "Plugins"
 * array, and calls ScanPlugin. ScanPlugin lists the ".so" files in name order and has LoadPlugin
 * load each one and resolve both entry points into a PluginRecord kept in m_records.
 * LoadAllPlugins then runs each record's init function. Successful plugins go into m_plugins,
 * which Find searches by base name. UnloadAllPlugins, also run by the destructor, calls uninit on
 * initialised plugins and deletes every record, which unloads its library.
 */
#include "api/plugin_mgr.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "errorpath/logging.h"

namespace zod::api {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleSuffix = ".so";

}  // namespace

// A record owns its library; it exists only for a library that loaded and exported both entry
// points.
struct NQApiPluginMgr::PluginRecord {
    NQInitPluginFn initFn = nullptr;
    NQUninitPluginFn uninitFn = nullptr;
    INQApiPlugin* plugin = nullptr;
    NQLibrary* library = nullptr;
    bool loaded = false;
    bool initialized = false;
    std::string errorMessage;
    std::string name;

    ~PluginRecord() { delete library; }
};

NQApiPluginMgr::NQApiPluginMgr(INQApi_Dev* owner) : m_api(owner) {}

NQApiPluginMgr::~NQApiPluginMgr() { UnloadAllPlugins(); }

// Only plugins whose init succeeded are found; a null name returns null.
INQApiPlugin* NQApiPluginMgr::Find(const char* baseName) const {
    if (baseName == nullptr) return nullptr;
    auto it = m_plugins.find(baseName);
    return it == m_plugins.end() ? nullptr : it->second;
}

void NQApiPluginMgr::LoadAllPlugins(const NQSharedPtr<NQJson>& initParam, const NQSharedPtr<NQJson>& result) {
    NQLogDebug("NQApiPluginMgr::LoadAllPlugins");
    // Makes sure the directory ends in a separator, so a file name can be appended. For example,
    // "plugins" becomes "plugins/", and "p\\" stays as it is.
    std::string dir = initParam ? initParam->GetString("PluginDir", "").str() : std::string();
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    // "Plugins" must exist before ScanPlugin, which fetches it with GetMember to append load
    // failures. result is dereferenced, so it must not be null.
    NQSharedPtr<NQJson> status = result->AddArray("Plugins");
    ScanPlugin(dir, result);

    for (auto& [name, record] : m_records) {
        NQSharedPtr<NQJson> item = status->AppendObject();
        NQLogDebug("Init plugin(%s)", name.c_str());
        INQApiPlugin* plugin = nullptr;
        NQErrorCode code = NQ_ERR_INVALID_PARAM;
        std::string failure;
        try {
            // Any exception from the init call is caught and its text kept, so one faulty plugin
            // cannot stop the loop.
            code = record->initFn(m_api, &plugin);
        } catch (...) {
            failure = NQExceptionText(std::current_exception());
        }
        // A success without a plugin object could never be uninitialised: count it as a failure.
        if (failure.empty() && !NQFailed(code) && plugin == nullptr) failure = "no plugin object returned";
        // A failed plugin gets Status false and its Name. Its record stays with initialized false,
        // so unload will skip uninit but still free its library.
        if (!failure.empty() || NQFailed(code)) {
            if (failure.empty())
                NQLogWarn("Initialize plugin(%s) fail, errorcode(%u)", name.c_str(),
                          static_cast<unsigned>(code));
            else
                NQLogWarn("Initialize plugin(%s) fail, %s", name.c_str(), failure.c_str());
            item->SetBool("Status", false);
            item->SetString("Name", name.c_str());
            continue;
        }
        std::string version;
        // A version that throws or is null is reported as empty; the plugin still counts as
        // initialised.
        try {
            const char* v = plugin->GetVersion(nullptr, nullptr);
            version = v ? v : "";
        } catch (...) {
            version = "";
        }
        item->SetBool("Status", true);
        item->SetString("Name", name.c_str());
        item->SetString("Version", version.c_str());
        NQLogInfo("Initialize plugin(%s) success, Version: %s", name.c_str(), version.c_str());
        record->initialized = true;
        record->plugin = plugin;
        m_plugins[name] = plugin;
    }
}

void NQApiPluginMgr::ScanPlugin(const std::string& dir, const NQSharedPtr<NQJson>& result) {
    NQLogDebug("NQApiPluginMgr::ScanPlugin");
    NQSharedPtr<NQJson> warnings = result->AddArray("WarnMessage");
    std::vector<std::string> files;
    std::error_code ec;
    // An unreadable directory adds one warning to "WarnMessage" and no plugin entries.
    fs::directory_iterator it(fs::u8path(dir), ec);
    if (ec) {
        CCA_String text = CCA_String::FormatText("Plugin directory(%s) cannot be read. %s", dir.c_str(),
                                                 ec.message().c_str());
        NQLogWarn("%s", text.c_str());
        warnings->AppendString(text.c_str());
        return;
    }
    // An error while iterating ends the listing; the files gathered so far are still loaded.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc)) continue;
        std::string file = it->path().filename().string();
        // A file name must be longer than three characters and end in ".so". For example,
        // "libx.so" passes, while ".so" and "libx.so.1" do not.
        if (file.size() > 3 && file.compare(file.size() - 3, 3, kModuleSuffix) == 0) files.push_back(file);
    }
    if (files.empty()) {
        NQLogWarn("No Dynamic library be found in %s directory", dir.c_str());
        return;
    }
    // Name order makes the outcome independent of the file system's listing order.
    std::sort(files.begin(), files.end());
    NQSharedPtr<NQJson> status = result->GetMember("Plugins");
    for (const auto& file : files) {
        NQLogDebug("Found dynamic library %s", file.c_str());
        // Drops the final ".so", so "libx.so" becomes "libx".
        std::string baseName = file.substr(0, file.rfind('.'));
        // Base names within one directory listing are distinct, so this only catches records left
        // from an earlier call.
        if (m_records.count(baseName)) {
            CCA_String text = CCA_String::FormatText("Plugin(%s) already exists", baseName.c_str());
            NQLogWarn("%s", text.c_str());
            warnings->AppendString(text.c_str());
            continue;
        }
        // Only loaded records are kept; LoadPlugin has already reported failures into "Plugins".
        if (PluginRecord* record = LoadPlugin(dir, baseName, status)) m_records[baseName] = record;
    }
}

NQApiPluginMgr::PluginRecord* NQApiPluginMgr::LoadPlugin(const std::string& dir, const std::string& baseName,
                                                         const NQSharedPtr<NQJson>& status) {
    NQLogDebug("Load plugin(%s)", baseName.c_str());
    // On every failure branch the unique_ptr deletes the record, and with it the library.
    auto record = std::make_unique<PluginRecord>();
    record->name = baseName;
    std::string file = baseName + kModuleSuffix;
    record->library = new NQLibrary(dir.c_str(), file.c_str());
    if (!record->library->Load()) {
        record->errorMessage = record->library->ErrorMessage().str();
        NQLogWarn("Load dynamic library(%s) fail. %s", file.c_str(), record->errorMessage.c_str());
    } else if (!(record->initFn =
                     reinterpret_cast<NQInitPluginFn>(record->library->Resolve("NQInitPlugin")))) {
        NQLogWarn("Dynamic library(%s) not export function(NQInitPlugin), so it's not a plugin",
                  file.c_str());
        // The message comes from the library's own error report.
        record->errorMessage = record->library->ErrorMessage().str();
    } else if (!(record->uninitFn =
                     reinterpret_cast<NQUninitPluginFn>(record->library->Resolve("NQUninitPlugin")))) {
        NQLogWarn("Dynamic library(%s) not export function(NQUninitPlugin), so it's not a plugin",
                  file.c_str());
        record->errorMessage = record->library->ErrorMessage().str();
    } else {
        NQLogInfo("Load plugin(%s) success", baseName.c_str());
        record->loaded = true;
        return record.release();
    }
    // Load failures carry an ErrorMessage, unlike init failures.
    NQSharedPtr<NQJson> item = status->AppendObject();
    item->SetBool("Status", false);
    item->SetString("ErrorMessage", record->errorMessage.c_str());
    item->SetString("Name", baseName.c_str());
    return nullptr;
}

void NQApiPluginMgr::UnloadAllPlugins() {
    NQLogDebug("NQApiPluginMgr::UnloadAllPlugins");
    // m_plugins is cleared first, so Find returns nothing while plugins are torn down.
    m_plugins.clear();
    for (auto& [name, record] : m_records) {
        if (record->initialized) {
            try {
                record->uninitFn(record->plugin);
            } catch (...) {
                // The error is logged and not rethrown, so one failing uninit does not stop the
                // remaining records from being released.
                NQLogError("Uninit plugin(%s) fail, %s", name.c_str(),
                           NQExceptionText(std::current_exception()).c_str());
            }
            record->plugin = nullptr;
        }
        // Deleting the record unloads its library, only after uninit has returned.
        delete record;
    }
    m_records.clear();
}

}  // namespace zod::api
