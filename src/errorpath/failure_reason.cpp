#include "errorpath/failure_reason.h"

#include <zodedado/ig_package.h>

namespace zod::errorpath {

namespace {
thread_local std::string t_reason;
}

void ClearFailureReason() { t_reason.clear(); }
void SetFailureReason(const std::string& reason) { t_reason = reason; }
const std::string& FailureReason() { return t_reason; }

}  // namespace zod::errorpath

void IG_SetFailureReason(const char* reason) {
    try {
        zod::errorpath::SetFailureReason(reason ? reason : "");
    } catch (...) {
        // Out of memory: the failure itself still travels, without its words.
    }
}

const char* IG_FailureReason() { return zod::errorpath::FailureReason().c_str(); }
