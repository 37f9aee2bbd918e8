// Calls into plugin code: a plugin's exception becomes an error record of the context, never a crash.
#pragma once

#include <exception>
#include <utility>

#include <zodedado/nq_context.h>
#include <zodedado/nq_types.h>

// Code recorded when a plugin operation throws.
constexpr NQErrorCode NQ_ERR_PLUGIN_EXCEPTION = NQ_ERR_NOT_SUPPORTED;

// Runs call() and returns its result; when it throws, records "Plugin exception in %s: %s" on ctx (when
// not null) and returns fail.
template <class R, class F>
R NQGuardPluginCall(INQApiContext* ctx, const char* name, R fail, F&& call) {
    try {
        return std::forward<F>(call)();
    } catch (const std::exception& e) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_PLUGIN_EXCEPTION, "Plugin exception in %s: %s", name, e.what());
    } catch (...) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_PLUGIN_EXCEPTION, "Plugin exception in %s: %s", name, "unknown");
    }
    return fail;
}
