// A converter whose work is "read the whole source, write the target to a stream". It serves the four
// file and stream forms (and declares their method flags). Document forms, where a converter asks for
// them: a loaded source document written straight out (no save and reload of it), and a target document
// that receives the converted pages (merged into it by its own document type).
// File targets are written to a temporary sibling and renamed when the conversion succeeds, so a failed
// conversion leaves no partial file. Every entry point catches everything and records failures in the
// context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zodedado/nq_devinterface.h>

namespace zod::convertkit {

// Largest source read into memory (a conversion of a larger file is refused with a message).
constexpr int64_t kMaxSourceBytes = int64_t(1) << 31;

class ByteConverter : public INQApiX2Y_Dev {
public:
    ByteConverter(NQDocType x, NQDocType y);
    using INQApiX2Y_Dev::Convert;

    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* src, ICA_StreamWriter* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, IG_Document* src, const NQWChar* dstPath,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, ICA_StreamReader* src, IG_Document* dst,
                 NQSharedPtr<NQJson> param) override;
    bool Convert(INQApiContext* ctx, const NQWChar* srcPath, IG_Document* dst,
                 NQSharedPtr<NQJson> param) override;

protected:
    // Declares the document-source forms (document to file, document to stream); the converter then
    // overrides ConvertDocument.
    void AcceptSourceDocuments();
    // Declares the document-target forms (file to document, stream to document): the target bytes are
    // opened as a document and its pages merged into the caller's document.
    void FillTargetDocuments();
    // The conversion of a loaded document (borrowed, left open) to out; same failure rules as ConvertBytes.
    virtual bool ConvertDocument(INQApiContext* ctx, IG_Document* source, ICA_StreamWriter* out,
                                 const NQJson* param);

    // The conversion itself: source bytes in, target written to out. On failure it records the cause in
    // ctx (SetError) and returns false; what it wrote to out is then discarded by file targets.
    virtual bool ConvertBytes(INQApiContext* ctx, const std::vector<uint8_t>& source, ICA_StreamWriter* out,
                              const NQJson* param) = 0;

private:
    bool Guarded(INQApiContext* ctx, ICA_StreamReader* src, const NQWChar* srcPath, ICA_StreamWriter* dst,
                 const NQWChar* dstPath, IG_Document* dstDoc, const NQJson* param);
};

// Reads all of reader into bytes; false with *error when it is larger than kMaxSourceBytes or fails.
bool ReadAll(ICA_StreamReader* reader, std::vector<uint8_t>& bytes, std::string* error);

// Common param members: an integer and a string with defaults.
int ParamInt(const NQJson* param, const char* key, int fallback);
double ParamDouble(const NQJson* param, const char* key, double fallback);
std::string ParamString(const NQJson* param, const char* key, const std::string& fallback);

}  // namespace zod::convertkit
