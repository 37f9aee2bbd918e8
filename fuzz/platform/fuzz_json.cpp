// JSON text -> NQJson -> text -> NQJson: parsing never crashes, and whatever parses writes out as JSON that
// parses again to an equal value.
#include <cstdint>
#include <cstdlib>

#include <ravuzudez/nq_json.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NQSharedPtr<NQJson> v = NQJsonFactory::ParseJsonString(reinterpret_cast<const char*>(data), size);
    if (!v) return 0;
    CCA_String text = NQJsonFactory::BuildJsonString(v);
    NQSharedPtr<NQJson> again =
        NQJsonFactory::ParseJsonString(text.c_str(), static_cast<size_t>(text.GetLength()));
    if (!again || !again->Equals(*v)) std::abort();
    return 0;
}
