// The PDF input plugin: registers the PDF to OFD converter.
#include <zodedado/nq_context.h>

#include "convertkit/byte_converter.h"
#include "convertkit/converter_plugin.h"
#include "pdf_to_ofd.h"

namespace {

// Converts PDF bytes to OFD bytes by delegating to ConvertPdfToOfd.
class PdfToOfdConverter final : public zod::convertkit::ByteConverter {
public:
    PdfToOfdConverter() : ByteConverter(NQDOC_PDF, NQDOC_OFD) { FillTargetDocuments(); }
    const char* GetImplName() const override { return "pdfin PDF to OFD (poppler)"; }

protected:
    // Reads Password, default empty, and MaxPages, default 20000, from the JSON parameters. A
    // failed conversion puts the converter's error text, prefixed "PDF to OFD:", into the context.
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

}  // namespace

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    // Registers under the name "pdfin" with a factory that returns a list holding one converter.
    return zod::convertkit::InitConverterPlugin(api, out, "pdfin", [] {
        zod::convertkit::ConverterList list;
        list.push_back(std::make_unique<PdfToOfdConverter>());
        return list;
    });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) {
    NQErrorCode rc = zod::convertkit::UninitConverterPlugin(plugin);
    // Runs after the converters are unregistered. The uninit result is returned whatever poppler's
    // release does.
    zod::pdfin::ReleasePoppler();
    return rc;
}
