#include "convertkit/byte_converter.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include <ravuzudez/nq_util.h>
#include <zaz20/ca_stream.h>
#include <zodedado/nq_context.h>

namespace zod::convertkit {

namespace {

constexpr int32_t kInvalidParam = 0x2000002;
constexpr int32_t kFailed = 0x2000005;

std::filesystem::path ToPath(const NQWChar* path) {
    return std::filesystem::path(NQPathToNative(path).c_str());  // names that are not UTF-8 stay as they are
}

}  // namespace

bool ReadAll(ICA_StreamReader* reader, std::vector<uint8_t>& bytes, std::string* error) {
    int64_t size = reader->GetSize();
    if (size > kMaxSourceBytes) {
        *error = "the source is larger than 2 GB";
        return false;
    }
    bytes.clear();
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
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

int ParamInt(const NQJson* param, const char* key, int fallback) {
    return param && param->HasMember(key) ? param->GetInt(key, fallback) : fallback;
}

double ParamDouble(const NQJson* param, const char* key, double fallback) {
    return param && param->HasMember(key) ? param->GetDouble(key, fallback) : fallback;
}

std::string ParamString(const NQJson* param, const char* key, const std::string& fallback) {
    return param && param->HasMember(key) ? param->GetString(key, fallback.c_str()).str() : fallback;
}

ByteConverter::ByteConverter(NQDocType x, NQDocType y) : INQApiX2Y_Dev(x, y) {
    for (unsigned char m : {NQ_CONVERT_FILE_TO_FILE, NQ_CONVERT_FILE_TO_STREAM, NQ_CONVERT_STREAM_TO_FILE,
                            NQ_CONVERT_STREAM_TO_STREAM})
        SetSupportMethod(m);
}

bool ByteConverter::Guarded(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* srcPath,
                            ICA_StreamWriter* dst, const NQWChar* dstPath, const NQJson* param) {
    if (!ctx) return false;
    try {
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
        opened.reset();
        if (dst) return ConvertBytes(ctx, bytes, dst, param);
        if (!dstPath) {
            ctx->SetError(kInvalidParam, "Invalid dest stream");
            return false;
        }
        // The target appears only when the conversion succeeded: write a sibling, then rename it.
        std::filesystem::path target = ToPath(dstPath);
        std::filesystem::path temp = target;
        temp += ".part";
        std::unique_ptr<ICA_StreamWriter> out(
            ICA_StreamWriter::CreateFileStreamWriter(temp.string().c_str(), 0));
        if (!out) {
            ctx->SetErrorFormat(kInvalidParam, "Invalid destfile(%s)", target.string().c_str());
            return false;
        }
        bool ok = ConvertBytes(ctx, bytes, out.get(), param);
        ok = out->Flush() && ok;
        out.reset();
        std::error_code ec;
        if (ok) std::filesystem::rename(temp, target, ec);
        if (!ok || ec) {
            std::filesystem::remove(temp, ec);
            if (ok) ctx->SetErrorFormat(kFailed, "Cannot write %s", target.string().c_str());
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        ctx->SetError(kFailed, "Out of memory while converting");
    } catch (const std::exception& e) {
        ctx->SetErrorFormat(kFailed, "Conversion failed: %s", e.what());
    } catch (...) {
        ctx->SetError(kFailed, "Conversion failed");
    }
    return false;
}

bool ByteConverter::Convert(INQApiContext* ctx, ICA_StreamReader* src, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    if (!src || !dst) {
        if (ctx) ctx->SetError(kInvalidParam, src ? "Invalid dest stream" : "Invalid src stream");
        return false;
    }
    return Guarded(ctx, src, nullptr, dst, nullptr, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    if (!src) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid src stream");
        return false;
    }
    return Guarded(ctx, src, nullptr, nullptr, dstPath, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                            NQSharedPtr<NQJson> param) {
    if (!dst) {
        if (ctx) ctx->SetError(kInvalidParam, "Invalid dest stream");
        return false;
    }
    return Guarded(ctx, nullptr, srcPath, dst, nullptr, param.get());
}

bool ByteConverter::Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                            NQSharedPtr<NQJson> param) {
    return Guarded(ctx, nullptr, srcPath, nullptr, dstPath, param.get());
}

}  // namespace zod::convertkit
