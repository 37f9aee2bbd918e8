// The OFD output plugin: registers OFD to PDF and OFD to IMAGE.
#include <algorithm>
#include <cctype>

#include <zodedado/ig_package.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_logger.h>

#include "convertkit/byte_converter.h"
#include "convertkit/converter_plugin.h"
#include "convertkit/document_source.h"
#include "ofd_to_image.h"
#include "ofd_to_pdf.h"

namespace {

using zod::convertkit::ParamDouble;
using zod::convertkit::ParamInt;
using zod::convertkit::ParamString;

// Passes what a page run skipped to the host's log as warnings.
std::function<void(const std::string&)> WarnTo(INQApiContext* ctx) {
    // The logger comes from the host's API when that is an INQApi. Without one, the returned
    // callback does nothing, and warnings are dropped rather than failing the conversion.
    auto* api = dynamic_cast<INQApi*>(ctx->GetApi());
    INQLogger* logger = api ? api->GetLogger() : nullptr;
    // The lambda holds the logger pointer by value, so it outlives this call. The text goes
    // through "%s", so percent signs in it print as they are.
    return [logger](const std::string& text) {
        if (logger) logger->LogWarn("%s", text.c_str());
    };
}

// Converters that read an OFD and write another type.
class OfdOutConverter : public zod::convertkit::ByteConverter {
public:
    // Each subclass reads NQDOC_OFD, and y is the type it writes.
    explicit OfdOutConverter(NQDocType y) : ByteConverter(NQDOC_OFD, y) { AcceptSourceDocuments(); }

protected:
    // The bytes are first loaded as a document, and a failed load reports the loader's message
    // under this converter's label. Otherwise the work goes on through ConvertDocument.
    bool ConvertBytes(INQApiContext* ctx, const std::vector<uint8_t>& source, ICA_StreamWriter* out,
                      const NQJson* param) override {
        zod::convertkit::DocumentSource ofd(ctx, source);
        if (!ofd.Document()) {
            ctx->SetErrorFormat(0x2000005, "%s: %s", Label(), ofd.Error().c_str());
            return false;
        }
        return ConvertDocument(ctx, ofd.Document(), out, param);
    }
    // A loaded document is drawn as it is, unsaved changes included.
    bool ConvertDocument(INQApiContext* ctx, IG_Document* source, ICA_StreamWriter* out,
                         const NQJson* param) override {
        std::string error;
        // A document of another type is refused. When Write fails it fills error itself, and both
        // cases end with the same error code and the Label prefix, such as "OFD to PDF: ...".
        if (source->DocType() != NQDOC_OFD)
            error = "the source document is not an OFD document";
        else if (Write(ctx, source, out, param, &error))
            return true;
        ctx->SetErrorFormat(0x2000005, "%s: %s", Label(), error.c_str());
        return false;
    }
    virtual const char* Label() const = 0;
    // Write must set *error whenever it returns false.
    virtual bool Write(INQApiContext* ctx, IG_Document* doc, ICA_StreamWriter* out, const NQJson* param,
                       std::string* error) = 0;
};

class OfdToPdfConverter final : public OfdOutConverter {
public:
    OfdToPdfConverter() : OfdOutConverter(NQDOC_PDF) {}
    const char* GetImplName() const override { return "ofdout OFD to PDF (cairo)"; }

private:
    const char* Label() const override { return "OFD to PDF"; }
    bool Write(INQApiContext* ctx, IG_Document* doc, ICA_StreamWriter* out, const NQJson*,
               std::string* error) override {
        // The PDF converter ignores its parameters. It passes on the host's task monitor and a
        // log-backed warning sink.
        return zod::ofdout::WriteDocumentAsPdf(doc, out, ctx->GetTaskMonitor(), WarnTo(ctx), error);
    }
};

class OfdToImageConverter final : public OfdOutConverter {
public:
    OfdToImageConverter() : OfdOutConverter(NQDOC_IMAGE) {}
    const char* GetImplName() const override { return "ofdout OFD to IMAGE (cairo)"; }

private:
    const char* Label() const override { return "OFD to IMAGE"; }
    bool Write(INQApiContext* ctx, IG_Document* doc, ICA_StreamWriter* out, const NQJson* param,
               std::string* error) override {
        zod::ofdout::ImageOptions options;
        // The format is matched without regard to case, and the short names are folded in: "jpg"
        // becomes "JPEG" and "tif" becomes "TIFF". Any other name is refused before a page is
        // drawn.
        std::string format = ParamString(param, "Format", "PNG");
        std::transform(format.begin(), format.end(), format.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        if (format == "JPG") format = "JPEG";
        if (format == "TIF") format = "TIFF";
        if (format != "PNG" && format != "JPEG" && format != "TIFF") {
            *error = "unsupported picture format " + format + " (PNG, JPEG or TIFF)";
            return false;
        }
        options.format = format;
        // Unset parameters keep the ImageOptions defaults, and PageIndex defaults to 0. Quality is
        // clamped to 1..100, so 0 gives 1 and 150 gives 100.
        options.dpi = ParamDouble(param, "DPI", options.dpi);
        options.pageIndex = ParamInt(param, "PageIndex", 0);
        options.quality = std::clamp(ParamInt(param, "Quality", options.quality), 1, 100);
        return zod::ofdout::WriteDocumentAsImage(doc, out, options, ctx->GetTaskMonitor(), WarnTo(ctx),
                                                 error);
    }
};

}  // namespace

NQ_MODULE_EXPORT NQErrorCode NQInitPlugin(INQApi_Dev* api, INQApiPlugin** out) {
    // The lambda builds the list of converters this plugin offers, PDF first. InitConverterPlugin
    // receives the list under the name "ofdout".
    return zod::convertkit::InitConverterPlugin(api, out, "ofdout", [] {
        zod::convertkit::ConverterList list;
        list.push_back(std::make_unique<OfdToPdfConverter>());
        list.push_back(std::make_unique<OfdToImageConverter>());
        return list;
    });
}

NQ_MODULE_EXPORT NQErrorCode NQUninitPlugin(INQApiPlugin* plugin) {
    return zod::convertkit::UninitConverterPlugin(plugin);
}
