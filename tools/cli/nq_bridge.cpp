/*
 * Converts between NQJson and RapidJSON by having one side write its value as text and the other
 * parse it.
 */
#include "nq_bridge.h"

namespace zcli {

JsonDoc FromNQJson(const NQSharedPtr<NQJson>& value) {
    if (!value) return JsonDoc();
    CCA_String text = NQJsonFactory::BuildJsonString(value.get());
    return ParseJson(std::string_view(text.c_str(), static_cast<size_t>(text.GetLength())));
}

NQSharedPtr<NQJson> ToNQJson(const JsonValue& value) {
    std::string text = CompactJson(value);
    return NQJsonFactory::ParseJsonString(text.data(), text.size());
}

}  // namespace zcli
