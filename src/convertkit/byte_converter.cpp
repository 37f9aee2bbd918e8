/*
 * Converts a source into a target by reading the whole source into memory and handing the bytes to
 * ConvertBytes, for file paths or streams at either end, and optionally from or into an open
 * IG_Document. Each public Convert overload checks its own arguments, then goes through Guarded,
 * which opens the source, reads it with ReadAll, and either writes the result through WriteTarget
 * or merges it into a target document. Catching wraps the work so an exception becomes an error on
 * the context instead of escaping the call. File targets are written to a sibling with a .part
 * suffix and renamed only on success. The document overloads act only after AcceptSourceDocuments
 * or FillTargetDocuments registers their methods; until then they defer to the base class.
 */
#include "convertkit/byte_converter.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#include <zaz20/ca_memory.h>
#include <ravuzudez/nq_util.h>
#include <zaz20/ca_stream.h>
#include <zodedado/ig_package.h>
#include <zodedado/nq_context.h>

#include "convertkit/document_source.h"

namespace zod::convertkit {

namespace {

// Error codes for the context's SetError calls: kInvalidParam for missing or unopenable arguments,
// kFailed for failures during conversion.
constexpr int32_t kInvalidParam = 0x2000002;
constexpr int32_t kFailed = 0x2000005;

std::filesystem::path ToPath(const NQWChar* path) {
    return std::filesystem::path(NQPathToNative(path).c_str());  // names that are not UTF-8 stay as they are
}

}  // namespace

// Fails with a message in *error if the reported size or the running total passes kMaxSourceBytes.
// GetSize only sets the reservation; the loop's own count enforces the limit, so a stream that
// reports 0 but yields more still stops once bytes.size() plus the next block passes the cap. A
// failure inside the loop leaves bytes holding what was read so far.
bool ReadAll(ICA_StreamReader* reader, std::vector<uint8_t>& bytes, std::string* error) {
    int64_t size = reader->GetSize();
    if (size > kMaxSourceBytes) {
        *error = "the source is larger than 2 GB";
        return false;
    }
    bytes.clear();
    // Only a positive size is reserved; a zero or negative report leaves growth to the loop.
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    // A 64 KiB block on the stack; ReadBlock returning 0 ends the loop.
    uint8_t block[1 << 16];
    for (size_t n; (n = reader->ReadBlock(block, sizeof block)) > 0;) {
        if (static_cast<int64_t>(bytes.size() + n) > kMaxSourceBytes) {
            *error = "the source is larger than 2 GB";
            return false;
        }
        bytes.insert(bytes.end(), block, block + n);
    }
    return true;
}

// The three Param helpers return fallback when param is null or lacks key, and otherwise pass
// fallback on to the getter as well.
int ParamInt(const NQJson* param, const char* key, int fallback) {
    return param && param->HasMember(key) ? param->GetInt(key, fallback) : fallback;
}

double ParamDouble(const NQJson* param, const char* key, double fallback) {
    return param && param->HasMember(key) ? param->GetDouble(key, fallback) : fallback;
}

std::string ParamString(const NQJson* param, const char* key, const std::string& fallback) {
    return param && param->HasMember(key) ? param->GetString(key, fallback.c_str()).str() : fallback;
}

// Registers the four file and stream combinations; the document methods are added only by
// AcceptSourceDocuments and FillTargetDocuments.
ByteConverter::ByteConverter(NQDocType x, NQDocType y) : INQApiX2Y_Dev(x, y) {
    for (unsigned char m : {NQ_CONVERT_FILE_TO_FILE, NQ_CONVERT_FILE_TO_STREAM, NQ_CONVERT_STREAM_TO_FILE,
                            NQ_CONVERT_STREAM_TO_STREAM})
        SetSupportMethod(m);
}

namespace {

// Runs `work`, turning anything thrown into the context's error record.
bool Catching(INQApiContext* ctx, const std::function<bool()>& work) {
    // With no context there is nowhere to record an error, so work is not run and the call fails.
    if (!ctx) return false;
    try {
        return work();
    } catch (const std::bad_alloc&) {
        ctx->SetError(kFailed, "Out of memory while converting");
    } catch (const std::exception& e) {
        ctx->SetErrorFormat(kFailed, "Conversion failed: %s", e.what());
    } catch (...) {
        ctx->SetError(kFailed, "Conversion failed");
    }
    return false;
}

// Writes the target through `write` to dst, or to dstPath: the file appears only when the conversion
// succeeded (a sibling is written, then renamed).
bool WriteTarget(INQApiContext* ctx, ICA_StreamWriter* dst, const NQWChar* dstPath,
                 const std::function<bool(ICA_StreamWriter*)>& write) {
    // A stream target takes precedence over dstPath and is written directly, with no temporary
    // file.
    if (dst) return write(dst);
    if (!dstPath) {
        ctx->SetError(kInvalidParam, "Invalid dest stream");
        return false;
    }
    std::filesystem::path target = ToPath(dstPath);
    // For a target "out.pdf" the writer opens "out.pdf.part"; only a successful rename makes
    // "out.pdf" appear.
    std::filesystem::path temp = target;
    temp += ".part";
    std::unique_ptr<ICA_StreamWriter> out(ICA_StreamWriter::CreateFileStreamWriter(temp.string().c_str(), 0));
    if (!out) {
        ctx->SetErrorFormat(kInvalidParam, "Invalid destfile(%s)", target.string().c_str());
        return false;
    }
    bool ok = write(out.get());
    // Flush is evaluated before ok, so it runs even when write failed, and a failed flush turns
    // success into failure.
    ok = out->Flush() && ok;
    // Destroying the writer releases the temporary file before it is renamed or removed.
    out.reset();
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, target, ec);
    // On any failure the temporary file is removed. The message here is set only when writing
    // succeeded and the rename failed; a failed write leaves the error record to whatever write
    // set.
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        if (ok) ctx->SetErrorFormat(kFailed, "Cannot write %s", target.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

// When dstDoc is given it takes the result; otherwise WriteTarget picks dst, then dstPath. All
// work runs inside Catching, so a null ctx fails before anything is read.
bool ByteConverter::Guarded(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* srcPath,
                            ICA_StreamWriter* dst, const NQWChar* dstPath, IG_Document* dstDoc,
                            const NQJson* param) {
    return Catching(ctx, [&] {
        // Owns only a reader opened from srcPath; a caller's src is never deleted here.
        std::unique_ptr<ICA_StreamReader> opened;
        if (!src) {
            if (srcPath) opened.reset(ICA_StreamReader::CreateFileStreamReader(srcPath, 0));
            if (!opened) {
                ctx->SetErrorFormat(
                    kInvalidParam, "Invalid srcfile(%s)",
                    srcPath ? NQPathToNative(srcPath).c_str() : "nullptr");
                return false;
            }
            src = opened.get();
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadAll(src, bytes, &error)) {
            ctx->SetError(kFailed, error.c_str());
            return false;
        }
        // The source file is closed as soon as its bytes are in memory, before any target is
        // written.
        opened.reset();
        if (!dstDoc)
            return WriteTarget(ctx, dst, dstPath,
                               [&](ICA_StreamWriter* out) { return ConvertBytes(ctx, bytes, out, param); });
        // A target document: the converted bytes open as a document whose pages join the caller's.
        std::unique_ptr<ICA_StreamWriter> memory(ICA_StreamWriter::CreateMemoryStreamWriter(-1));
        // Converting into memory first means a failed ConvertBytes leaves dstDoc untouched.
        if (!memory || !ConvertBytes(ctx, bytes, memory.get(), param)) return false;
        size_t size = 0;
        // DetachBuffer hands the buffer over; it is copied into converted and freed with
        // CA_FreeMemory at once, so converted alone holds the bytes from here on.
        uint8_t* data = memory->DetachBuffer(&size);
        std::vector<uint8_t> converted(data, data + size);
        CA_FreeMemory(data);
        DocumentSource made(ctx, converted);
        if (!made.Document()) {
            ctx->SetErrorFormat(kFailed, "The converted document does not open: %s", made.Error().c_str());
            return false;
        }
        // Any nonzero code from MergeDocument counts as failure and is reported in hex.
        NQErrorCode rc = dstDoc->MergeDocument(made.Document(), NQSharedPtr<const NQJson>(), nullptr);
        if (rc != 0) {
            ctx->SetErrorFormat(kFailed, "The target document cannot take the converted pages (error 0x%x)",
                                static_cast<unsigned>(rc));
            return false;
        }
        return true;
    });
}

bool ByteConverter::Convert(INQApiContext* ctx, ICA_StreamReader* src, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    // The caller-facing overloads check their own arguments before Guarded; with a null ctx they
    // fail without recording anything.
    if (!src || !dst) {
        if (ctx) ctx->SetError(kInvalidParam, src ? "Invalid dest stream" : "Invalid src stream");
        return false;
    }
    return Guarded(ctx, src, nullptr, dst, nullptr, nullptr, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    if (!src) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid src stream");
        return false;
    }
    return Guarded(ctx, src, nullptr, nullptr, dstPath, nullptr, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    if (!dst) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid dest stream");
        return false;
    }
    return Guarded(ctx, nullptr, srcPath, dst, nullptr, nullptr, param.get());
}

// No checks here: Guarded reports a null srcPath as "nullptr", and WriteTarget reports a null
// dstPath.
bool ByteConverter::Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    return Guarded(ctx, nullptr, srcPath, nullptr, dstPath, nullptr, param.get());
}

void ByteConverter::AcceptSourceDocuments() {
    SetSupportMethod(NQ_CONVERT_DOC_TO_FILE);
    SetSupportMethod(NQ_CONVERT_DOC_TO_STREAM);
}

void ByteConverter::FillTargetDocuments() {
    SetSupportMethod(NQ_CONVERT_FILE_TO_DOC);
    SetSupportMethod(NQ_CONVERT_STREAM_TO_DOC);
}

// As written, it ignores param and hands the document to the base class's stream conversion with
// an empty parameter object.
bool ByteConverter::ConvertDocument(INQApiContext* ctx, IG_Document* source, ICA_StreamWriter* out,
                                    const NQJson*) {
    return INQApiX2Y_Dev::Convert(ctx, source, out, NQSharedPtr<NQJson>());
}

bool ByteConverter::Convert(INQApiContext* ctx, IG_Document* src, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    // Until AcceptSourceDocuments registers this method, the call goes straight to the base class.
    if (!CheckSupportMethod(NQ_CONVERT_DOC_TO_STREAM)) return INQApiX2Y_Dev::Convert(ctx, src, dst, param);
    if (!src || !dst) {
        if (ctx) ctx->SetError(kInvalidParam, src ? "Invalid dest stream" : "Invalid src document");
        return false;
    }
    return Catching(ctx, [&] { return ConvertDocument(ctx, src, dst, param.get()); });
}

bool ByteConverter::Convert(INQApiContext* ctx, IG_Document* src, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    if (!CheckSupportMethod(NQ_CONVERT_DOC_TO_FILE)) return INQApiX2Y_Dev::Convert(ctx, src, dstPath, param);
    if (!src) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid src document");
        return false;
    }
    // The document is converted into a .part file that is renamed on success, the same as byte
    // conversions to a path.
    return Catching(ctx, [&] {
        return WriteTarget(ctx, nullptr, dstPath, [&](ICA_StreamWriter* out) {
            return ConvertDocument(ctx, src, out, param.get());
        });
    });
}

bool ByteConverter::Convert(INQApiContext* ctx, ICA_StreamReader* src, IG_Document* dst,
                            NQSharedPtr<NQJson> param) {
    // Until FillTargetDocuments registers this method, the base class handles the call.
    if (!CheckSupportMethod(NQ_CONVERT_STREAM_TO_DOC)) return INQApiX2Y_Dev::Convert(ctx, src, dst, param);
    if (!src || !dst) {
        if (ctx) ctx->SetError(kInvalidParam, src ? "Invalid dest document" : "Invalid src stream");
        return false;
    }
    return Guarded(ctx, src, nullptr, nullptr, nullptr, dst, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, const NQWChar* srcPath, IG_Document* dst,
                            NQSharedPtr<NQJson> param) {
    // Guarded opens srcPath itself, so only the target document needs checking here.
    if (!CheckSupportMethod(NQ_CONVERT_FILE_TO_DOC)) return INQApiX2Y_Dev::Convert(ctx, srcPath, dst, param);
    if (!dst) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid dest document");
        return false;
    }
    return Guarded(ctx, nullptr, srcPath, nullptr, nullptr, dst, param.get());
}

}  // namespace zod::convertkit
