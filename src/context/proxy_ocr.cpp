/*
 * Runs OCR on an image given as a bitmap, a memory buffer, a stream or a file path, and returns a
 * text page, JSON or a string. Each public overload picks one From* template by source kind. That
 * template calls Enter, then a For* helper that validates the source and finds the plugin by
 * document type. It then runs the call under GuardCall with a default result. A bitmap is always
 * taken as NQDOC_IMAGE, a stream's type is detected from its content, and a file's type is
 * detected from its path.
 */
#include <memory>

#include "api/doctype_detect.h"
#include "context/file_path_fault.h"
#include "context/proxies.h"

namespace zod::context {

// OCR works on images that are not the context's document: the plugin is picked by the image's own type
// and no method flag is consulted.

namespace {
using Dev = INQApiOcr_Dev;
}

// This still answers from the support table, although the OCR calls below never consult it.
bool NQApiOcr_Proxy::CheckSupportMethod(NQDocType docType, uint8_t method) {
    return m_api->support(m_interfaceType, docType, method);
}

// There are two failures. A type that is not a valid document type gives a "Document type is
// unknown" error; a valid type with no plugin gives an error naming the interface and document
// type, and the null dev is still returned.
Dev* NQApiOcr_Proxy::ForType(INQApiContext* ctx, NQDocType type) const {
    if (!NQIsValidDocType(type)) {
        ctx->SetError(NQ_ERR_NOT_SUPPORTED, "Document type is unknown");
        return nullptr;
    }
    auto* dev = static_cast<Dev*>(m_api->GetInterface(m_interfaceType, type));
    if (!dev) {
        ctx->SetErrorFormat(NQ_ERR_NOT_SUPPORTED, "Absent plugin interface, interfaceType(%s), docType(%s)",
                            m_api->GetInterfaceTypeName(m_interfaceType), m_api->GetDocTypeName(type));
    }
    return dev;
}

// Both a null bitmap and format 0 are rejected as invalid parameters. Any other format is sent to
// the image plugin without further checks.
Dev* NQApiOcr_Proxy::ForDib(INQApiContext* ctx, CCA_Dib* dib) const {
    if (!dib) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "dib(nullptr) is incorrect");
        return nullptr;
    }
    if (dib->GetFormat() == 0) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "dib format is unknown");
        return nullptr;
    }
    return ForType(ctx, NQDOC_IMAGE);
}

// Whatever type the detector reads from the stream goes through ForType's validity check, so an
// unrecognised stream ends in the unknown-type error.
Dev* NQApiOcr_Proxy::ForStream(INQApiContext* ctx, ICA_StreamReader* reader) const {
    if (!reader) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "streamreader is null");
        return nullptr;
    }
    return ForType(ctx, zod::api::NQDetectStreamDocType(reader));
}

Dev* NQApiOcr_Proxy::ForFile(INQApiContext* ctx, const char* utf8Path, const NQWChar* path) const {
    // The check must give back the same value 3 it was asked for. On failure a null path gets a
    // fixed message; otherwise the message names the path and appends the fault text FilePathFault
    // builds for it.
    if (CheckFilePath(utf8Path, 3) != 3) {
        if (!utf8Path)
            ctx->SetError(NQ_ERR_INVALID_PARAM, "File path(nullptr) is incorrect");
        else
            ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "File path(%s) is incorrect%s", utf8Path,
                                zod::context::FilePathFault(utf8Path).c_str());
        return nullptr;
    }
    // The UTF-8 path has passed its check here, so an empty wide form means the conversion
    // produced nothing. That is reported as bad UTF-8.
    if (!path || !path[0]) {
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "File path(%s) is not valid utf8 encoded", utf8Path);
        return nullptr;
    }
    // The type is detected from the wide path, with no JSON options.
    return ForType(ctx, zod::api::DetectDocType(m_api, path, NQSharedPtr<const NQJson>(), nullptr, true));
}

// R is deduced from fail, and F is any callable taking (Dev*, CCA_Dib*). Enter runs before ForDib,
// so validation errors are set on an entered context.
template <class R, class F>
R NQApiOcr_Proxy::FromDib(INQApiContext* ctx, const char* name, CCA_Dib* dib, R fail, F&& call) const {
    if (!Enter(ctx, name)) return fail;
    Dev* dev = ForDib(ctx, dib);
    return dev ? zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev, dib); }) : fail;
}

template <class R, class F>
R NQApiOcr_Proxy::FromStream(INQApiContext* ctx, const char* name, ICA_StreamReader* reader, R fail,
                             F&& call) const {
    if (!Enter(ctx, name)) return fail;
    Dev* dev = ForStream(ctx, reader);
    return dev ? zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev, reader); }) : fail;
}

template <class R, class F>
R NQApiOcr_Proxy::FromBuffer(INQApiContext* ctx, const char* name, uint8_t* data, uint32_t size, R fail,
                             F&& call) const {
    if (!Enter(ctx, name)) return fail;
    // A null pointer or a size of 0 is rejected before any reader is created.
    if (!data || size == 0) {
        ctx->SetError(NQ_ERR_INVALID_PARAM, "Buffer is empty");
        return fail;
    }
    // The caller keeps the memory; the reader over it is ours and goes when the plugin returns.
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateMemoryStreamReader(data, size, 0));
    // The unique_ptr destroys the reader on every return from here. The plugin may use it only
    // during the call.
    Dev* dev = ForStream(ctx, reader.get());
    return dev ? zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev, reader.get()); })
               : fail;
}

// The callable receives the wide path; the UTF-8 form serves only the checks and messages in
// ForFile.
template <class R, class F>
R NQApiOcr_Proxy::FromFile(INQApiContext* ctx, const char* name, const char* utf8Path, const NQWChar* path,
                           R fail, F&& call) const {
    if (!Enter(ctx, name)) return fail;
    Dev* dev = ForFile(ctx, utf8Path, path);
    return dev ? zod::errorpath::GuardCall<R>(ctx, name, fail, [&] { return call(dev, path); }) : fail;
}

IG_TextPage* NQApiOcr_Proxy::ImageToTextpage(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    // The null is cast so that R deduces as IG_TextPage* and not std::nullptr_t; with nullptr_t,
    // the lambda's IG_TextPage* result could not convert to R inside GuardCall<R>.
    return FromDib(ctx, "NQApiOcr_Proxy::ImageToTextpage", dib, static_cast<IG_TextPage*>(nullptr),
                   [&](Dev* dev, CCA_Dib* d) { return dev->ImageToTextpage(ctx, d, param); });
}

IG_TextPage* NQApiOcr_Proxy::ImageToTextpage(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                             NQSharedPtr<NQJson> param) {
    return FromBuffer(ctx, "NQApiOcr_Proxy::ImageToTextpage", data, size, static_cast<IG_TextPage*>(nullptr),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToTextpage(ctx, r, param); });
}

IG_TextPage* NQApiOcr_Proxy::ImageToTextpage(INQApiContext* ctx, ICA_StreamReader* reader,
                                             NQSharedPtr<NQJson> param) {
    return FromStream(ctx, "NQApiOcr_Proxy::ImageToTextpage", reader, static_cast<IG_TextPage*>(nullptr),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToTextpage(ctx, r, param); });
}

IG_TextPage* NQApiOcr_Proxy::ImageToTextpage(INQApiContext* ctx, const NQWChar* path,
                                             NQSharedPtr<NQJson> param) {
    // The UTF-8 copy exists only for ForFile's check and messages. A null path is passed as null,
    // so ForFile gives its null-path message.
    CCA_String utf8 = Unicode2Utf8(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToTextpage", path ? utf8.c_str() : nullptr, path,
                    static_cast<IG_TextPage*>(nullptr),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToTextpage(ctx, p, param); });
}

IG_TextPage* NQApiOcr_Proxy::ImageToTextpage(INQApiContext* ctx, const char* path,
                                             NQSharedPtr<NQJson> param) {
    // The wide copy is a local, so it lives until FromFile returns. If the conversion yields an
    // empty string, ForFile reports the path as not valid UTF-8.
    CCA_WString wide = Utf82Unicode(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToTextpage", path, wide, static_cast<IG_TextPage*>(nullptr),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToTextpage(ctx, p, param); });
}
// The JSON results take the same four routes as the text-page calls, with an empty pointer as the
// default.
NQSharedPtr<NQJson> NQApiOcr_Proxy::ImageToJson(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    return FromDib(ctx, "NQApiOcr_Proxy::ImageToJson", dib, NQSharedPtr<NQJson>(),
                   [&](Dev* dev, CCA_Dib* d) { return dev->ImageToJson(ctx, d, param); });
}

NQSharedPtr<NQJson> NQApiOcr_Proxy::ImageToJson(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                                NQSharedPtr<NQJson> param) {
    return FromBuffer(ctx, "NQApiOcr_Proxy::ImageToJson", data, size, NQSharedPtr<NQJson>(),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToJson(ctx, r, param); });
}

NQSharedPtr<NQJson> NQApiOcr_Proxy::ImageToJson(INQApiContext* ctx, ICA_StreamReader* reader,
                                                NQSharedPtr<NQJson> param) {
    return FromStream(ctx, "NQApiOcr_Proxy::ImageToJson", reader, NQSharedPtr<NQJson>(),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToJson(ctx, r, param); });
}

NQSharedPtr<NQJson> NQApiOcr_Proxy::ImageToJson(INQApiContext* ctx, const NQWChar* path,
                                                NQSharedPtr<NQJson> param) {
    CCA_String utf8 = Unicode2Utf8(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToJson", path ? utf8.c_str() : nullptr, path,
                    NQSharedPtr<NQJson>(),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToJson(ctx, p, param); });
}

NQSharedPtr<NQJson> NQApiOcr_Proxy::ImageToJson(INQApiContext* ctx, const char* path,
                                                NQSharedPtr<NQJson> param) {
    CCA_WString wide = Utf82Unicode(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToJson", path, wide, NQSharedPtr<NQJson>(),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToJson(ctx, p, param); });
}
// The string results follow the same routes, with an empty CCA_String as the default.
CCA_String NQApiOcr_Proxy::ImageToString(INQApiContext* ctx, CCA_Dib* dib, NQSharedPtr<NQJson> param) {
    return FromDib(ctx, "NQApiOcr_Proxy::ImageToString", dib, CCA_String(),
                   [&](Dev* dev, CCA_Dib* d) { return dev->ImageToString(ctx, d, param); });
}

CCA_String NQApiOcr_Proxy::ImageToString(INQApiContext* ctx, uint8_t* data, uint32_t size,
                                         NQSharedPtr<NQJson> param) {
    return FromBuffer(ctx, "NQApiOcr_Proxy::ImageToString", data, size, CCA_String(),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToString(ctx, r, param); });
}

CCA_String NQApiOcr_Proxy::ImageToString(INQApiContext* ctx, ICA_StreamReader* reader,
                                         NQSharedPtr<NQJson> param) {
    return FromStream(ctx, "NQApiOcr_Proxy::ImageToString", reader, CCA_String(),
                      [&](Dev* dev, ICA_StreamReader* r) { return dev->ImageToString(ctx, r, param); });
}

CCA_String NQApiOcr_Proxy::ImageToString(INQApiContext* ctx, const NQWChar* path, NQSharedPtr<NQJson> param) {
    CCA_String utf8 = Unicode2Utf8(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToString", path ? utf8.c_str() : nullptr, path, CCA_String(),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToString(ctx, p, param); });
}

// The narrow path is converted to wide just as in the other two narrow overloads.
CCA_String NQApiOcr_Proxy::ImageToString(INQApiContext* ctx, const char* path, NQSharedPtr<NQJson> param) {
    CCA_WString wide = Utf82Unicode(path);
    return FromFile(ctx, "NQApiOcr_Proxy::ImageToString", path, wide, CCA_String(),
                    [&](Dev* dev, const NQWChar* p) { return dev->ImageToString(ctx, p, param); });
}

}  // namespace zod::context
