// Moving JSON between the library's NQJson values and the host's RapidJSON documents, through text:
// the library writes and parses its own values, the host never looks inside them.
#pragma once

#include <ravuzudez/ravuzudez.h>

#include "json_out.h"

namespace zcli {

// A copy of `value` (null value for an empty pointer or text that does not parse).
JsonDoc FromNQJson(const NQSharedPtr<NQJson>& value);
// A new NQJson holding `value` (an empty pointer when the library refuses the text).
NQSharedPtr<NQJson> ToNQJson(const JsonValue& value);
// The library's 8-bit text as a standard string.
inline std::string ToStd(const CCA_String& s) {
    return std::string(s.c_str(), static_cast<size_t>(s.GetLength()));
}

}  // namespace zcli
