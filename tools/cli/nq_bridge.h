// Moving JSON between the library's NQJson values and the host's RapidJSON documents, through text:
// the library writes and parses its own values, the host never looks inside them.
//
// Why the command line keeps RapidJSON for its output rather than printing the library's values (measured
// with bench/cli, 10,000 small text objects): the library's writer is faster (1.6 us an object against
// 4.6 us through this bridge) but it is not this program's output format. RapidJSON prints numbers with at
// most 6 decimals and escapes control characters in capitals; the library prints the shortest exact form,
// so 8 of the 35 sample files would print other bytes (their pages hold numbers with 7 or more decimals).
// And the library writes a whole value at once, where RapidJSON prints one object at a time: `objects` on
// a page of 100,000 objects holds the library's compact list (about 0.8 KB an object) and one object's
// copy, not the whole document as text (another 1.2 KB an object) or as a RapidJSON copy (2 KB).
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
