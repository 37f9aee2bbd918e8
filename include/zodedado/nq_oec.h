// Encryption component adapter: external encryption components ("oec.so", one per folder, exporting flat
// "OEC_" entry points) serve the base library's encryption interface COFD_OECPlugin.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/zodedado_export.h>

// The value a forwarding member returns when the component does not export the entry point.
constexpr int OEC_ENTRY_MISSING = 0xEEEEEEE;  // 250539758

// Trace sink: level 0 failure, 1 warning, 2 progress. Process-wide, null by default (no trace).
typedef void (*OECLogCallback)(const char* text, int level);
ZODEDADO_API void OEC_SetLogCallback(OECLogCallback callback);
ZODEDADO_API OECLogCallback OEC_GetLogCallback();

// The component interface (C linkage in the component). Lengths are in/out: on entry the buffer size, on
// return the bytes written or needed. A null buffer asks only for the length. 0 is success.
extern "C" {
typedef int (*OEC_GetProviderInfo_Fn)(char* provider, int* providerLen, char* info2, int* info2Len,
                                      char* info3, int* info3Len, char* info4, int* info4Len);
typedef int (*OEC_Crypto_Init_Fn)(const char* param);
typedef int (*OEC_Crypto_Release_Fn)();
// Encrypt/decrypt entry points follow COFD_OECPlugin (zaz20/ofd_oec.h): handle is the component's session,
// ctx the streaming context made by Begin and released by Final.
typedef int (*OEC_Data_Fn)(void* handle, const unsigned char* in, int inLen, unsigned char* out, int* outLen);
typedef int (*OEC_Begin_Fn)(void* handle, void** ctx);
typedef int (*OEC_Update_Fn)(void* ctx, const unsigned char* in, int inLen, unsigned char* out, int* outLen);
typedef int (*OEC_Final_Fn)(void* ctx, unsigned char* out, int* outLen);
typedef int (*OEC_Login_Fn)(const char* user, const char* password);
typedef int (*OEC_Void_Fn)();
typedef int (*OEC_PutText_Fn)(const char* text);
typedef int (*OEC_PutBytes_Fn)(const unsigned char* data, int len);
typedef int (*OEC_GetBytes_Fn)(unsigned char* data, int* len);
typedef int (*OEC_GetText_Fn)(char* text, int* len);
typedef int (*OEC_Digest_Fn)(int algorithm, const unsigned char* in, int inLen, unsigned char* out,
                             int* outLen);
typedef int (*OEC_Digest_Init_Fn)(int algorithm, void** handle);
typedef int (*OEC_Digest_Update_Fn)(void* handle, const unsigned char* in, int inLen);
}

// A loadable encryption component.
class ZODEDADO_API OEC_PluginBase {
public:
    virtual ~OEC_PluginBase();
    virtual bool Load() = 0;
    virtual void Unload() = 0;
};

// One loaded component. Each forwarding member resolves its entry point when called and returns
// OEC_ENTRY_MISSING without calling anything when the component (or the module) lacks it. The
// component's own thread rules apply; the adapter adds no lock.
class ZODEDADO_API CRF_OECPlugin : public OEC_PluginBase, public COFD_OECPlugin {
public:
    // path: full path of the component's oec.so; rootDir: the folder that was searched.
    CRF_OECPlugin(const char* path, const char* rootDir);
    ~CRF_OECPlugin() override;
    CRF_OECPlugin(const CRF_OECPlugin&) = delete;
    CRF_OECPlugin& operator=(const CRF_OECPlugin&) = delete;

    // Loads the module by its full path and reads the four provider texts; false (and nothing kept
    // loaded) when the module does not load or does not report them.
    bool Load() override;
    void Unload() override;

    // COFD_OECPlugin: the base library's encryption interface, forwarded to the component.
    int EncryptData(void* handle, const unsigned char* in, int inLen, unsigned char* out,
                    int* outLen) override;
    int EncryptBegin(void* handle, void** ctx) override;
    int EncryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                      int* outLen) override;
    int EncryptFinal(void* ctx, unsigned char* out, int* outLen) override;
    int DecryptData(void* handle, const unsigned char* in, int inLen, unsigned char* out,
                    int* outLen) override;
    int DecryptBegin(void* handle, void** ctx) override;
    int DecryptUpdate(void* ctx, const unsigned char* in, int inLen, unsigned char* out,
                      int* outLen) override;
    int DecryptFinal(void* ctx, unsigned char* out, int* outLen) override;

    // The other entry points, arguments passed unchanged.
    int Crypto_Init(const char* param);
    int Crypto_Release();
    int Login(const char* user, const char* password);
    int Logout();
    int Encrypt_PutUserPwd(const char* password);
    int Encrypt_PutOwnerPwd(const char* password);
    int Encrypt_PutUserCert(const unsigned char* cert, int len);
    int Encrypt_PutOwnerCert(const unsigned char* cert, int len);
    int GetDecryptSeed(unsigned char* seed, int* len);
    int SetDecryptSeed(const unsigned char* seed, int len);
    int IsOwner();
    int GetErrMessage(char* text, int* len);
    int UpdateDecryptSeed(const unsigned char* seed, int len);
    int GetDecryptSeedInfo(char* text, int* len);
    int SetDecryptSeedRandKey(const unsigned char* key, int len);
    int Digest(int algorithm, const unsigned char* in, int inLen, unsigned char* out, int* outLen);
    int Digest_Init(int algorithm, void** handle);
    int Digest_Update(void* handle, const unsigned char* in, int inLen);
    int Digest_Final(void* handle, unsigned char* out, int* outLen);
    int InheritSeed(const unsigned char* seed, int len);

    const CCA_String& GetProviderName() const { return providerName; }
    const CCA_String& GetInfo2() const { return info2; }
    const CCA_String& GetInfo3() const { return info3; }
    const CCA_String& GetInfo4() const { return info4; }
    const CCA_String& GetPath() const { return path; }
    const CCA_String& GetRootDir() const { return rootDir; }
    bool IsLoaded() const { return module != nullptr; }

private:
    void Trace(int level, const char* text) const;
    template <typename Fn, typename... Args>
    int Forward(const char* entry, Args... args);

    CCA_String info3;
    CCA_String providerName;
    CCA_String info2;
    CCA_String info4;
    CCA_String path;
    CCA_String rootDir;
    CCA_String spare;
    NQLibrary* module = nullptr;
    OECLogCallback logCallback = nullptr;
};

// Finds and loads the components: under searchDir, then under $OEC_HOME, the first sub-folder (in name
// order) holding an "oec.so". Components are kept by provider name; the first one loaded wins.
class ZODEDADO_API OECPluginManager {
public:
    // Runs discovery at once (searchDir may be null or empty).
    explicit OECPluginManager(const char* searchDir = nullptr);
    ~OECPluginManager();
    OECPluginManager(const OECPluginManager&) = delete;
    OECPluginManager& operator=(const OECPluginManager&) = delete;

    // Runs discovery the first time; every call then appends the loaded components to *out (borrowed,
    // owned by the manager). Thread-safe.
    void GetOECPlugins(std::vector<CRF_OECPlugin*>* out);
    // The component with that provider name (becomes the current one), or null. Thread-safe.
    CRF_OECPlugin* SelectPlugin(const char* providerName);
    CRF_OECPlugin* GetCurrent() const { return current; }
    const CCA_String& GetSearchDir() const { return searchDir; }
    size_t GetCount();

    // The component path under root: root/<first sub-folder in name order with a readable oec.so>/oec.so.
    // Empty for an empty root or when none is found.
    static CCA_String FindComponent(const char* root);

private:
    void Discover();

    CRF_OECPlugin* current = nullptr;
    int loaded = 0;
    CCA_String searchDir;
    std::mutex lock;
    std::map<CCA_String, CRF_OECPlugin*> components;
};
