// The one guard around calls into plugin or component code. An exception such code throws never crosses
// into the host: the guard logs it ("<where>, plugin exception: <what>"), reports it to a sink and returns
// the caller's fallback. Two sinks exist, one per way the failure travels on:
//  - ContextSink: the calling context's error record, code NQ_ERR_PLUGIN_EXCEPTION and the message
//    "Plugin exception in <where>: <what>" (proxies, the context, the core component's dev interfaces);
//  - ReasonSink: the calling thread's failure reason, "exception: <what>" unless the plugin gave one
//    already (document-model hooks, whose caller records the failure with its own code).
// The guard and its sinks use the public API only, so the core component shares them; the library's
// shorthands (GuardCall, GuardHook) add its process-wide logger.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <zodedado/ig_package.h>
#include <zodedado/nq_context.h>
#include <zodedado/nq_types.h>

#include "errorpath/log_line.h"
#include "errorpath/logging.h"

// Code recorded when a plugin operation throws.
constexpr NQErrorCode NQ_ERR_PLUGIN_EXCEPTION = NQ_ERR_NOT_SUPPORTED;

namespace zod::errorpath {

// The text of the exception being handled (call only inside a catch block): what() or "unknown exception".
inline std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

struct ContextSink {
    INQApiContext* ctx;  // may be null: then the failure is only logged
    INQLogger* logger;
    void Report(const char* where, const char* what) const {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_PLUGIN_EXCEPTION, "Plugin exception in %s: %s", where, what);
    }
};

struct ReasonSink {
    INQLogger* logger;
    void Report(const char*, const char* what) const {
        const char* given = IG_FailureReason();
        if (!given || !*given) IG_SetFailureReason((std::string("exception: ") + what).c_str());
    }
};

// Runs body() and returns its result (nothing for a void body); when it throws, logs and reports the
// exception to sink and returns fallback (omitted for a void body).
template <class Sink, class R, class F>
R Guard(const Sink& sink, const char* where, R fallback, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (...) {
        try {
            std::string what = CurrentExceptionText();
            LogLine(sink.logger, LogLevel::Error, "%s, plugin exception: %s", where, what.c_str());
            sink.Report(where, what.c_str());
        } catch (...) {
            // Out of memory while reporting: the failure still travels as the fallback.
        }
    }
    return fallback;
}

template <class Sink, class F>
void Guard(const Sink& sink, const char* where, F&& body) noexcept {
    Guard(sink, where, 0, [&] {
        std::forward<F>(body)();
        return 0;
    });
}

// The library's shorthands, with its process-wide logger.
// GuardCall: a call made for a context (failure goes to ctx's error record).
template <class R, class F>
R GuardCall(INQApiContext* ctx, const char* where, R fallback, F&& body) noexcept {
    return Guard(ContextSink{ctx, NQGetLogger()}, where, std::move(fallback), std::forward<F>(body));
}
// GuardHook: a document-model hook (failure goes to the thread's failure reason).
template <class R, class F>
R GuardHook(const char* where, R fallback, F&& body) noexcept {
    return Guard(ReasonSink{NQGetLogger()}, where, std::move(fallback), std::forward<F>(body));
}
template <class F>
void GuardHook(const char* where, F&& body) noexcept {
    Guard(ReasonSink{NQGetLogger()}, where, std::forward<F>(body));
}

}  // namespace zod::errorpath
