// The library's exported factories: they assemble the broker (src/api) with the context subsystem
// (src/context), the only place that sees both.
#include <zodedado/nq_api.h>

#include <exception>

#include "api/api_impl.h"
#include "context/context_seam_impl.h"
#include "errorpath/logging.h"

INQApi* NQApi_Create(INQLogger* logger) {
    if (logger == nullptr) return nullptr;
    NQSetLogger(logger);
    try {
        return new zod::api::NQApi_Impl(zod::context::NQContextSubsystem());
    } catch (...) {
        NQLogError("NQApi_Create fail, %s", NQExceptionText(std::current_exception()).c_str());
        return nullptr;
    }
}

void NQApi_Destroy(INQApi* api) { delete api; }
