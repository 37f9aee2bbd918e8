// Plugin side: the plugin object every plugin derives from and the entry points a plugin module exports.
#pragma once

#include <memory>
#include <vector>

#include <zaz20/zaz20.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_devinterface.h>
#include <zodedado/zodedado_export.h>

struct NQPluginInterfaceList;

// The plugin object a plugin module creates in NQInitPlugin and deletes in NQUninitPlugin. It keeps the
// interfaces registered through it so that UnregisterAllInterface can unregister and delete them together.
class ZODEDADO_API INQApiPlugin {
protected:
    explicit INQApiPlugin(INQApi_Dev* api);

public:
    // A copy shares the interface list of the object it was copied from.
    INQApiPlugin(const INQApiPlugin& other);
    INQApiPlugin& operator=(const INQApiPlugin& other);
    virtual ~INQApiPlugin();

    const char* GetName();
    // Writes major and minor where the pointers are not null. Returns the version text; when the plugin
    // set none, it becomes "major.minor" (logged once as a warning).
    const char* GetVersion(int* major, int* minor);
    INQApi_Dev* GetNQApi() const;
    // Registers dev with the API object. On success or a warning (0x1000007: slot taken) the plugin keeps
    // dev and later unregisters and deletes it; on an error result dev stays the caller's.
    NQErrorCode RegisterInterface(INQApi_DevInterface* dev);
    // Unregisters and deletes every kept interface, in registration order, then empties the list.
    // Must not run concurrently with RegisterInterface on the same plugin.
    void UnregisterAllInterface();

protected:
    const char* name;  // the deriving class sets it; "" by default
    int major;
    int minor;
    CCA_String version;
    INQApi_Dev* api;
    std::shared_ptr<NQPluginInterfaceList> interfaces;
};

// The plugin object of a module that keeps nothing of its own in it: a name (a string that outlives the
// object, such as a literal) and a version; a null pluginVersion leaves the version text unset.
class NQNamedPlugin final : public INQApiPlugin {
public:
    NQNamedPlugin(INQApi_Dev* api, const char* pluginName, int pluginMajor, int pluginMinor,
                  const char* pluginVersion = nullptr)
        : INQApiPlugin(api) {
        name = pluginName;
        major = pluginMajor;
        minor = pluginMinor;
        if (pluginVersion) version = pluginVersion;
    }
};

// Entry points of a plugin module (resolved by name, extern "C").
// NQInitPlugin: on success (no bit 0x2000000) *plugin holds the plugin object, valid until NQUninitPlugin;
// the plugin registers its interfaces during the call.
typedef NQErrorCode (*NQInitPluginFn)(INQApi_Dev* api, INQApiPlugin** plugin);
// NQUninitPlugin: called once, only after a successful NQInitPlugin; the result is ignored.
typedef NQErrorCode (*NQUninitPluginFn)(INQApiPlugin* plugin);

// Marks an entry point of a plugin or core module: C linkage, visible despite hidden visibility.
#if defined(_WIN32)
#define NQ_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define NQ_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The bodies of a plugin module's two entry points, so that each plugin writes only what it registers:
//
//   NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
//       return NQPluginInit(api, out, [](INQApi_Dev* a) { return new MyPlugin(a); },
//                           [](INQApi_Dev* a) { return NQPluginInterfaces(new MyDev(a), new MyOtherDev()); });
//   }
//   NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
//
// NQPluginInit makes the plugin object with makePlugin(api), registers every interface makeInterfaces(api)
// returns through it (one the registry refuses is deleted), and hands the plugin out in *out. It fails,
// leaving nothing registered or allocated, when a parameter is null (NQ_ERR_INVALID_PARAM), when every
// interface was refused (the registry's code) or when anything throws (NQ_ERR_CORE_FAILED).
using NQPluginInterfaceSet = std::vector<std::unique_ptr<INQApi_DevInterface>>;

template <class... Devs>
NQPluginInterfaceSet NQPluginInterfaces(Devs*... devs) {
    NQPluginInterfaceSet set;
    (set.emplace_back(devs), ...);
    return set;
}

template <class MakePlugin, class MakeInterfaces>
NQErrorCode NQPluginInit(INQApi_Dev* api, INQApiPlugin** out, MakePlugin&& makePlugin,
                         MakeInterfaces&& makeInterfaces) noexcept {
    if (!api || !out) return NQ_ERR_INVALID_PARAM;
    std::unique_ptr<INQApiPlugin> plugin;
    try {
        plugin.reset(makePlugin(api));
        if (!plugin) return NQ_ERR_CORE_FAILED;
        NQErrorCode refused = NQ_OK;
        bool kept = false;
        for (std::unique_ptr<INQApi_DevInterface>& dev : makeInterfaces(api)) {
            if (!dev) continue;
            NQErrorCode rc = plugin->RegisterInterface(dev.get());
            if (NQFailed(rc)) {
                if (refused == NQ_OK) refused = rc;
                continue;  // still ours: deleted with the set
            }
            dev.release();  // kept by the plugin object until UnregisterAllInterface
            kept = true;
        }
        if (!kept && refused != NQ_OK) return refused;
        *out = plugin.release();
        return NQ_OK;
    } catch (...) {
        try {
            if (plugin) plugin->UnregisterAllInterface();
        } catch (...) {
        }
        return NQ_ERR_CORE_FAILED;
    }
}

// NQUninitPlugin's body: unregisters and deletes the plugin's interfaces, then the plugin; never throws.
inline NQErrorCode NQPluginUninit(INQApiPlugin* plugin) noexcept {
    try {
        if (plugin) plugin->UnregisterAllInterface();
        delete plugin;
    } catch (...) {
    }
    return NQ_OK;
}
