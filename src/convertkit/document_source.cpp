/*
 * Opens a byte buffer as a document in a new context taken from the caller's API, keeping the
 * caller's own context untouched. The destructor closes the document, if one opened, and then
 * destroys that context.
 */
#include "convertkit/document_source.h"

#include <zodedado/nq_api.h>
#include <zodedado/nq_context.h>

namespace zod::convertkit {

DocumentSource::DocumentSource(INQApiContext* caller, const std::vector<uint8_t>& bytes) {
    api_ = dynamic_cast<INQApi*>(caller->GetApi());
    // When the API cast or NewContext fails, ctx_ stays null, so the destructor does nothing.
    if (!api_ || !(ctx_ = api_->NewContext(0))) {
        error_ = "no document context";
        return;
    }
    doc_ = ctx_->OpenFromBuffer(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), 0,
                                NQSharedPtr<NQJson>());
    if (!doc_) {
        const char* why = ctx_->GetErrorMessage();
        error_ = std::string("cannot open the document") + (why && *why ? ": " + std::string(why) : "");
    }
}

DocumentSource::~DocumentSource() {
    if (ctx_) {
        // Close runs only when a document opened, but the context is destroyed in either case.
        if (doc_) ctx_->Close();
        api_->DestroyContext(ctx_);
    }
}

}  // namespace zod::convertkit
