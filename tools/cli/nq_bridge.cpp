#include "nq_bridge.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace zcli {

JsonDoc FromNQJson(const NQSharedPtr<NQJson>& value) {
    if (!value) return JsonDoc();
    CCA_String text = NQJsonFactory::BuildJsonString(value.get());
    return ParseJson(std::string_view(text.c_str(), static_cast<size_t>(text.GetLength())));
}

NQSharedPtr<NQJson> ToNQJson(const JsonValue& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return NQJsonFactory::ParseJsonString(buffer.GetString(), buffer.GetSize());
}

}  // namespace zcli
