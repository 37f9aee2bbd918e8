// The plugin object base: keeps the interfaces a plugin registered so they can be released together.
#include <mutex>
#include <vector>

#include <zodedado/nq_plugin.h>

#include "errorpath/logging.h"

struct NQPluginInterfaceList {
    std::mutex lock;
    std::vector<INQApi_DevInterface*> items;
};

INQApiPlugin::INQApiPlugin(INQApi_Dev* owner)
    : name(""), major(0), minor(0), api(owner), interfaces(std::make_shared<NQPluginInterfaceList>()) {}

INQApiPlugin::INQApiPlugin(const INQApiPlugin& other) = default;
INQApiPlugin& INQApiPlugin::operator=(const INQApiPlugin& other) = default;
INQApiPlugin::~INQApiPlugin() = default;

const char* INQApiPlugin::GetName() { return name ? name : ""; }

const char* INQApiPlugin::GetVersion(int* majorOut, int* minorOut) {
    if (majorOut) *majorOut = major;
    if (minorOut) *minorOut = minor;
    if (version.IsEmpty()) {
        NQLogWarn("Cannot get plugin(%s) valid version", GetName());
        version.Format("%d.%d", major, minor);
    }
    return version.c_str();
}

INQApi_Dev* INQApiPlugin::GetNQApi() const { return api; }

NQErrorCode INQApiPlugin::RegisterInterface(INQApi_DevInterface* dev) {
    if (api == nullptr) return NQ_ERR_INVALID_PARAM;
    NQErrorCode code = api->RegisterInterface(dev);
    if (NQFailed(code)) return code;
    // Also kept when refused with a warning (slot taken): the plugin still owns and later deletes it.
    std::lock_guard<std::mutex> guard(interfaces->lock);
    interfaces->items.push_back(dev);
    return code;
}

void INQApiPlugin::UnregisterAllInterface() {
    std::vector<INQApi_DevInterface*> items;
    {
        std::lock_guard<std::mutex> guard(interfaces->lock);
        items.swap(interfaces->items);
    }
    for (INQApi_DevInterface* dev : items) {
        if (api) api->UnregisterInterface(dev);
        delete dev;
    }
}
