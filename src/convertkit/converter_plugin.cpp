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
    try {
        if (!api || !out) return 0x2000002;
        auto plugin = std::make_unique<ConverterPlugin>(api, name);
        for (auto& converter : make()) {
            // On an error result the registry did not take the object: it stays ours and is deleted here.
            if (!(plugin->RegisterInterface(converter.get()) & 0x2000000)) converter.release();
        }
        *out = plugin.release();
        return 0;
    } catch (...) {
        return 0x2000005;
    }
}

NQErrorCode UninitConverterPlugin(INQApiPlugin* plugin) {
    try {
        if (plugin) {
            plugin->UnregisterAllInterface();
            delete plugin;
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace zod::convertkit
