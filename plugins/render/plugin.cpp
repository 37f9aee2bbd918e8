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
    return NQPluginInit(api, plugin, [](INQApi_Dev* a) { return new RenderPlugin(a); },
                        [](INQApi_Dev* a) { return NQPluginInterfaces(new zod::render::OfdRenderDev(a)); });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
