// The picture input plugin: registers the IMAGE to OFD converter.
#include <zodedado/nq_context.h>

#include "convertkit/byte_converter.h"
#include "convertkit/converter_plugin.h"
#include "image_to_ofd.h"

namespace {

// Adapts ConvertImageToOfd to the byte-converter interface, reading options from the JSON
// parameters.
class ImageToOfdConverter final : public zod::convertkit::ByteConverter {
public:
    ImageToOfdConverter() : ByteConverter(NQDOC_IMAGE, NQDOC_OFD) { FillTargetDocuments(); }
    const char* GetImplName() const override { return "imagein IMAGE to OFD"; }

protected:
    bool ConvertBytes(INQApiContext* ctx, const std::vector<uint8_t>& source, ICA_StreamWriter* out,
                      const NQJson* param) override {
        zod::imagein::ImageToOfdOptions options;
        options.pageSize = zod::convertkit::ParamString(param, "PageSize", "");
        options.fallbackDpi = zod::convertkit::ParamDouble(param, "DPI", options.fallbackDpi);
        // The conversion uses the fallback resolution without checking it, so values outside
        // 1..100000, or NaN, are reset to 96 here.
        if (!(options.fallbackDpi >= 1 && options.fallbackDpi <= 100000)) options.fallbackDpi = 96;
        std::string error;
        if (zod::imagein::ConvertImageToOfd(source, out, options, &error)) return true;
        // On failure the cause from the conversion goes to the context, and false is returned with
        // nothing written to out.
        ctx->SetErrorFormat(0x2000005, "IMAGE to OFD: %s", error.c_str());
        return false;
    }
};

}  // namespace

// Plugin entry point: registers, under the name "imagein", a list holding the single image
// converter.
NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    return zod::convertkit::InitConverterPlugin(api, out, "imagein", [] {
        zod::convertkit::ConverterList list;
        list.push_back(std::make_unique<ImageToOfdConverter>());
        return list;
    });
}

// Releases the plugin through the shared converter-plugin teardown.
NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) {
    return zod::convertkit::UninitConverterPlugin(plugin);
}
