// The calling thread's reason for the last failure the document model reported: plugins and the core
// component set it (IG_SetFailureReason) just before a hook fails, the document model keeps it with
// sticky results, and the proxies append it to the message they record.
#pragma once

#include <string>

namespace zod::errorpath {

void ClearFailureReason();
void SetFailureReason(const std::string& reason);
const std::string& FailureReason();

}  // namespace zod::errorpath
