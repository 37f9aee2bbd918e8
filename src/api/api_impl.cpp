/*
 * Implements the API object shared by hosts and plugins. Init copies the parameters and checks the
 * two directory texts. It then creates the plugin manager and, through the context seam, the
 * interface objects. Next it loads the core component from the API directory and, only when that
 * succeeds, the plugins from the plugin directory. Warnings and any error message collect in one
 * JSON result, and its text is stored so that a repeated Init can hand it back. The destructor
 * destroys the interface objects, then unloads the plugins, then frees the core component.
 */
#include "api/api_impl.h"

#include <exception>
#include <memory>
#include <string>

#include <zodedado/nq_context.h>
#include <zodedado/nq_oec.h>
#include <zodedado/nq_version.h>

#include "api/config_impl.h"
#include "api/doctype_detect.h"
#include "errorpath/logging.h"
#include "api/plugin_mgr.h"
#include "api/context_seam.h"

namespace {

constexpr const char* kVersion = NQ_VERSION_TEXT;
constexpr int kVersionMajor = NQ_VERSION_MAJOR;
constexpr int kVersionMinor = NQ_VERSION_MINOR;
constexpr const char* kCoreName = "ofdcore";
constexpr size_t kMessageLimit = 1024;  // component failure texts are cut here

// Keeps at most kMessageLimit - 1 bytes. A 1500-byte text becomes its first 1023 bytes, and a
// 1023-byte text stays whole.
CCA_String Cut(CCA_String text) {
    if (static_cast<size_t>(text.GetLength()) >= kMessageLimit) text = text.Left(kMessageLimit - 1);
    return text;
}

}  // namespace

INQApi::~INQApi() = default;
INQApi_Dev::~INQApi_Dev() = default;

namespace zod::api {

// ---- lifecycle

NQApi_Impl::NQApi_Impl(const NQContextSeam& seam) : m_contextSeam(seam) {
    NQLogDebug("NQApi_Impl::NQApi_Impl");
    m_version = kVersion;
    // The config and OEC manager exist from construction, so GetConfig and GetOECPluginManager
    // return them even before Init. The destructor deletes them last.
    m_config = new NQApiConfig_Impl();
    m_oecManager = new OECPluginManager();
}

NQApi_Impl::~NQApi_Impl() {
    NQLogDebug("NQApi_Impl::~NQApi_Impl");
    // The interface objects are destroyed before the plugins are unloaded and the core is freed. A
    // null factory means none were made.
    if (m_contextSeam.destroyInterfaces) m_contextSeam.destroyInterfaces(m_interfaces, &m_x2yInterface);
    if (m_pluginManager) {
        m_pluginManager->UnloadAllPlugins();
        delete m_pluginManager;
        m_pluginManager = nullptr;
    }
    // Frees the core only after the plugins are gone. Nothing happens when the core never loaded.
    UnloadComponent();
    delete m_config;
    delete m_oecManager;
}

// Either out-pointer may be null. The returned text lives as long as this object.
const char* NQApi_Impl::GetVersion(int* major, int* minor) {
    if (major) *major = kVersionMajor;
    if (minor) *minor = kVersionMinor;
    return m_version.c_str();
}

INQLogger* NQApi_Impl::GetLogger() { return NQGetLogger(); }

// Directory texts from the parameters must be valid UTF-8: they become file system paths.
bool NQApi_Impl::CheckInitPaths(NQJson* result) {
    for (const char* key : {"APIDirPath", "PluginDir"}) {
        CCA_String value = m_initParam->GetString(key, "");
        if (CCA_StringConverter::IsValidUtf8(value.c_str())) continue;
        CCA_String text = CCA_String::FormatText("%s is not valid utf8 encoded", key);
        NQLogError("%s", text.c_str());
        result->SetString("ErrorMessage", text.c_str());
        result->SetInt("ErrorCode", NQ_ERR_INVALID_PARAM);
        return false;
    }
    return true;
}

NQSharedPtr<NQJson> NQApi_Impl::Init(NQSharedPtr<const NQJson> param) {
    NQLogDebug("NQApi_Impl::Init");
    // The plugin manager is created even when the core fails, so its presence marks any earlier
    // Init that passed the path check. A second call returns the stored result with ErrorCode set
    // to NQ_WARN_ALREADY_INIT, or an empty object when that text does not parse.
    if (m_pluginManager) {
        NQLogWarn("API already init");
        NQSharedPtr<NQJson> again = NQJsonFactory::ParseJsonString(m_initResultText.c_str());
        if (!again) again = NQJsonFactory::CreateObject();
        again->SetInt("ErrorCode", NQ_WARN_ALREADY_INIT);
        return again;
    }
    // A missing or non-object parameter counts as an empty object. Otherwise a deep copy is kept,
    // so the PluginDir default written below never reaches the caller's JSON.
    if (!param || !param->IsObject()) {
        NQLogWarn("Empty init param");
        m_initParam = NQJsonFactory::CreateObject();
    } else {
        m_initParam = param->DeepCopy();
    }
    NQLogInfo("ravuzudez version: %s", GetUtilityVersion());

    NQSharedPtr<NQJson> result = NQJsonFactory::CreateObject();
    result->AddArray("WarnMessage");
    // On a bad directory text the parameters are dropped and no plugin manager is made, so Init
    // may be called again. The result already holds the message and error code.
    if (!CheckInitPaths(result.get())) {
        m_initParam.reset();
        return result;
    }
    m_pluginManager = new NQApiPluginMgr(this);
    if (m_contextSeam.createInterfaces) m_contextSeam.createInterfaces(this, m_interfaces, &m_x2yInterface);

    m_apiDirPath = m_initParam->GetString("APIDirPath", "");
    // Falls back to the directory that GetDllPath reports for the library file.
    if (m_apiDirPath.IsEmpty()) m_apiDirPath = GetDllPath("zodedado.dll");
    NQLogInfo("API path(%s)", m_apiDirPath.c_str());

    NQErrorCode code = NQ_OK;
    // When the core fails, ErrorCode becomes NQ_ERR_CORE_FAILED and plugins are not loaded.
    // LoadComponent has already written ErrorMessage.
    m_ofdcoreLibrary = LoadComponent(kCoreName, "NQInitOFDCore", "NQGetOFDCoreVersion", result.get());
    if (m_ofdcoreLibrary == nullptr) {
        code = NQ_ERR_CORE_FAILED;
    } else {
        m_pluginDir = m_initParam->GetString("PluginDir", "");
        if (m_pluginDir.IsEmpty()) {
            // The default is the API directory plus "/plugins", so "/a" gives "/a/plugins". It is
            // written back so the plugin manager reads the same value.
            m_pluginDir = m_apiDirPath + "/plugins";
            NQLogInfo("PluginDir is empty, will use default");
            m_initParam->SetString("PluginDir", m_pluginDir.c_str());
        }
        NQLogInfo("Plugins path(%s)", m_pluginDir.c_str());
        m_pluginManager->LoadAllPlugins(m_initParam, result);
    }
    // Stored before ErrorCode is set, so the kept text has no ErrorCode. The repeat path adds its
    // own.
    m_initResultText = NQJsonFactory::BuildJsonString(result.get());
    result->SetInt("ErrorCode", code);
    return result;
}

NQLibrary* NQApi_Impl::LoadComponent(const char* name, const char* entryName, const char* versionEntryName,
                                     NQJson* result) {
    NQLogDebug("Init api component %s", name);
    auto library = std::make_unique<NQLibrary>(m_apiDirPath.c_str(), name);
    CCA_String message;
    // The version entry is resolved first. A failed load and a missing version entry both give the
    // "Load ... fail" text with the library's error.
    auto versionFn = library->Load()
                         ? reinterpret_cast<NQGetOFDCoreVersionFn>(library->Resolve(versionEntryName))
                         : nullptr;
    if (versionFn == nullptr) {
        message.Format("Load %s fail. %s", name, library->ErrorMessage().c_str());
    } else {
        std::string coreVersion;
        try {
            // Called with null out-pointers to get only the text. A null result becomes an empty
            // version.
            const char* v = versionFn(nullptr, nullptr);
            coreVersion = v ? v : "";
            auto initFn = reinterpret_cast<NQInitOFDCoreFn>(library->Resolve(entryName));
            if (initFn == nullptr) {
                message.Format("Load %s fail, Version: %s. %s", name, coreVersion.c_str(),
                               library->ErrorMessage().c_str());
            } else {
                // The init entry receives this API object. A code that NQFailed reports becomes
                // the failure message with that code.
                NQErrorCode code = initFn(this);
                if (NQFailed(code)) {
                    message.Format("Init %s fail, Version: %s, errorcode(%d)", name, coreVersion.c_str(),
                                   code);
                } else {
                    NQLogInfo("Init api component %s success, Version: %s", name, coreVersion.c_str());
                    // On success ownership passes to the caller. Every other path lets the
                    // unique_ptr free the library.
                    return library.release();
                }
            }
        } catch (...) {
            // Exceptions from the version or init entry land here. The version stays empty if the
            // version entry itself threw.
            message.Format("Init %s fail, Version: %s, exception(%s)", name, coreVersion.c_str(),
                           NQExceptionText(std::current_exception()).c_str());
        }
    }
    message = Cut(message);
    NQLogError("%s", message.c_str());
    // Only ErrorMessage is written here. Init sets ErrorCode from the null return.
    result->SetString("ErrorMessage", message.c_str());
    return nullptr;
}

void NQApi_Impl::UnloadComponent() {
    NQLogInfo("Free api component %s", kCoreName);
    // Nothing to do when the core never loaded or was already freed.
    if (m_ofdcoreLibrary == nullptr) return;
    auto uninitFn = reinterpret_cast<NQUninitOFDCoreFn>(m_ofdcoreLibrary->Resolve("NQUninitOFDCore"));
    if (uninitFn == nullptr) {
        NQLogError("Uninit %s fail", kCoreName);
    } else {
        try {
            uninitFn();
        } catch (...) {
            NQLogError("Uninit %s fail, exception(%s)", kCoreName,
                       NQExceptionText(std::current_exception()).c_str());
        }
    }
    // The library is freed whether the uninit entry was missing, returned or threw. Nulling the
    // pointer makes a repeat call a no-op.
    delete m_ofdcoreLibrary;
    m_ofdcoreLibrary = nullptr;
}

const char* NQApi_Impl::GetAPIDirPath() { return m_apiDirPath.c_str(); }
const char* NQApi_Impl::GetPluginDir() { return m_pluginDir.c_str(); }

INQApiContext* NQApi_Impl::NewContext(intptr_t arg) {
    NQLogDebug("NQApi_Impl::NewContext");
    // Null when the seam has no context factory. The caller owns the context and gives it back to
    // DestroyContext.
    return m_contextSeam.createContext ? m_contextSeam.createContext(this, arg) : nullptr;
}

void NQApi_Impl::DestroyContext(INQApiContext* context) {
    NQLogDebug("NQApi_Impl::DestroyContext");
    delete context;
}

OECPluginManager* NQApi_Impl::GetOECPluginManager() { return m_oecManager; }
INQApiConfig* NQApi_Impl::GetConfig() { return m_config; }

INQApiPlugin* NQApi_Impl::GetPlugin(const char* pluginName) {
    NQLogDebug("NQApi_Impl::GetPlugin");
    if (pluginName == nullptr || *pluginName == '\0') {
        NQLogError("Invalid param. pluginName(%s)", pluginName ? pluginName : "nullptr");
        return nullptr;
    }
    // Before Init there is no plugin manager, and the lookup fails without an error log.
    if (m_pluginManager == nullptr) return nullptr;
    INQApiPlugin* plugin = m_pluginManager->Find(pluginName);
    if (plugin == nullptr) NQLogError("Not found. pluginName(%s)", pluginName);
    return plugin;
}

// ---- vocabularies

const char* NQApi_Impl::GetDocTypeName(NQDocType type) { return NQDocTypeName(type); }
NQDocType NQApi_Impl::GetDocTypeByName(const char* name) { return NQDocTypeByName(name); }
NQDocType NQApi_Impl::GetDocTypeByExt(const char* ext) { return NQDocTypeByExt(ext); }
const char* NQApi_Impl::GetInterfaceTypeName(unsigned char type) { return NQInterfaceTypeName(type); }
NQDocType NQApi_Impl::GetDocType(ICA_StreamReader* stream) { return NQDetectStreamDocType(stream); }

NQDocType NQApi_Impl::GetDocType(unsigned char* data, unsigned int size) {
    // Wraps the caller's buffer in a memory reader. A failed creation gives NQDOC_UNKNOWN.
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(data, size, 0));
    return reader ? NQDetectStreamDocType(reader.get()) : NQDOC_UNKNOWN;
}

NQDocType NQApi_Impl::GetDocType(const char* filePath) {
    if (filePath == nullptr) return NQDOC_UNKNOWN;
    // Only the extension decides; the file is not opened. A path without an extension gives
    // NQDOC_UNKNOWN.
    CCA_String ext = GetFileExt(filePath, -1);
    return ext.IsEmpty() ? NQDOC_UNKNOWN : NQDocTypeByExt(ext.c_str());
}

}  // namespace zod::api
