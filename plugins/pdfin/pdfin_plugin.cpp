// The PDF input plugin: registers the PDF to OFD converter.
#include <zodedado/nq_context.h>
#include <zodedado/nq_plugin.h>

#include "convertkit/byte_converter.h"
#include "pdf_to_ofd.h"

namespace {

class PdfToOfdConverter final : public zod::convertkit::ByteConverter {
public:
    PdfToOfdConverter() : ByteConverter(NQDOC_PDF, NQDOC_OFD) {}
    const char* GetImplName() const override { return "pdfin PDF to OFD (poppler)"; }

protected:
    bool ConvertBytes(INQApiContext* ctx, const std::vector<uint8_t>& source, ICA_StreamWriter* out,
                      const NQJson* param) override {
        zod::pdfin::PdfToOfdOptions options;
        options.password = zod::convertkit::ParamString(param, "Password", "");
        options.maxPages = zod::convertkit::ParamInt(param, "MaxPages", options.maxPages);
        std::string error;
        if (zod::pdfin::ConvertPdfToOfd(source, out, options, ctx->GetTaskMonitor(), &error)) return true;
        ctx->SetErrorFormat(0x2000005, "PDF to OFD: %s", error.c_str());
        return false;
    }
};

class PdfInPlugin final : public INQApiPlugin {
public:
    explicit PdfInPlugin(INQApi_Dev* api) : INQApiPlugin(api) {
        name = "pdfin";
        major = 1;
        minor = 0;
    }
};

}  // namespace

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    try {
        if (!api || !out) return 0x2000002;
        auto* plugin = new PdfInPlugin(api);
        auto* converter = new PdfToOfdConverter();
        if (plugin->RegisterInterface(converter) & 0x2000000) delete converter;
        *out = plugin;
        return 0;
    } catch (...) {
        return 0x2000005;
    }
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) {
    try {
        if (plugin) {
            plugin->UnregisterAllInterface();
            delete plugin;
        }
    } catch (...) {
    }
    return 0;
}
