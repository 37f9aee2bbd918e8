/*
 * Implements the shared plugin entry points by forwarding to NQPluginInit and NQPluginUninit,
 * wrapping the name and the converter factory in callbacks.
 */
#include "convertkit/converter_plugin.h"

namespace zod::convertkit {

NQErrorCode InitConverterPlugin(INQApi_Dev* api, INQApiPlugin** out, const char* name,
                                const std::function<ConverterList()>& make) {
    // make is captured by reference, so the second callback is valid only while this call to
    // NQPluginInit is running.
    return NQPluginInit(api, out, [name](INQApi_Dev* a) { return new NQNamedPlugin(a, name, 1, 0); },
                        [&make](INQApi_Dev*) { return make(); });
}

NQErrorCode UninitConverterPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }

}  // namespace zod::convertkit
