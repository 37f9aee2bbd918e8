// The host's own JSON output, built with RapidJSON. Values that come from the library as NQJson are
// brought over through their text form (see nq_bridge.h).
#pragma once

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace zcli {

using JsonDoc = rapidjson::Document;
using JsonValue = rapidjson::Value;
using JsonAlloc = rapidjson::Document::AllocatorType;

// `text` as a JSON string value; invalid UTF-8 is replaced by U+FFFD so the output stays valid JSON.
JsonValue JsonString(std::string_view text, JsonAlloc& alloc);

// Indented JSON text of `value`; every line after the first is prefixed with `indent` spaces, so an
// element can be placed inside an array that is written piece by piece.
std::string PrettyJson(const JsonValue& value, int indent = 0);

// JSON text of `value` on one line.
std::string CompactJson(const JsonValue& value);

// Parses JSON text; a parse failure gives a null value. Invalid UTF-8 inside strings is repaired.
JsonDoc ParseJson(std::string_view text);

// A number for display: "210", "210.5", "297.0107" (at most 4 decimals, no trailing zeros).
std::string FormatNumber(double value);

// The member `key` of an object as text for display ("" when missing); numbers and booleans as text.
std::string MemberText(const JsonValue& object, const char* key);

}  // namespace zcli
