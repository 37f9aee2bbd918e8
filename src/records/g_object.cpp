// G_Object's text forms.
#include <zodedado/g_object.h>

#include "records/record_util.h"

#include <new>

G_Object::~G_Object() = default;

void G_Object::ToString(CCA_String& out) {
    out = NQJsonFactory::BuildJsonString(NQSharedPtr<const NQJson>(ToJson()));
}

CCA_String G_Object::ToString() {
    CCA_String out;
    ToString(out);
    return out;
}

void G_Object::FromString(const char* text) {
    if (!text) return;
    // Text comes from outside: memory exhaustion on huge input must not escape into the host.
    try {
        FromJson(NQJsonFactory::ParseJsonString(text, static_cast<unsigned>(-1)));
    } catch (const std::bad_alloc&) {
    }
}

void ForEachElement(const NQJson& json, const char* key,
                    const std::function<void(const NQJson&, int)>& each) {
    NQSharedPtr<const NQJson> array = json.GetMember(key);
    if (!array || !array->IsArray()) return;
    for (int i = 0; i < array->Size(); ++i) each(*array, i);
}
