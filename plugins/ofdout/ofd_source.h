// An OFD document opened for output in a context of its own, so that the caller's context (and the
// document it may hold) is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class INQApi;
class INQApiContext;
class IG_Document;

namespace zod::ofdout {

class OfdSource {
public:
    // Opens `bytes` (kept alive by the caller) through the API that `caller` belongs to. Check Document().
    OfdSource(INQApiContext* caller, const std::vector<uint8_t>& bytes);
    ~OfdSource();
    OfdSource(const OfdSource&) = delete;
    OfdSource& operator=(const OfdSource&) = delete;

    IG_Document* Document() const { return doc_; }
    // Why the document did not open.
    const std::string& Error() const { return error_; }

private:
    INQApi* api_ = nullptr;
    INQApiContext* ctx_ = nullptr;
    IG_Document* doc_ = nullptr;
    std::string error_;
};

}  // namespace zod::ofdout
