#include "errorpath/failure_reason.h"

#include <zodedado/ig_package.h>

namespace zod_dom {

namespace {
thread_local std::string t_reason;
}

void ClearFailureReason() { t_reason.clear(); }
void SetFailureReason(const std::string& reason) { t_reason = reason; }
const std::string& FailureReason() { return t_reason; }

}  // namespace zod_dom

void IG_SetFailureReason(const char* reason) {
    try {
        zod_dom::SetFailureReason(reason ? reason : "");
    } catch (...) {
        // Out of memory: the failure itself still travels, without its words.
    }
}

const char* IG_FailureReason() { return zod_dom::FailureReason().c_str(); }
