// Finds, loads, initialises and at teardown uninitialises and unloads the plugin modules of one API object.
#pragma once

#include <map>
#include <string>

#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_plugin.h>

namespace zod::api {

class NQApiPluginMgr {
public:
    explicit NQApiPluginMgr(INQApi_Dev* api);
    ~NQApiPluginMgr();  // unloads what is left
    NQApiPluginMgr(const NQApiPluginMgr&) = delete;
    NQApiPluginMgr& operator=(const NQApiPluginMgr&) = delete;

    // Scans initParam's "PluginDir" for "*.so" (not recursive), loads each module that exports both
    // entry points and initialises them in ascending base-name order. Fills result's "Plugins" and
    // "WarnMessage". Never fails.
    void LoadAllPlugins(const NQSharedPtr<NQJson>& initParam, const NQSharedPtr<NQJson>& result);
    // Uninitialises (in ascending base-name order) and unloads every plugin.
    void UnloadAllPlugins();
    // The initialised plugin with that base name; null when absent.
    INQApiPlugin* Find(const char* baseName) const;

private:
    struct PluginRecord;
    void ScanPlugin(const std::string& dir, const NQSharedPtr<NQJson>& result);
    PluginRecord* LoadPlugin(const std::string& dir, const std::string& baseName,
                             const NQSharedPtr<NQJson>& plugins);

    INQApi_Dev* m_api;
    std::map<std::string, PluginRecord*> m_records;
    std::map<std::string, INQApiPlugin*> m_plugins;
};

}  // namespace zod::api
