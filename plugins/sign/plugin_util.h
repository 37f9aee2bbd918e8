// Small helpers every entry point of the signature plugin shares.
#pragma once

#include <exception>
#include <string>

#include <zodedado/nq_context.h>

namespace zod::sign {

// Runs `body`; an exception becomes the context's error record ("<what> fail: ...") and `failure` is
// returned, so nothing crosses the library boundary.
template <typename R, typename F>
R Guarded(INQApiContext* ctx, const char* what, R failure, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s fail: %s", what, e.what());
    } catch (...) {
        if (ctx) ctx->SetErrorFormat(NQ_ERR_INVALID_PARAM, "%s fail", what);
    }
    return failure;
}

// A string member of a parameter object; "" when param is empty, not an object, or the member is absent
// or not a string.
inline std::string ParamString(NQSharedPtr<NQJson> param, const char* key) {
    if (!param || !param->IsObject() || !param->HasMember(key)) return {};
    NQSharedPtr<NQJson> v = param->GetMember(key);
    return v && v->IsString() ? std::string(v->AsString().c_str()) : std::string();
}

}  // namespace zod::sign
