// The document model's names for the one plugin-call guard (errorpath/guard.h): a hook's exception is
// logged and becomes the thread's failure reason, and the hook counts as failed with the given fallback.
#pragma once

#include "errorpath/guard.h"

namespace zod::dom {

template <class R, class F>
R GuardPlugin(const char* where, R fallback, F&& body) noexcept {
    return zod::errorpath::GuardHook(where, std::move(fallback), std::forward<F>(body));
}

template <class F>
void GuardPluginVoid(const char* where, F&& body) noexcept {
    zod::errorpath::GuardHook(where, std::forward<F>(body));
}

}  // namespace zod::dom

// The earlier name of this namespace, still used by code that has not moved to zod::dom.
namespace zod_dom = zod::dom;
