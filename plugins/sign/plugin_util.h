// Small helpers every entry point of the signature plugin shares.
#pragma once

#include <cstring>
#include <exception>
#include <string>

#include <pugixml.hpp>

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

// The local part of an element name ("ofd:Signature" gives "Signature"): signature parts are read whatever
// prefix their producer bound the namespace to.
inline const char* Local(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// The first child element whose local name is `local`; empty when none.
inline pugi::xml_node Child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(Local(c.name()), local) == 0) return c;
    return {};
}

}  // namespace zod::sign
