#include "convertkit/converter_plugin.h"

namespace zod::convertkit {

namespace {

class ConverterPlugin final : public INQApiPlugin {
public:
    ConverterPlugin(INQApi_Dev* api, const char* pluginName) : INQApiPlugin(api) {
        name = pluginName;
        major = 1;
        minor = 0;
    }
};

}  // namespace

NQErrorCode InitConverterPlugin(INQApi_Dev* api, INQApiPlugin** out, const char* name,
                                const std::function<ConverterList()>& make) {
    return NQPluginInit(api, out, [name](INQApi_Dev* a) { return new ConverterPlugin(a, name); },
                        [&make](INQApi_Dev*) { return make(); });
}

NQErrorCode UninitConverterPlugin(INQApiPlugin* plugin) { return NQPluginUninit(plugin); }

}  // namespace zod::convertkit
