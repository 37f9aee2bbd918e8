// Calls into plugin code from the document model. A plugin's exception must not cross into the host:
// it is logged and the hook counts as failed, with the fallback value the caller names.
#pragma once

#include <exception>
#include <utility>

#include "errorpath/logging.h"
#include "errorpath/failure_reason.h"

namespace zod_dom {

// The exception's text becomes the failure's reason (unless the plugin gave one already).
inline void NoteException(const char* what) noexcept {
    try {
        if (FailureReason().empty()) SetFailureReason(std::string("exception: ") + what);
    } catch (...) {
    }
}

template <typename Fallback, typename Fn>
auto GuardPlugin(const char* where, Fallback fallback, Fn&& fn) noexcept -> decltype(fn()) {
    try {
        return std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        NQLogError("%s, plugin exception: %s", where, e.what());
        NoteException(e.what());
    } catch (...) {
        NQLogError("%s, plugin exception", where);
        NoteException("unknown exception");
    }
    return fallback;
}

template <typename Fn>
void GuardPluginVoid(const char* where, Fn&& fn) noexcept {
    try {
        std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        NQLogError("%s, plugin exception: %s", where, e.what());
        NoteException(e.what());
    } catch (...) {
        NQLogError("%s, plugin exception", where);
        NoteException("unknown exception");
    }
}

}  // namespace zod_dom
