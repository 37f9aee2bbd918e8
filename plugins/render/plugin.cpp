// The rendering plugin's entry points: it registers one implementation, RENDER for OFD.
#include <zodedado/nq_plugin.h>

#include "render_dev.h"

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** plugin) {
    return NQPluginInit(api, plugin, [](INQApi_Dev* a) { return new NQNamedPlugin(a, "render", 1, 0, "1.0"); },
                        [](INQApi_Dev* a) { return NQPluginInterfaces(new zod::render::OfdRenderDev(a)); });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }
