// Base classes of dev interfaces and the default bodies of the converter overloads.
#include <cstring>
#include <memory>

#include <zodedado/nq_context.h>
#include <zodedado/nq_devinterface.h>
#include <ravuzudez/nq_util.h>

// Starts with every supportMethods flag zeroed, so a new interface declares no method until a flag
// is set.
INQApi_DevInterface::INQApi_DevInterface(unsigned char type, NQDocType doc)
    : interfaceType(type), docType(doc) {
    memset(supportMethods, 0, sizeof supportMethods);
}

// Copies the method flags byte for byte, so the copy declares exactly the methods the source
// declares.
INQApi_DevInterface::INQApi_DevInterface(const INQApi_DevInterface& other)
    : interfaceType(other.interfaceType), docType(other.docType) {
    memcpy(supportMethods, other.supportMethods, sizeof supportMethods);
}

INQApi_DevInterface& INQApi_DevInterface::operator=(const INQApi_DevInterface& other) {
    interfaceType = other.interfaceType;
    docType = other.docType;
    memcpy(supportMethods, other.supportMethods, sizeof supportMethods);
    return *this;
}

INQApi_DevInterface::~INQApi_DevInterface() = default;

// The interface type is always NQ_ITF_CONVERT, and x is stored as the base class's docType, which
// xDocType then reads.
INQApi_DevX2YInterface::INQApi_DevX2YInterface(NQDocType x, NQDocType y)
    : INQApi_DevInterface(NQ_ITF_CONVERT, x), xDocType(docType), yDocType(y) {}

// xDocType must view this object's own docType, never the source object's.
INQApi_DevX2YInterface::INQApi_DevX2YInterface(const INQApi_DevX2YInterface& other)
    : INQApi_DevInterface(other), xDocType(docType), yDocType(other.yDocType) {}

// Copies like the copy constructor: the named `other` binds as an lvalue to the base copy
// constructor, and xDocType again reads this object's own docType.
INQApi_DevX2YInterface::INQApi_DevX2YInterface(INQApi_DevX2YInterface&& other) noexcept
    : INQApi_DevInterface(other), xDocType(docType), yDocType(other.yDocType) {}

INQApi_DevX2YInterface::~INQApi_DevX2YInterface() = default;

INQApiX2Y_Dev::INQApiX2Y_Dev(NQDocType x, NQDocType y) : INQApi_DevX2YInterface(x, y) {}
INQApiX2Y_Dev::INQApiX2Y_Dev(const INQApiX2Y_Dev& other) = default;
// Delegates to the base move constructor, which copies as described there.
INQApiX2Y_Dev::INQApiX2Y_Dev(INQApiX2Y_Dev&& other) noexcept : INQApi_DevX2YInterface(std::move(other)) {}
INQApiX2Y_Dev::~INQApiX2Y_Dev() = default;

namespace {

// Records the error only when a context is given, and always returns false, so callers can return
// its result directly.
bool NotImplemented(INQApiContext* ctx, unsigned char method) {
    if (ctx)
        ctx->SetErrorFormat(NQ_ERR_NOT_IMPLEMENTED, "%s isn't implemented",
                            GetMethodName(NQ_ITF_CONVERT, method));
    return false;
}

// Gives the error messages printable text even for a null path.
CCA_String PathText(const NQWChar* path) {
    return path ? NQPathToNative(path) : CCA_String("nullptr");
}

// A null path gives a null reader, and the failure is reported as NQ_ERR_INVALID_PARAM. The
// unique_ptr closes the file when the caller's scope ends.
std::unique_ptr<ICA_StreamReader> OpenSource(INQApiContext* ctx, const NQWChar* path) {
    std::unique_ptr<ICA_StreamReader> reader(path ? ICA_StreamReader::CreateFileStreamReader(path, 0)
                                                  : nullptr);
    if (!reader && ctx)
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Invalid srcfile(%s)", PathText(path).c_str());
    return reader;
}

// Same rules as OpenSource, for the destination; the writer is released when the caller returns.
std::unique_ptr<ICA_StreamWriter> OpenDest(INQApiContext* ctx, const NQWChar* path) {
    std::unique_ptr<ICA_StreamWriter> writer(path ? ICA_StreamWriter::CreateFileStreamWriter(path, 0)
                                                  : nullptr);
    if (!writer && ctx)
        ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "Invalid destfile(%s)", PathText(path).c_str());
    return writer;
}

}  // namespace

// Each default body reports its own method as not implemented, so a converter overrides only the
// overloads it declares.
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, IG_Document*, IG_Document*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_DOC_TO_DOC);
}
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, IG_Document*, ICA_StreamWriter*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_DOC_TO_STREAM);
}
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, ICA_StreamReader*, IG_Document*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_STREAM_TO_DOC);
}
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, IG_Document*, const NQWChar*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_DOC_TO_FILE);
}
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, const NQWChar*, IG_Document*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_FILE_TO_DOC);
}
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, ICA_StreamReader*, ICA_StreamWriter*, NQSharedPtr<NQJson>) {
    return NotImplemented(ctx, NQ_CONVERT_STREAM_TO_STREAM);
}

// The three path forms open the files and run the stream-to-stream form, when this converter declares it.
bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    // Whether this form is available depends on the STREAM_TO_STREAM flag, but the error names
    // STREAM_TO_FILE, the method the caller asked for.
    if (!CheckSupportMethod(NQ_CONVERT_STREAM_TO_STREAM))
        return NotImplemented(ctx, NQ_CONVERT_STREAM_TO_FILE);
    // A null source is reported before the destination is opened.
    if (src == nullptr) {
        if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid src stream");
        return false;
    }
    std::unique_ptr<ICA_StreamWriter> writer = OpenDest(ctx, dstPath);
    if (!writer) return false;
    // This call dispatches to the stream-to-stream overload, which the derived converter
    // overrides. The writer is destroyed only after that conversion returns.
    return Convert(ctx, src, writer.get(), param);
}

bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    if (!CheckSupportMethod(NQ_CONVERT_STREAM_TO_STREAM))
        return NotImplemented(ctx, NQ_CONVERT_FILE_TO_STREAM);
    // The source is opened before dst is checked, so a bad source path is reported first. On a
    // null dst, the reader is released on return.
    std::unique_ptr<ICA_StreamReader> reader = OpenSource(ctx, srcPath);
    if (!reader) return false;
    if (dst == nullptr) {
        if (ctx) ctx->SetError(NQ_ERR_INVALID_PARAM, "Invalid dest stream");
        return false;
    }
    return Convert(ctx, reader.get(), dst, param);
}

bool INQApiX2Y_Dev::Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    // As in the other path forms, the STREAM_TO_STREAM flag decides, while the error names
    // FILE_TO_FILE.
    if (!CheckSupportMethod(NQ_CONVERT_STREAM_TO_STREAM)) return NotImplemented(ctx, NQ_CONVERT_FILE_TO_FILE);
    std::unique_ptr<ICA_StreamReader> reader = OpenSource(ctx, srcPath);
    if (!reader) return false;
    // The destination is opened only after the source opened. On return the writer is destroyed
    // before the reader, in reverse declaration order.
    std::unique_ptr<ICA_StreamWriter> writer = OpenDest(ctx, dstPath);
    if (!writer) return false;
    return Convert(ctx, reader.get(), writer.get(), param);
}
