// The one wording of an out-of-range index, for every operation that takes one: the message names the
// accepted range, so that a caller sees what it should have passed.
#pragma once

#include <string>

namespace zod::errorpath {

inline bool InRange(int index, int count) { return index >= 0 && index < count; }

// "Page index(7) is out of range (3 pages: 0 to 2)", or "(no pages)" when count is 0.
// what: "Page", "Document" ...; items: the plural, "pages", "documents" ...
inline std::string IndexOutOfRange(const char* what, const char* items, int index, int count) {
    std::string text = std::string(what) + " index(" + std::to_string(index) + ") is out of range (";
    if (count <= 0) return text + "no " + items + ")";
    return text + std::to_string(count) + " " + items + ": 0 to " + std::to_string(count - 1) + ")";
}

}  // namespace zod::errorpath
