// The rendering plugin's entry points: it registers one implementation, RENDER for OFD.
#include <zodedado/nq_plugin.h>

#include "render_dev.h"

namespace {

class RenderPlugin : public INQApiPlugin {
public:
    explicit RenderPlugin(INQApi_Dev* api) : INQApiPlugin(api) {
        name = "render";
        major = 1;
        minor = 0;
        version = "1.0";
    }
};

}  // namespace

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** plugin) {
    if (!api || !plugin) return NQ_ERR_INVALID_PARAM;
    try {
        auto* p = new RenderPlugin(api);
        auto* dev = new zod::render::OfdRenderDev(api);
        NQErrorCode rc = p->RegisterInterface(dev);
        if (NQFailed(rc)) {
            delete dev;
            delete p;
            return rc;
        }
        *plugin = p;
        return NQ_OK;
    } catch (...) {
        return NQ_ERR_CORE_FAILED;
    }
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) {
    try {
        if (plugin) plugin->UnregisterAllInterface();
        delete plugin;
    } catch (...) {
    }
    return NQ_OK;
}
