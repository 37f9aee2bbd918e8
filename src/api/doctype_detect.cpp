#include "api/doctype_detect.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zodedado/nq_api.h>
#include <ravuzudez/nq_util.h>

namespace zod::api {

namespace {

constexpr int64_t kMinDetectSize = 23;      // 22 bytes or less never classify
constexpr size_t kScanLimit = 1024 * 1024;  // content scan reads at most 1 MiB

bool IsPdfSignature(const uint8_t* p) { return p[0] == '%' && p[1] == 'P' && p[2] == 'D' && p[3] == 'F'; }

// "PK" followed by one of the ZIP record signatures 3,4 / 5,6 / 7,8.
bool IsZipSignature(const uint8_t* p) {
    return p[0] == 'P' && p[1] == 'K' &&
           ((p[2] == 3 && p[3] == 4) || (p[2] == 5 && p[3] == 6) || (p[2] == 7 && p[3] == 8));
}

// Restores the stream's position when detection is done, whatever path it took.
class PositionKeeper {
public:
    explicit PositionKeeper(ICA_StreamReader* s) : stream_(s), pos_(s->GetPosition()) {}
    ~PositionKeeper() { stream_->SetPosition(pos_); }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    ICA_StreamReader* stream_;
    int64_t pos_;
};

// Only the archive's entry names decide: a Word document is DOC even when it also holds OFD.xml.
NQDocType DetectZip(ICA_StreamReader* stream) {
    CCA_Context* context = CCA_Context::Get();
    CCA_ZipFactory* factory = context ? context->GetZipFactory() : nullptr;
    if (factory == nullptr) return NQDOC_UNKNOWN;
    std::unique_ptr<ICA_ZipParser> parser(factory->CreateZipParser());
    if (!parser || !stream->SetPosition(0) || parser->Open(stream) != CA_ZIP_OK) return NQDOC_UNKNOWN;
    if (parser->FindEntry("word/document.xml") >= 0) return NQDOC_DOC;
    if (parser->FindEntry("OFD.xml") >= 0) return NQDOC_OFD;
    return NQDOC_UNKNOWN;
}

// The first signature found in the first MiB decides; a ZIP signature here counts as OFD unopened.
NQDocType ScanHead(ICA_StreamReader* stream, int64_t size) {
    size_t n = static_cast<size_t>(std::min<int64_t>(size, kScanLimit));
    std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(CA_AllocMemory(n)), CA_FreeMemory);
    if (!buffer || !stream->SetPosition(0)) return NQDOC_UNKNOWN;
    size_t got = 0;
    while (got < n) {
        size_t r = stream->ReadBlock(buffer.get() + got, n - got);
        if (r == 0) break;
        got += r;
    }
    if (got < 4) return NQDOC_UNKNOWN;
    // Both signatures start with a byte ('%' or 'P'); memchr jumps between candidates, and each search
    // only moves forward, so the scan stays linear.
    const uint8_t* p = buffer.get();
    const uint8_t* end = p + got;
    const uint8_t* lastStart = end - 4;
    auto next = [end](const uint8_t* from, uint8_t c) {
        return from < end ? static_cast<const uint8_t*>(memchr(from, c, end - from)) : nullptr;
    };
    const uint8_t* pct = next(p, '%');
    const uint8_t* pk = next(p, 'P');
    while (pct != nullptr || pk != nullptr) {
        const uint8_t* at = pct == nullptr ? pk : (pk == nullptr ? pct : std::min(pct, pk));
        if (at > lastStart) break;
        if (at == pct) {
            if (IsPdfSignature(at)) return NQDOC_PDF;
            pct = next(at + 1, '%');
        } else {
            if (IsZipSignature(at)) return NQDOC_OFD;
            pk = next(at + 1, 'P');
        }
    }
    return NQDOC_UNKNOWN;
}

NQDocType DocTypeFromParam(const NQSharedPtr<const NQJson>& param, const char* key) {
    if (!param || key == nullptr || !param->IsObject()) return NQDOC_UNKNOWN;
    return NQDocTypeByName(param->GetString(key, "").c_str());
}

}  // namespace

NQDocType NQDetectStreamDocType(ICA_StreamReader* stream) {
    if (stream == nullptr) return NQDOC_UNKNOWN;
    if (CA_GetImageFormat(stream) != CA_IMAGE_NONE) return NQDOC_IMAGE;
    int64_t size = stream->GetSize();
    if (size < kMinDetectSize) return NQDOC_UNKNOWN;
    PositionKeeper keep(stream);
    uint8_t head[4];
    if (!stream->ReadBlockAt(0, head, sizeof head)) return NQDOC_UNKNOWN;
    if (IsPdfSignature(head)) return NQDOC_PDF;
    if (IsZipSignature(head)) return DetectZip(stream);
    return ScanHead(stream, size);
}

NQDocType DetectDocType(INQApi* api, const NQWChar* path, NQSharedPtr<const NQJson> param, const char* key,
                        bool detectContent) {
    NQDocType type = DocTypeFromParam(param, key);
    if (type != NQDOC_UNKNOWN || path == nullptr) return type;
    // The name as the system has it: bytes that are not UTF-8 travel escaped and come back here.
    CCA_String utf8 = NQPathToNative(path);
    if (utf8.IsEmpty()) return NQDOC_UNKNOWN;
    type = api ? api->GetDocType(utf8.c_str()) : NQDocTypeByExt(GetFileExt(utf8.c_str(), -1).c_str());
    if (type != NQDOC_UNKNOWN || !detectContent) return type;
    std::unique_ptr<ICA_StreamReader> reader(ICA_StreamReader::CreateFileStreamReader(path, 0));
    if (!reader) return NQDOC_UNKNOWN;
    return api ? api->GetDocType(reader.get()) : NQDetectStreamDocType(reader.get());
}

NQDocType DetectDocType(INQApi* api, ICA_StreamReader* stream, NQSharedPtr<const NQJson> param,
                        const char* key) {
    NQDocType type = DocTypeFromParam(param, key);
    if (type != NQDOC_UNKNOWN) return type;
    return api ? api->GetDocType(stream) : NQDetectStreamDocType(stream);
}

}  // namespace zod::api
