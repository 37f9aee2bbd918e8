// A document opened from bytes in a context of its own, so that the caller's context (and the document it
// may hold) is left alone: the source of a conversion's output, or pages to merge into a document.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class INQApi;
class INQApiContext;
class IG_Document;

namespace zod::convertkit {

class DocumentSource {
public:
    // Opens `bytes` (kept alive by the caller) through the API that `caller` belongs to. Check Document().
    DocumentSource(INQApiContext* caller, const std::vector<uint8_t>& bytes);
    ~DocumentSource();
    DocumentSource(const DocumentSource&) = delete;
    DocumentSource& operator=(const DocumentSource&) = delete;

    IG_Document* Document() const { return doc_; }
    // Why the document did not open.
    const std::string& Error() const { return error_; }

private:
    INQApi* api_ = nullptr;
    INQApiContext* ctx_ = nullptr;
    IG_Document* doc_ = nullptr;
    std::string error_;
};

}  // namespace zod::convertkit
