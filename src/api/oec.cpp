// External encryption components: discovery, loading and forwarding.
#include <zodedado/nq_oec.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Shared by all threads through atomic load and store. Each CRF_OECPlugin copies the value when
// constructed, so a later OEC_SetLogCallback does not change components that already exist.
std::atomic<OECLogCallback> g_logCallback{nullptr};

constexpr const char* kComponentFile = "oec.so";

// With no callback set, tracing does nothing.
void TraceTo(OECLogCallback cb, int level, const std::string& text) {
    if (cb) cb(text.c_str(), level);
}

}  // namespace

void OEC_SetLogCallback(OECLogCallback callback) { g_logCallback.store(callback); }
OECLogCallback OEC_GetLogCallback() { return g_logCallback.load(); }

OEC_PluginBase::~OEC_PluginBase() = default;

// ---- CRF_OECPlugin

CRF_OECPlugin::CRF_OECPlugin(const char* componentPath, const char* root)
    : path(componentPath), rootDir(root), logCallback(g_logCallback.load()) {}

// Destroying a component unloads its library.
CRF_OECPlugin::~CRF_OECPlugin() { Unload(); }

void CRF_OECPlugin::Trace(int level, const char* text) const { TraceTo(logCallback, level, text); }

// Unload first, so loading again releases any library held from a previous Load.
bool CRF_OECPlugin::Load() {
    Unload();
    // Loaded by its full path; the component finds its own dependencies through its run path.
    std::string full = path.str();
    // Backslashes become slashes so that one rfind can split directory and file. For example,
    // "a\\b\\oec.so" becomes dir "a/b" and file "oec.so".
    std::replace(full.begin(), full.end(), '\\', '/');
    size_t slash = full.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash);
    std::string file = slash == std::string::npos ? full : full.substr(slash + 1);
    // The library stays in the unique_ptr until every step succeeds, so each early return frees it
    // and leaves module null.
    auto library = std::make_unique<NQLibrary>(dir.c_str(), file.c_str());
    if (!library->Load()) {
        std::string message = library->ErrorMessage().str();
        while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
        Trace(0, CCA_String::FormatText("load library \"%s\" fail, %s", full.c_str(), message.c_str()));
        return false;
    }
    auto info = reinterpret_cast<OEC_GetProviderInfo_Fn>(library->Resolve("OEC_GetProviderInfo"));
    if (info == nullptr) {
        Trace(0, "OEC_GetProviderInfo NULL");
        return false;
    }
    // Two-call protocol: the first call passes null buffers and receives the four text lengths in
    // lens.
    int lens[4] = {0, 0, 0, 0};
    Trace(2, "OEC_GetProviderInfo first begin");
    if (info(nullptr, &lens[0], nullptr, &lens[1], nullptr, &lens[2], nullptr, &lens[3]) != 0) {
        Trace(0, "OEC_GetProviderInfo first failed");
        return false;
    }
    Trace(2, "OEC_GetProviderInfo first end");
    // A component reporting a negative or absurd length is refused rather than trusted with our memory.
    constexpr int kMaxInfoLength = 1 << 16;
    std::vector<char> texts[4];
    for (int i = 0; i < 4; ++i) {
        // Example: lengths {5, 0, 12, 3} pass, each buffer getting length+1 zeroed bytes. Any
        // length below 0 or above 65536 stops the load.
        if (lens[i] < 0 || lens[i] > kMaxInfoLength) {
            Trace(0, "OEC_GetProviderInfo first failed");
            return false;
        }
        texts[i].assign(static_cast<size_t>(lens[i]) + 1, '\0');
    }
    Trace(2, "OEC_GetProviderInfo second begin");
    // caps is a separate copy for the second call, which may write to it; lens keeps the sizes the
    // buffers were made with.
    int caps[4] = {lens[0], lens[1], lens[2], lens[3]};
    if (info(texts[0].data(), &caps[0], texts[1].data(), &caps[1], texts[2].data(), &caps[2], texts[3].data(),
             &caps[3]) != 0) {
        Trace(0, "OEC_GetProviderInfo second failed");
        return false;
    }
    Trace(2, "OEC_GetProviderInfo second end");
    // Writes a terminator at each buffer's original length, so the strings end there even if the
    // component filled the whole buffer.
    for (int i = 0; i < 4; ++i) texts[i][static_cast<size_t>(lens[i])] = '\0';
    providerName = texts[0].data();
    info2 = texts[1].data();
    info3 = texts[2].data();
    info4 = texts[3].data();
    // module is set only here, at the very end, so a component whose Load failed has module null.
    module = library.release();
    Trace(2, "Load success");
    return true;
}

// Deleting the NQLibrary is what unloads the component; module is cleared so a repeated Unload
// deletes nothing.
void CRF_OECPlugin::Unload() {
    delete module;
    module = nullptr;
}

// Resolves the entry by name on every call. It returns OEC_ENTRY_MISSING when nothing is loaded,
// the symbol is absent, or the call throws. Otherwise it returns the component's own result
// unchanged.
template <typename Fn, typename... Args>
int CRF_OECPlugin::Forward(const char* entry, Args... args) {
    auto fn = module ? reinterpret_cast<Fn>(module->Resolve(entry)) : nullptr;
    if (fn == nullptr) {
        Trace(0, CCA_String::FormatText("%s is NULL", entry));
        return OEC_ENTRY_MISSING;
    }
    Trace(2, CCA_String::FormatText("%s begin", entry));
    int result = OEC_ENTRY_MISSING;
    try {
        result = fn(args...);
    } catch (...) {
        Trace(0, CCA_String::FormatText("%s threw", entry));
        return OEC_ENTRY_MISSING;
    }
    Trace(2, CCA_String::FormatText("%s end,return %d", entry, result));
    return result;
}

// Each wrapper forwards its arguments unchanged to the matching exported entry, with the
// function-pointer type given by the template argument.
int CRF_OECPlugin::EncryptData(void* h, const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    return Forward<OEC_Data_Fn>("OEC_Encrypt_Data", h, in, inLen, out, outLen);
}
int CRF_OECPlugin::EncryptBegin(void* h, void** ctx) {
    return Forward<OEC_Begin_Fn>("OEC_Encrypt_Begin", h, ctx);
}
int CRF_OECPlugin::EncryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                                 int* outLen) {
    return Forward<OEC_Update_Fn>("OEC_Encrypt_Update", ctx, in, inLen, out, outLen);
}
int CRF_OECPlugin::EncryptFinal(void* ctx, unsigned char* out, int* outLen) {
    return Forward<OEC_Final_Fn>("OEC_Encrypt_Final", ctx, out, outLen);
}
int CRF_OECPlugin::DecryptData(void* h, const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    return Forward<OEC_Data_Fn>("OEC_Decrypt_Data", h, in, inLen, out, outLen);
}
int CRF_OECPlugin::DecryptBegin(void* h, void** ctx) {
    return Forward<OEC_Begin_Fn>("OEC_Decrypt_Begin", h, ctx);
}
int CRF_OECPlugin::DecryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                                 int* outLen) {
    return Forward<OEC_Update_Fn>("OEC_Decrypt_Update", ctx, in, inLen, out, outLen);
}
int CRF_OECPlugin::DecryptFinal(void* ctx, unsigned char* out, int* outLen) {
    return Forward<OEC_Final_Fn>("OEC_Decrypt_Final", ctx, out, outLen);
}

int CRF_OECPlugin::Crypto_Init(const char* p) { return Forward<OEC_Crypto_Init_Fn>("OEC_Crypto_Init", p); }
int CRF_OECPlugin::Crypto_Release() { return Forward<OEC_Crypto_Release_Fn>("OEC_Crypto_Release"); }
int CRF_OECPlugin::Login(const char* u, const char* p) { return Forward<OEC_Login_Fn>("OEC_Login", u, p); }
int CRF_OECPlugin::Logout() { return Forward<OEC_Void_Fn>("OEC_Logout"); }
int CRF_OECPlugin::Encrypt_PutUserPwd(const char* p) {
    return Forward<OEC_PutText_Fn>("OEC_Encrypt_PutUserPwd", p);
}
int CRF_OECPlugin::Encrypt_PutOwnerPwd(const char* p) {
    return Forward<OEC_PutText_Fn>("OEC_Encrypt_PutOwnerPwd", p);
}
int CRF_OECPlugin::Encrypt_PutUserCert(const unsigned char* c, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_Encrypt_PutUserCert", c, n);
}
int CRF_OECPlugin::Encrypt_PutOwnerCert(const unsigned char* c, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_Encrypt_PutOwnerCert", c, n);
}
int CRF_OECPlugin::GetDecryptSeed(unsigned char* s, int* n) {
    return Forward<OEC_GetBytes_Fn>("OEC_GetDecryptSeed", s, n);
}
int CRF_OECPlugin::SetDecryptSeed(const unsigned char* s, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_SetDecryptSeed", s, n);
}
int CRF_OECPlugin::IsOwner() { return Forward<OEC_Void_Fn>("OEC_IsOwner"); }
int CRF_OECPlugin::GetErrMessage(char* t, int* n) {
    return Forward<OEC_GetText_Fn>("OEC_GetErrMessage", t, n);
}
int CRF_OECPlugin::UpdateDecryptSeed(const unsigned char* s, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_UpdateDecryptSeed", s, n);
}
int CRF_OECPlugin::GetDecryptSeedInfo(char* t, int* n) {
    return Forward<OEC_GetText_Fn>("OEC_GetDecryptSeedInfo", t, n);
}
int CRF_OECPlugin::SetDecryptSeedRandKey(const unsigned char* k, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_SetDecryptSeedRandKey", k, n);
}
int CRF_OECPlugin::Digest(int alg, const unsigned char* in, int inLen, unsigned char* out, int* outLen) {
    return Forward<OEC_Digest_Fn>("OEC_Digest", alg, in, inLen, out, outLen);
}
int CRF_OECPlugin::Digest_Init(int alg, void** h) {
    return Forward<OEC_Digest_Init_Fn>("OEC_Digest_Init", alg, h);
}
int CRF_OECPlugin::Digest_Update(void* h, const unsigned char* in, int n) {
    return Forward<OEC_Digest_Update_Fn>("OEC_Digest_Update", h, in, n);
}
int CRF_OECPlugin::Digest_Final(void* h, unsigned char* out, int* n) {
    return Forward<OEC_Final_Fn>("OEC_Digest_Final", h, out, n);
}
int CRF_OECPlugin::InheritSeed(const unsigned char* s, int n) {
    return Forward<OEC_PutBytes_Fn>("OEC_InheritSeed", s, n);
}

// ---- OECPluginManager

OECPluginManager::OECPluginManager(const char* dir) : searchDir(dir) { Discover(); }

// Deletes every component under the lock, which unloads its library, and clears current so nothing
// points at freed components.
OECPluginManager::~OECPluginManager() {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [name, component] : components) delete component;
    components.clear();
    current = nullptr;
}

// An empty or null root yields an empty string. A directory that cannot be read ends the listing,
// which keeps only the folders seen so far.
CCA_String OECPluginManager::FindComponent(const char* root) {
    if (root == nullptr || *root == '\0') return CCA_String();
    std::error_code ec;
    std::vector<std::string> folders;
    for (fs::directory_iterator it(fs::u8path(root), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_directory(typeEc)) folders.push_back(it->path().filename().string());
    }
    // Name order, so that the choice between two candidates does not depend on the listing order.
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        std::string candidate = std::string(root) + "/" + folder + "/" + kComponentFile;
        // Only the immediate subfolders of root are tried, each for kComponentFile directly inside
        // it. The first folder in name order whose candidate passes CheckFilePath wins.
        if (CheckFilePath(candidate.c_str(), 3) == 3) return CCA_String(candidate);
    }
    return CCA_String();
}

void OECPluginManager::Discover() {
    OECLogCallback cb = g_logCallback.load();
    TraceTo(cb, 2, "GetOECPlugins in");
    // OEC_HOME may be unset, giving null; FindComponent then returns empty and that root is
    // skipped.
    const char* home = getenv("OEC_HOME");
    std::vector<std::pair<CCA_String, CCA_String>> found;  // (component path, root)
    // searchDir is tried before OEC_HOME, so when both hold a component with the same provider
    // name, the one under searchDir is kept.
    for (const char* root : {searchDir.c_str(), home}) {
        CCA_String componentPath = FindComponent(root);
        if (componentPath.IsEmpty()) continue;
        TraceTo(cb, 2, std::string("oecPath:") + componentPath.c_str());
        found.emplace_back(componentPath, CCA_String(root));
    }
    // The file system is searched without the lock; only loading and inserting into components
    // happen under it.
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [componentPath, root] : found) {
        auto component = std::make_unique<CRF_OECPlugin>(componentPath.c_str(), root.c_str());
        if (!component->Load()) {
            TraceTo(cb, 0, std::string("Load false:") + componentPath.c_str());
            continue;
        }
        TraceTo(cb, 2, std::string("Load success:") + componentPath.c_str());
        // The first component loaded under a provider name wins.
        if (components.count(component->GetProviderName())) continue;
        CCA_String key = component->GetProviderName();
        components[key] = component.release();
    }
    // Set even when no component was found or loaded.
    loaded = 1;
}

// Appends to out without clearing it. The pointers stay owned by the manager and are freed by its
// destructor.
void OECPluginManager::GetOECPlugins(std::vector<CRF_OECPlugin*>* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> guard(lock);
    for (auto& [name, component] : components) out->push_back(component);
}

// current changes only on a match; an unknown or null name returns null and leaves the previous
// selection.
CRF_OECPlugin* OECPluginManager::SelectPlugin(const char* providerName) {
    if (providerName == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(lock);
    auto it = components.find(CCA_String(providerName));
    if (it == components.end()) return nullptr;
    current = it->second;
    return current;
}

size_t OECPluginManager::GetCount() {
    std::lock_guard<std::mutex> guard(lock);
    return components.size();
}
