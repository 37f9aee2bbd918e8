// Small JSON helpers shared by the document model's parameter objects.
#pragma once

#include <ravuzudez/nq_json.h>

namespace zod::dom {

// A boolean member of an object; def when json is empty, not an object or lacks a boolean key.
inline bool ReadBool(const NQSharedPtr<const NQJson>& json, const char* key, bool def) {
    return json ? json->GetBool(key, def) : def;
}

inline bool HasMember(const NQSharedPtr<const NQJson>& json, const char* key) {
    return json && json->HasMember(key);
}

// A new {"IsMerge": merge, "IsRightToLeft": rightToLeft} object, members in this order.
inline NQSharedPtr<NQJson> MakeTextPageParam(bool merge, bool rightToLeft) {
    NQSharedPtr<NQJson> param = NQJsonFactory::CreateObject();
    param->SetBool("IsMerge", merge);
    param->SetBool("IsRightToLeft", rightToLeft);
    return param;
}

}  // namespace zod::dom
